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
#include "tools/vcal/options.h"
#include "tools/vcal/repair.h"
#include "vcal/vcal_codes.h"
#include "vcal/vcal_record.h"

namespace vcalcli {
namespace {

// Checks each input named on the command line and reports the result as text lines or as one JSON
// document. RunCheck reads the options and hands each operand to CheckOne, which has CheckInput
// fill a Parsed and then derives messages, notes, counts and an exit code from it. When there are
// lines to quote, or the parse ended early, CheckOne goes over the input again with RescanInput;
// PreviewRepairs runs when there are errors. CheckInput has to come first, because the later steps
// use its result code, its stop bytes and the copy it keeps of piped input.
constexpr const char kCommand[] = "check";
constexpr const char kHelp[] =
    "Usage: vcal check [OPTION]... FILE...\n"
    "Parse each FILE (\"-\" for standard input) and print the parser's errors\n"
    "and warnings, each line prefixed with the file name, in the order of the\n"
    "file, then one summary line per file: the calendars, events and to-dos\n"
    "kept and dropped (an event or to-do with an error is dropped).\n"
    "\n"
    "  -q, --quiet   print only the summary lines\n"
    "  -j, --json    print one JSON object with an object per file\n"
    "  -h, --help    show this help\n"
    "\n"
    "Exit status: 0 when no file has errors, 1 when any has, 2 when a file\n"
    "cannot be read.\n";

// The leading colon keeps getopt_long from printing its own complaints, so BadOption can word
// them.
constexpr char kShortOptions[] = ":qjh";
// Each long name returns its short letter, so one switch in RunCheck serves both forms. The row of
// zeros ends the table for getopt_long.
constexpr option kLongOptions[] = {
    {"quiet", no_argument, nullptr, 'q'},
    {"json", no_argument, nullptr, 'j'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// One non-empty line of the parser's error or warning text, with the number that decides its place
// in the merged output.
struct Message {
    bool error;
    // A message without a number takes over that of the message before it in its own list, so this
    // can be non-zero where LineOf(text) gives 0. Code that needs the line a message itself names
    // calls LineOf again.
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
    // Nine digits at most fit a uint32_t without overflow. With a tenth digit the loop stops
    // before it, the colon test below fails, and the message counts as having no number.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 9) {
        line = line * 10 + static_cast<uint32_t>(text[at] - '0');
        ++at;
        ++digits;
    }
    // The colon is required so that a message which merely begins with a figure is not taken for
    // one that names a line.
    return digits > 0 && at < text.size() && text[at] == ':' ? line : 0;
}

std::vector<Message> SplitMessages(const std::string& text, bool error) {
    std::vector<Message> out;
    uint32_t previous = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its line feed; it then runs to the end of the text, and start
        // moves past the size, which ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) {
            uint32_t number = LineOf(line);
            // Errors without a number before the first numbered one keep 0 and so sort to the
            // front of the merge.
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

// The dropped figure is computed as read minus kept in unsigned arithmetic, so kept must not
// exceed read.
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
    // The braces fill Counts by position, read before kept; reordering its fields would swap the
    // figures without a compile error.
    return Summary{{c.calendarsRead, c.calendarsKept},
                   {c.eventsRead, c.eventsKept},
                   {c.todosRead, c.todosKept}};
}

std::string Plural(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Dropped(const Counts& counts) { return std::to_string(counts.read - counts.kept); }

void WriteCounts(JsonOut* out, const char* key, const Counts& counts) {
    out->Key(key).BeginObject();
    out->Key("kept").Int(static_cast<int64_t>(counts.kept));
    out->Key("dropped").Int(static_cast<int64_t>(counts.read - counts.kept));
    out->EndObject();
}

// Picks one kind out of the merged list, which keeps the file order within each array. The line
// written is the one used for sorting, so it may be taken over from an earlier message; null
// appears when there was none to take over.
void WriteMessages(JsonOut* out, const char* key, const std::vector<Message>& messages,
                   bool error) {
    out->Key(key).BeginArray();
    for (const Message& message : messages) {
        if (message.error != error) continue;
        out->BeginObject();
        out->Key("line");
        if (message.line != 0) {
            out->Int(message.line);
        } else {
            out->Null();
        }
        out->Key("text").String(ToUtf8(message.text));
        out->EndObject();
    }
    out->EndArray();
}

// Either sign is enough: a parse can end with a non-zero code, or leave error text behind. The
// exit status and the repair preview both follow this answer.
bool HasErrors(const Parsed& parsed) { return parsed.code != 0 || !parsed.errors.empty(); }

// Checks one input, prints or writes its result, and returns its exit code. A null json selects
// text output; otherwise one object is added to a report that the caller has begun and will end.
int CheckOne(const std::string& path, bool quiet, JsonOut* json) {
    Parsed parsed;
    StopBytes stops;
    std::string reason;
    std::string pipeCopy;
    SetCurrentInput(path);
    if (!CheckInput(path, false, &parsed, &stops, &reason, &pipeCopy)) {
        // An unreadable input still gets its own object in the report, with the reason and the
        // status, so a consumer finds an entry for each file.
        if (json != nullptr) {
            parsed.readError = reason;
            BeginFile(json, path, parsed);
            json->Key("status").Int(kExitUnusable);
            json->EndObject();
        } else {
            Complain(path, "cannot read: " + reason);
        }
        return kExitUnusable;
    }
    std::vector<Message> messages = MergeMessages(parsed);
    std::vector<std::string> notes = StopNotes(stops);
    /* A second look at the input, when there are lines to quote or the
       parse ended before the input did. */
    const bool stopped = parsed.code == VCAL_ERR_BROKEN_BLOCK;
    const bool unclosed = parsed.code == VCAL_ERR_UNCLOSED_CALENDAR;
    std::vector<uint32_t> wanted;
    uint32_t stopLine = 0;
    for (const Message& message : messages) {
        // Uses the message's own number and not message.line, since a number taken over from a
        // neighbour would quote a line this message does not name.
        const uint32_t own = LineOf(message.text);
        if (own == 0) continue;
        if (!quiet && json == nullptr) wanted.push_back(own);
        // The highest line named by an error is taken as the place where reading stopped;
        // RescanInput counts the lines and items behind it.
        if (message.error && stopped) stopLine = std::max(stopLine, own);
    }
    // RescanInput walks this list with a single forward index, so it must be ascending. An error
    // and a warning on the same line need that line once.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    Rescan rescan;
    // The short circuit spares the second read when nothing calls for it. With quiet or JSON
    // output no lines are wanted, but an early end of the parse still triggers it for the notes.
    const bool looked = (!wanted.empty() || stopped || unclosed) &&
                        RescanInput(path, pipeCopy, wanted, stopLine, &rescan);
    // The totals are given only when the second look reached the end of the input. Of a pipe just
    // the first kPipeCopyBytes are kept, and figures from a copy that reached that limit could be
    // too low.
    if (looked && stopped && stopLine != 0 && rescan.complete) {
        notes.push_back("Note, line " + std::to_string(stopLine) + ": reading stopped here; " +
                        Plural(rescan.linesAfter, "line", "lines") + " after it never read, with " +
                        Plural(rescan.itemsAfter, "event or to-do", "events and to-dos") +
                        " in them");
    }
    /* A stop byte ends the input for the parser: its note says so. */
    if (looked && unclosed && rescan.complete && stops.endByteLine == 0 && stops.nulByteLine == 0) {
        std::string blocks;
        for (size_t k = rescan.open.size(); k-- > 0;) {
            blocks += (blocks.empty() ? "" : ", ") + std::string("BEGIN:") + rescan.open[k].first +
                      " of line " + std::to_string(rescan.open[k].second);
        }
        notes.push_back("Note, line " + std::to_string(rescan.lineCount) +
                        ": the input ends here, inside " +
                        (blocks.empty() ? std::string("an open block") : blocks) +
                        (rescan.endsInLineEnd ? "" : ", in a line without its line end") +
                        ": it looks cut off; what the open blocks held is not kept");
    }
    /* What the repair pass would make of a file the strict parser refuses. */
    RepairPreview repairs;
    if (HasErrors(parsed)) PreviewRepairs(path, pipeCopy, &repairs);
    // Moves forward only, alongside the messages, which works because both the messages and the
    // rescanned lines are in ascending order.
    std::vector<std::pair<uint32_t, std::string>>::const_iterator quote = rescan.lines.begin();
    const size_t width = OutputWidth();
    Summary summary = Summarise(parsed);
    size_t errorCount = 0;
    for (const Message& message : messages) errorCount += message.error ? 1 : 0;
    size_t warningCount = messages.size() - errorCount;
    int status = HasErrors(parsed) ? kExitContent : kExitOk;
    // Codes other than VCAL_ERR_PARSE_ERRORS get a line of their own in the text output, printed
    // after the messages and notes.
    bool abnormal = parsed.code != 0 && parsed.code != VCAL_ERR_PARSE_ERRORS;

    if (json != nullptr) {
        BeginFile(json, path, parsed);
        json->Key("status").Int(status);
        json->Key("code").Int(parsed.code);
        json->Key("vcalendarVersion");
        if (parsed.versionFound) {
            json->String(ToUtf8(parsed.version));
        } else {
            json->Null();
        }
        WriteCounts(json, "calendars", summary.calendars);
        WriteCounts(json, "events", summary.events);
        WriteCounts(json, "todos", summary.todos);
        WriteMessages(json, "errors", messages, true);
        WriteMessages(json, "warnings", messages, false);
        json->Key("notes").BeginArray();
        for (const std::string& note : notes) json->String(ToUtf8(note));
        json->EndArray();
        json->Key("repairs").BeginArray();
        // notes and texts are parallel: entry i of one belongs to entry i of the other, so texts
        // must hold at least as many entries.
        for (size_t i = 0; i < repairs.notes.size(); ++i) {
            json->BeginObject();
            json->Key("line").Int(repairs.notes[i].line);
            json->Key("action").Int(repairs.notes[i].action);
            json->Key("text").String(ToUtf8(repairs.texts[i]));
            json->EndObject();
        }
        json->EndArray();
        json->EndObject();
        // Returning here keeps the text lines below out of standard output, which would otherwise
        // no longer be a single JSON document.
        return status;
    }

    if (!quiet) {
        for (const Message& message : messages) {
            std::printf("%s: %s\n", path.c_str(), message.text.c_str());
            const uint32_t own = LineOf(message.text);
            while (quote != rescan.lines.end() && quote->first < own) ++quote;
            // Skips messages without a number of their own and lines the second look did not
            // deliver. The iterator stays on a matching line, so a second message about it is
            // quoted too.
            if (own == 0 || quote == rescan.lines.end() || quote->first != own) continue;
            for (const std::string& shown : QuoteLine(own, quote->second, message.text, width))
                std::printf("%s\n", shown.c_str());
        }
        for (const std::string& note : notes) std::printf("%s: %s\n", path.c_str(), note.c_str());
        if (abnormal) std::printf("%s: %s\n", path.c_str(), CodeText(parsed.code).c_str());
        for (const std::string& line : RepairPreviewLines(repairs))
            std::printf("%s: %s\n", path.c_str(), line.c_str());
    }
    // This tail is shared by both summary forms below, for example "2 errors, 1 warning; 3 events
    // and to-dos never read".
    std::string counts =
        Plural(errorCount, "error", "errors") + ", " + Plural(warningCount, "warning", "warnings");
    /* The summary does not stay silent about what the counts cannot hold. */
    if (looked && stopped && stopLine != 0 && rescan.complete && rescan.itemsAfter > 0)
        counts +=
            "; " + Plural(rescan.itemsAfter, "event or to-do", "events and to-dos") + " never read";
    // The same condition as for the cut-off note above; the two must change together, or the
    // summary and the notes would disagree.
    if (looked && unclosed && rescan.complete && stops.endByteLine == 0 && stops.nulByteLine == 0)
        counts += "; the input looks cut off";
    // Without a delivered tree the kept and dropped figures are left out, and the text of the
    // result code stands in their place.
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
        // Help ends the run at once, so the options and files after it are not looked at.
        case 'h': std::fputs(kHelp, stdout); return kExitOk;
        default: return BadOption(kCommand, c, argv);
        }
    }
    if (optind == argc) return UsageError(kCommand, "a FILE is needed (\"-\" for standard input)");

    int status = kExitOk;
    JsonOut report;
    if (json) BeginReport(&report, kCommand, nullptr);
    for (int i = optind; i < argc; ++i) {
        int one = CheckOne(argv[i], quiet, json ? &report : nullptr);
        // Keeps the worst result by plain comparison, which relies on the exit codes rising with
        // severity: files giving 0, 2 and 1 end in 2.
        if (one > status) status = one;
    }
    if (json) EndReport(&report);
    int output = FinishOutput(kCommand);
    // A failure to write the output outranks the verdict on the files, since a caller may not have
    // received the whole report.
    return output != kExitOk ? output : status;
}

}  // namespace vcalcli
