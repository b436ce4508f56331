/*
 * check.cpp - `vcal check FILE...`: the parser's verdict on each file.
 *
 * The parser collects errors and warnings in two separate texts; a reader
 * fixing a file wants them in the order of the file, so the two are merged
 * by their line numbers (a message without one keeps its place behind the
 * message before it). The texts themselves are printed as the parser made
 * them, each line prefixed with the file name.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <getopt.h>

#include "tools/vcal/cli.h"
#include "tools/vcal/json.h"
#include "vcal/vcal_codes.h"

namespace vcalcli {
namespace {

constexpr const char kCommand[] = "check";
constexpr const char kHelp[] =
    "Usage: vcal check [OPTION]... FILE...\n"
    "Parse each FILE (\"-\" for standard input) and print the parser's errors\n"
    "and warnings, each line prefixed with the file name, in the order of the\n"
    "file, then one summary line per file: the calendars, events and to-dos\n"
    "kept and dropped (an event or to-do with an error is dropped).\n"
    "\n"
    "  -q, --quiet   print only the summary lines\n"
    "  -j, --json    print one JSON array with an object per file\n"
    "  -h, --help    show this help\n"
    "\n"
    "Exit status: 0 when no file has errors, 1 when any has, 2 when a file\n"
    "cannot be read.\n";

constexpr char kShortOptions[] = ":qjh";
constexpr option kLongOptions[] = {
    {"quiet", no_argument, nullptr, 'q'},
    {"json", no_argument, nullptr, 'j'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

struct Message {
    bool error;
    uint32_t line;    /* 0: the message names no line */
    std::string text; /* as the parser wrote it */
};

/* The line number of "Error, line 12: ..." / "Warning, line 12: ..." /
   " 12: ..." (the unprefixed VERSION messages), else 0. */
uint32_t LineOf(const std::string& text) {
    size_t at = 0;
    for (const char* prefix : {"Error, line", "Warning, line"}) {
        if (text.compare(0, std::strlen(prefix), prefix) == 0) at = std::strlen(prefix);
    }
    while (at < text.size() && text[at] == ' ') ++at;
    uint32_t line = 0;
    size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 9) {
        line = line * 10 + static_cast<uint32_t>(text[at] - '0');
        ++at;
        ++digits;
    }
    return digits > 0 && at < text.size() && text[at] == ':' ? line : 0;
}

std::vector<Message> SplitMessages(const std::string& text, bool error) {
    std::vector<Message> out;
    uint32_t previous = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) {
            uint32_t number = LineOf(line);
            if (number == 0) number = previous;
            previous = number;
            out.push_back(Message{error, number, line});
        }
        start = end + 1;
    }
    return out;
}

/* Both lists are in file order already; a stable merge keeps an error
   before a warning of the same line. */
std::vector<Message> MergeMessages(const Parsed& parsed) {
    std::vector<Message> errors = SplitMessages(parsed.errors, true);
    std::vector<Message> warnings = SplitMessages(parsed.warnings, false);
    std::vector<Message> out;
    out.reserve(errors.size() + warnings.size());
    size_t e = 0;
    size_t w = 0;
    while (e < errors.size() || w < warnings.size()) {
        bool takeError =
            w == warnings.size() || (e < errors.size() && errors[e].line <= warnings[w].line);
        out.push_back(takeError ? errors[e++] : warnings[w++]);
    }
    return out;
}

/* Bytes after which the reader stops pulling: 0xFF anywhere, and 0x00
   (which also ends the line it stands in). Reported because the parser
   itself says nothing: the rest of the file is silently not read. */
std::vector<std::string> StopNotes(const StopBytes& stops) {
    std::vector<std::string> notes;
    if (stops.endByteLine != 0)
        notes.push_back("Note, line " + std::to_string(stops.endByteLine) +
                        ": byte 0xFF ends the input here; the rest is not read");
    if (stops.nulByteLine != 0)
        notes.push_back("Note, line " + std::to_string(stops.nulByteLine) +
                        ": byte 0x00 ends the line here (and the input, at a line start)");
    return notes;
}

struct Counts {
    uint64_t read = 0;
    uint64_t kept = 0;
};

struct Summary {
    Counts calendars;
    Counts events;
    Counts todos;
};

/* The check counts without the tree's 16-bit ceiling, so every figure is
   exact however large the input. */
Summary Summarise(const Parsed& parsed) {
    const vCal_StreamCounts& c = parsed.counts;
    return Summary{{c.calendarsRead, c.calendarsKept},
                   {c.eventsRead, c.eventsKept},
                   {c.todosRead, c.todosKept}};
}

std::string Plural(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Dropped(const Counts& counts) { return std::to_string(counts.read - counts.kept); }

Json JsonCounts(const Counts& counts) {
    return Json{{"kept", counts.kept}, {"dropped", counts.read - counts.kept}};
}

Json JsonMessages(const std::vector<Message>& messages, bool error) {
    Json out = Json::array();
    for (const Message& message : messages) {
        if (message.error != error) continue;
        out.push_back(Json{{"line", message.line != 0 ? Json(message.line) : Json(nullptr)},
                           {"text", ToUtf8(message.text)}});
    }
    return out;
}

bool HasErrors(const Parsed& parsed) { return parsed.code != 0 || !parsed.errors.empty(); }

int CheckOne(const std::string& path, bool quiet, bool json, Json* report) {
    Parsed parsed;
    StopBytes stops;
    std::string reason;
    if (!CheckInput(path, false, &parsed, &stops, &reason)) {
        if (json) {
            report->push_back(
                Json{{"file", ToUtf8(path)}, {"status", kExitUnusable}, {"readError", reason}});
        } else {
            Complain(path, "cannot read: " + reason);
        }
        return kExitUnusable;
    }
    std::vector<Message> messages = MergeMessages(parsed);
    std::vector<std::string> notes = StopNotes(stops);
    Summary summary = Summarise(parsed);
    size_t errorCount = 0;
    for (const Message& message : messages) errorCount += message.error ? 1 : 0;
    size_t warningCount = messages.size() - errorCount;
    int status = HasErrors(parsed) ? kExitContent : kExitOk;
    bool abnormal = parsed.code != 0 && parsed.code != VCAL_ERR_PARSE_ERRORS;

    if (json) {
        Json entry{{"file", ToUtf8(path)},
                   {"status", status},
                   {"code", parsed.code},
                   {"result", parsed.code == 0 ? "ok" : CodeText(parsed.code)},
                   {"tree", parsed.delivered},
                   {"version", parsed.versionFound ? Json(parsed.version) : Json(nullptr)},
                   {"calendars", JsonCounts(summary.calendars)},
                   {"events", JsonCounts(summary.events)},
                   {"todos", JsonCounts(summary.todos)},
                   {"errors", JsonMessages(messages, true)},
                   {"warnings", JsonMessages(messages, false)},
                   {"notes", notes}};
        report->push_back(std::move(entry));
        return status;
    }

    if (!quiet) {
        for (const Message& message : messages) {
            std::printf("%s: %s\n", path.c_str(), message.text.c_str());
        }
        for (const std::string& note : notes) std::printf("%s: %s\n", path.c_str(), note.c_str());
        if (abnormal) std::printf("%s: %s\n", path.c_str(), CodeText(parsed.code).c_str());
    }
    std::string counts =
        Plural(errorCount, "error", "errors") + ", " + Plural(warningCount, "warning", "warnings");
    if (!parsed.delivered) {
        std::printf("%s: nothing kept (%s); %s\n", path.c_str(), CodeText(parsed.code).c_str(),
                    counts.c_str());
    } else {
        std::printf("%s: %s; events: %s kept, %s dropped; to-dos: %s kept, %s dropped; %s\n",
                    path.c_str(), Plural(summary.calendars.kept, "calendar", "calendars").c_str(),
                    std::to_string(summary.events.kept).c_str(), Dropped(summary.events).c_str(),
                    std::to_string(summary.todos.kept).c_str(), Dropped(summary.todos).c_str(),
                    counts.c_str());
    }
    return status;
}

}  // namespace

int RunCheck(int argc, char** argv) {
    bool quiet = false;
    bool json = false;
    for (int c; (c = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1;) {
        switch (c) {
        case 'q': quiet = true; break;
        case 'j': json = true; break;
        case 'h': std::fputs(kHelp, stdout); return kExitOk;
        default: return BadOption(kCommand, c, argv);
        }
    }
    if (optind == argc) return UsageError(kCommand, "a FILE is needed (\"-\" for standard input)");

    int status = kExitOk;
    Json report = Json::array();
    for (int i = optind; i < argc; ++i) {
        int one = CheckOne(argv[i], quiet, json, &report);
        if (one > status) status = one;
    }
    if (json) PrintJson(report);
    int output = FinishOutput(kCommand);
    return output != kExitOk ? output : status;
}

}  // namespace vcalcli
