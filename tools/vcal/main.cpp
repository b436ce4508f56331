/*
 * main.cpp - the vcal command-line tool: command dispatch, the tool's own
 * help and version, and the shared usage messages.
 *
 * Each command parses its own options with getopt_long (options may come
 * before or after the file names, "--" ends them); the tool's messages go
 * to standard error as "vcal COMMAND: ..." so a script can tell them from
 * the data on standard output.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include <getopt.h>

#include "tools/vcal/cli.h"
#include "tools/vcal/parallel.h"
#include "tools/vcal/repair.h"

#ifndef VCAL_CLI_VERSION
#define VCAL_CLI_VERSION "unknown"
#endif

namespace vcalcli {
namespace {

constexpr const char kToolHelp[] =
    "Usage: vcal COMMAND [OPTION]... FILE...\n"
    "Check, list, expand and rewrite vCalendar 1.0 (.vcs) files.\n"
    "\n"
    "Commands:\n"
    "  check FILE...   print the parser's errors and warnings and what was kept\n"
    "  list FILE...    one line per event and to-do, in time order\n"
    "  expand FILE...  the occurrences of every recurring event and to-do\n"
    "  cat FILE        the file as the engine's writer writes it back\n"
    "  export FILE     the items rebuilt from their records (a normalised file)\n"
    "  repair FILE     the file repaired into a stream the strict parser reads\n"
    "  convert FILE... vCalendar 1.0 to iCalendar 2.0, or iCalendar to vCalendar\n"
    "  help [COMMAND]  this text, or the help of COMMAND\n"
    "\n"
    "Options:\n"
    "  -h, --help      show this help; 'vcal COMMAND --help' shows a command's\n"
    "  -V, --version   show the version\n"
    "\n"
    "A FILE of \"-\" is standard input.\n"
    "Exit status: 0 success, 1 problems in the data, 2 an input that cannot be\n"
    "read, output that cannot be written, or a command line that cannot be used.\n";

struct Command {
    const char* name;
    int (*run)(int, char**);
};
constexpr Command kCommands[] = {
    {"check", RunCheck},   {"list", RunList},     {"expand", RunExpand},   {"cat", RunCat},
    {"export", RunExport}, {"repair", RunRepair}, {"convert", RunConvert},
};

const Command* FindCommand(const char* name) {
    for (const Command& command : kCommands) {
        if (std::strcmp(command.name, name) == 0) return &command;
    }
    return nullptr;
}

/* A command that runs out of memory, or meets any other failure that
   ends it early, says so for the input it was working on and ends with
   the status of an unusable input, never with an abort. */
int RunCommand(const Command& command, int argc, char** argv) {
    optind = 0; /* GNU getopt: start afresh for this argument vector */
    opterr = 0; /* the commands print their own messages */
    try {
        return command.run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        Complain(CurrentInput(), "out of memory");
    } catch (const std::exception& failure) {
        std::fflush(stdout);
        Complain(CurrentInput(), failure.what());
    }
    return kExitUnusable;
}

}  // namespace

int UsageError(const char* command, const std::string& message) {
    std::fprintf(stderr, "%s %s: %s\n", kProgram, command, message.c_str());
    std::fprintf(stderr, "Try '%s %s --help' for more information.\n", kProgram, command);
    return kExitUnusable;
}

int BadOption(const char* command, int result, char** argv) {
    std::string written = optind > 0 ? argv[optind - 1] : "";
    if (result == ':') return UsageError(command, "option '" + written + "' needs a value");
    if (optopt != 0 && written.rfind("--", 0) != 0) written = std::string("-") + char(optopt);
    return UsageError(command, "unknown option '" + written + "'");
}

int FinishOutput(const char* command) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s %s: cannot write the output: %s\n", kProgram, command,
                     std::strerror(errno));
        return kExitUnusable;
    }
    return kExitOk;
}

bool OneFileOperand(const char* command, int argc, char** argv, std::string* path, int* status) {
    int operands = argc - optind;
    if (operands == 1) {
        *path = argv[optind];
        return true;
    }
    *status = UsageError(command, operands == 0 ? "a FILE is needed (\"-\" for standard input)"
                                                : "only one FILE is taken");
    return false;
}

void Complain(const std::string& name, const std::string& message) {
    const std::string line = std::string(kProgram) + ": " + name + ": " + message + "\n";
    if (!CaptureMessage(line)) std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace vcalcli

int main(int argc, char** argv) {
    using namespace vcalcli;
    if (argc < 2) {
        std::fputs(kToolHelp, stderr);
        return kExitUnusable;
    }
    const char* first = argv[1];
    if (std::strcmp(first, "-h") == 0 || std::strcmp(first, "--help") == 0) {
        std::fputs(kToolHelp, stdout);
        return kExitOk;
    }
    if (std::strcmp(first, "-V") == 0 || std::strcmp(first, "--version") == 0) {
        std::printf("vcal %s\n", VCAL_CLI_VERSION);
        return kExitOk;
    }
    if (std::strcmp(first, "help") == 0) {
        if (argc < 3) {
            std::fputs(kToolHelp, stdout);
            return kExitOk;
        }
        const Command* command = FindCommand(argv[2]);
        if (command == nullptr) {
            std::fprintf(stderr, "%s: unknown command '%s'\n", kProgram, argv[2]);
            return kExitUnusable;
        }
        char help[] = "--help";
        char* helpArgv[] = {argv[2], help, nullptr};
        return RunCommand(*command, 2, helpArgv);
    }
    const Command* command = FindCommand(first);
    if (command == nullptr) {
        if (first[0] == '-') {
            std::fprintf(stderr, "%s: unknown option '%s'\n", kProgram, first);
        } else {
            std::fprintf(stderr, "%s: unknown command '%s'\n", kProgram, first);
        }
        std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
        return kExitUnusable;
    }
    return RunCommand(*command, argc - 1, argv + 1);
}
