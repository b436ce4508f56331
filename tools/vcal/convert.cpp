/*
 * convert.cpp - `vcal convert FILE... [-o OUT] [--to ics|vcs]`: vCalendar
 * 1.0 to iCalendar 2.0 and back.
 *
 * The direction comes from the content of the first input (an iCalendar
 * document becomes vCalendar, anything else iCalendar), never from a file
 * name; --to forces it. Several inputs make one document: for iCalendar
 * one VCALENDAR holding every item, for vCalendar the calendars one after
 * the other. Every note of a conversion (what was changed or could not be
 * carried over) goes to standard error as "vcal convert: FILE: note".
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <getopt.h>
#include <malloc.h>
#include <unistd.h>

#include "tools/vcal/cli.h"
#include "vcal/vcal_ical.h"

namespace vcalcli {
namespace {

constexpr const char kCommand[] = "convert";
constexpr const char kHelp[] =
    "Usage: vcal convert [OPTION]... FILE...\n"
    "Convert vCalendar 1.0 files to iCalendar 2.0 (RFC 5545), and iCalendar\n"
    "files to vCalendar 1.0. The direction comes from the first FILE's\n"
    "content: an iCalendar document (VERSION:2.0) becomes vCalendar, anything\n"
    "else iCalendar. Several FILEs make one document.\n"
    "\n"
    "  -o, --output=OUT     write to OUT instead of standard output\n"
    "  -T, --to=ics|vcs     the format to write, whatever the inputs are\n"
    "  -q, --quiet          do not list the notes of the conversion\n"
    "  -h, --help           show this help\n"
    "\n"
    "Every change a conversion makes beyond a plain rewrite, and every value\n"
    "the other format cannot hold, is listed on standard error.\n"
    "Exit status: 0 converted, 1 an input held no calendar that could be\n"
    "converted, 2 an unreadable input, unwritable output or bad usage.\n";

enum { kOptionOutput = 'o', kOptionTo = 'T', kOptionQuiet = 'q', kOptionHelp = 'h' };
const option kLongOptions[] = {{"output", required_argument, nullptr, kOptionOutput},
                               {"to", required_argument, nullptr, kOptionTo},
                               {"quiet", no_argument, nullptr, kOptionQuiet},
                               {"help", no_argument, nullptr, kOptionHelp},
                               {nullptr, 0, nullptr, 0}};

enum class Target { kFromInput, kICalendar, kVCalendar };

struct Settings {
    std::string output;
    Target target = Target::kFromInput;
    bool quiet = false;
};

void PrintNotes(const std::string& name, const vCal_IcalResult& result, bool quiet) {
    if (quiet) return;
    for (size_t i = 0; i < result.noteCount; ++i) {
        if (result.notes[i].line != 0)
            std::fprintf(stderr, "%s %s: %s:%u: %s\n", kProgram, kCommand, name.c_str(),
                         result.notes[i].line, result.notes[i].text);
        else
            std::fprintf(stderr, "%s %s: %s: %s\n", kProgram, kCommand, name.c_str(),
                         result.notes[i].text);
    }
}

/* Takes the text of result into *text and frees result. */
void TakeText(vCal_IcalResult* result, std::string* text) {
    if (result->text != nullptr) text->assign(result->text, result->length);
    vCal_FreeIcalResult(result);
}

// Writes with write(2) straight from the text: a stdio buffer would be
// the first larger allocation after the conversion freed its millions of
// small blocks, and glibc would merge them all for it (a fifth of the
// whole command's time on a large calendar).
bool WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t put = ::write(fd, text, length);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        text += put;
        length -= static_cast<size_t>(put);
    }
    return true;
}

bool WriteOutput(const std::string& path, const char* text, size_t length) {
    std::fflush(stdout);
    const int fd =
        path.empty() ? STDOUT_FILENO : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        Complain(path, std::string("cannot write: ") + std::strerror(errno));
        return false;
    }
    const bool ok = WriteAll(fd, text, length);
    const int error = errno;
    const bool closed = path.empty() || ::close(fd) == 0;
    if (!ok || !closed) {
        Complain(path.empty() ? std::string("standard output") : path,
                 std::string("cannot write: ") + std::strerror(ok ? errno : error));
        return false;
    }
    return true;
}

bool ReadSettings(int argc, char** argv, Settings* settings, int* status) {
    int c = 0;
    while ((c = getopt_long(argc, argv, ":o:T:qh", kLongOptions, nullptr)) != -1) {
        switch (c) {
        case kOptionOutput: settings->output = optarg; break;
        case kOptionTo:
            if (std::strcmp(optarg, "ics") == 0) {
                settings->target = Target::kICalendar;
            } else if (std::strcmp(optarg, "vcs") == 0) {
                settings->target = Target::kVCalendar;
            } else {
                *status = UsageError(kCommand,
                                     std::string("--to takes ics or vcs, not '") + optarg + "'");
                return false;
            }
            break;
        case kOptionQuiet: settings->quiet = true; break;
        case kOptionHelp:
            std::fputs(kHelp, stdout);
            *status = FinishOutput(kCommand);
            return false;
        default: *status = BadOption(kCommand, c, argv); return false;
        }
    }
    if (optind >= argc) {
        *status = UsageError(kCommand, "a FILE is needed (\"-\" for standard input)");
        return false;
    }
    return true;
}

}  // namespace

bool MapICalendar(const std::string& name, const std::string& text, std::string* vcalendar) {
    if (vCal_DetectCalendar(text.data(), text.size()) != VCAL_KIND_ICALENDAR) return false;
    vCal_IcalResult result{};
    const int32_t code = vCal_FromICalendar(text.data(), text.size(), &result);
    for (size_t i = 0; i < result.noteCount; ++i)
        Complain(name, std::string("read as iCalendar: ") + result.notes[i].text);
    if (code != 0) Complain(name, "cannot be read as iCalendar (" + CodeText(code) + ")");
    TakeText(&result, vcalendar);
    return true;
}

int RunConvert(int argc, char** argv) {
    // A conversion makes and frees millions of small blocks (the parse
    // tree, the lines of every item). Without glibc's fast bins they are
    // merged as they are freed, instead of all at once by the first larger
    // request or release, which costs more than the bins save here.
    mallopt(M_MXFAST, 0);
    Settings settings;
    int status = kExitOk;
    if (!ReadSettings(argc, argv, &settings, &status)) return status;

    std::vector<std::string> names(argv + optind, argv + argc);
    std::vector<std::string> inputs(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        SetCurrentInput(names[i]);
        std::string error;
        if (!ReadInput(names[i], &inputs[i], &error)) {
            Complain(names[i], error);
            return kExitUnusable;
        }
    }
    Target target = settings.target;
    if (target == Target::kFromInput)
        target = vCal_DetectCalendar(inputs[0].data(), inputs[0].size()) == VCAL_KIND_ICALENDAR
                     ? Target::kVCalendar
                     : Target::kICalendar;

    // Every input as vCalendar text first: iCalendar inputs through the
    // reader, the others as they are.
    std::string vcalendar;
    for (size_t i = 0; i < names.size(); ++i) {
        SetCurrentInput(names[i]);
        if (vCal_DetectCalendar(inputs[i].data(), inputs[i].size()) != VCAL_KIND_ICALENDAR) {
            if (names.size() == 1) {
                vcalendar.swap(inputs[i]);  // one input: no copy
                continue;
            }
            vcalendar += inputs[i];
            if (!vcalendar.empty() && vcalendar.back() != '\n') vcalendar += "\r\n";
            continue;
        }
        vCal_IcalResult result{};
        const int32_t code = vCal_FromICalendar(inputs[i].data(), inputs[i].size(), &result);
        PrintNotes(names[i], result, settings.quiet);
        if (code != 0) {
            Complain(names[i], "cannot be read as iCalendar (" + CodeText(code) + ")");
            status = kExitContent;
        }
        std::string text;
        TakeText(&result, &text);
        vcalendar += text;
    }
    inputs.clear();

    std::string output;
    if (target == Target::kVCalendar) {
        output.swap(vcalendar);
    } else {
        const std::string name = names.size() == 1 ? names[0] : std::string("inputs");
        SetCurrentInput(name);
        vCal_IcalResult result{};
        const int32_t code = vCal_ToICalendar(vcalendar.data(), vcalendar.size(), nullptr, &result);
        PrintNotes(name, result, settings.quiet);
        if (code != 0) {
            Complain(name, "no calendar could be converted (" + CodeText(code) + ")");
            vCal_FreeIcalResult(&result);
            return kExitContent;
        }
        vcalendar.clear();
        vcalendar.shrink_to_fit();
        const bool written = WriteOutput(settings.output, result.text, result.length);
        vCal_FreeIcalResult(&result);
        return written ? status : kExitUnusable;
    }
    if (!WriteOutput(settings.output, output.data(), output.size())) return kExitUnusable;
    return status;
}

}  // namespace vcalcli
