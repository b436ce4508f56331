/*
 * write.cpp - `vcal cat FILE` (the parse tree written back by the engine's
 * writer) and `vcal export FILE` (the item records turned back into text by
 * the item export, then written): two ways to normalise a file.
 *
 * The writer pushes CR LF after every line it writes, also after a stored
 * property line that already ends in CR LF, so every property is followed
 * by an empty line. Such lines mean nothing in vCalendar and the parser
 * warns about each one when the text is read again, so the byte sink drops
 * an empty line unless --raw asks for the writer's bytes as they are.
 *
 * Selections (--events, --todos, --match) pick among the items the query
 * walk accepts, the same items `vcal list` shows, and mark them through the
 * nodes' valid flags for the selective writer.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <getopt.h>

#include "tools/vcal/cli.h"
#include "tools/vcal/options.h"
#include "tools/vcal/parallel.h"
#include "vcal/vcal_codes.h"
#include "vcal/vcal_export.h"
#include "vcal/vcal_writer.h"

namespace vcalcli {
namespace {

constexpr const char kCatCommand[] = "cat";
constexpr const char kCatHelp[] =
    "Usage: vcal cat [OPTION]... FILE\n"
    "Write FILE (\"-\" for standard input) back as the engine's writer writes\n"
    "its parse tree: every calendar, event and to-do the parser kept, with\n"
    "their property lines as read (unfolded), and the writer's own PRODID and\n"
    "VERSION lines.\n"
    "\n"
    "  -e, --events       only the events\n"
    "  -d, --todos        only the to-dos\n"
    "  -m, --match=TEXT   only items whose summary contains TEXT (any case)\n"
    "      --strict       read the file as it is, without the repairs\n"
    "  -r, --raw          the writer's bytes exactly: with the empty line it\n"
    "                     puts after every property line, and the calendar's\n"
    "                     own PRODID and VERSION lines beside the writer's\n"
    "  -h, --help         show this help\n"
    "\n"
    "With a selection, only the items 'vcal list' shows can be chosen.\n";

constexpr const char kExportCommand[] = "export";
constexpr const char kExportHelp[] =
    "Usage: vcal export [OPTION]... FILE\n"
    "Convert every event and to-do of FILE (\"-\" for standard input) into its\n"
    "item record and back into vCalendar text through the engine's item\n"
    "export: one calendar, the properties the record holds, every time in\n"
    "universal time. Properties the record does not keep (RRULE, RDATE,\n"
    "EXRULE, URL, X- and others) are not written.\n"
    "\n"
    "  -t, --tz=ZONE      the zone of times written without a zone\n"
    "                     (see 'vcal list --help')\n"
    "  -e, --events       only the events\n"
    "  -d, --todos        only the to-dos\n"
    "  -m, --match=TEXT   only items whose summary contains TEXT (any case)\n"
    "      --strict       read the file as it is, without the repairs\n"
    "  -h, --help         show this help\n";

/* The version every written calendar declares: the only one the parser
   accepts. */
constexpr const char kVersion[] = "1.0";
/* Sink code for a failed write to standard output. */
constexpr int32_t kSinkFailed = -1;

enum { kOptionRaw = 'r', kOptionEvents = 'e', kOptionTodos = 'd', kOptionMatch = 'm' };

struct Selection {
    bool events = false; /* --events given */
    bool todos = false;  /* --todos given */
    bool matching = false;
    std::string match; /* lower case */

    bool Active() const { return events || todos || matching; }
    bool Takes(const Item& item) const {
        if (events != todos) {
            if (item.type == VCAL_ITEM_EVENT && !events) return false;
            if (item.type == VCAL_ITEM_TODO && !todos) return false;
        }
        if (!matching) return true;
        std::string summary = item.record->Summary != nullptr ? item.record->Summary : "";
        for (char& c : summary) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return summary.find(match) != std::string::npos;
    }
};

struct Sink {
    bool raw = false;
    bool atLineStart = true;
    bool heldReturn = false; /* a CR at a line start, kept until we see what follows */
};

/* One thread writes: the unlocked form saves a lock per byte. */
int32_t Emit(char c) { return putc_unlocked(c, stdout) == EOF ? kSinkFailed : 0; }

int32_t PutByte(void* stream, char c) {
    auto* sink = static_cast<Sink*>(stream);
    if (sink->raw) return Emit(c);
    if (sink->heldReturn) {
        sink->heldReturn = false;
        if (c == '\n') return 0; /* an empty line: dropped */
        if (Emit('\r') != 0) return kSinkFailed;
    }
    if (sink->atLineStart && c == '\r') {
        sink->heldReturn = true;
        return 0;
    }
    sink->atLineStart = c == '\n';
    return Emit(c);
}

/* PutByte for each byte of bytes, a line at a time: the same bytes out,
   but one write per line rather than a call per byte, as the export
   writes all of its output this way on one thread. */
int32_t PutBytes(Sink* sink, std::string_view bytes) {
    const auto write = [](std::string_view run) {
        return fwrite_unlocked(run.data(), 1, run.size(), stdout) == run.size() ? 0 : kSinkFailed;
    };
    if (sink->raw) return write(bytes);
    size_t at = 0;
    while (at < bytes.size()) {
        if (sink->heldReturn) {
            sink->heldReturn = false;
            if (bytes[at] == '\n') {  // an empty line: dropped
                ++at;
                continue;
            }
            if (Emit('\r') != 0) return kSinkFailed;
        }
        if (sink->atLineStart && bytes[at] == '\r') {
            sink->heldReturn = true;
            ++at;
            continue;
        }
        // The rest of the line, its line feed included, holds nothing to
        // filter: only a CR at a line start is held back.
        const size_t feed = bytes.find('\n', at);
        const size_t end = feed == std::string_view::npos ? bytes.size() : feed + 1;
        if (write(bytes.substr(at, end - at)) != 0) return kSinkFailed;
        sink->atLineStart = bytes[end - 1] == '\n';
        at = end;
    }
    return 0;
}

int32_t FinishSink(Sink* sink) {
    if (!sink->heldReturn) return 0;
    sink->heldReturn = false;
    return Emit('\r');
}

bool ReadSelectionOption(int c, Selection* selection) {
    switch (c) {
    case kOptionEvents: selection->events = true; return true;
    case kOptionTodos: selection->todos = true; return true;
    case kOptionMatch:
        selection->matching = true;
        selection->match = optarg;
        for (char& ch : selection->match) {
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        return true;
    default: return false;
    }
}

/* Marks the selected items valid and every other event and to-do not. */
int MarkSelection(const std::string& path, PTree* tree, const Selection& selection) {
    std::unordered_set<const void*> chosen;
    int status = WalkItems(path, tree, Zone(), [&](const Item& item) {
        if (selection.Takes(item)) chosen.insert(item.node);
    });
    for (VCalendarNode* calendar = tree->firstCalendar; calendar != nullptr;
         calendar = calendar->next) {
        for (VEventNode* event = calendar->events; event != nullptr; event = event->next) {
            event->valid = chosen.count(event) != 0 ? 1 : 0;
        }
        for (VTodoNode* todo = calendar->todos; todo != nullptr; todo = todo->next) {
            todo->valid = chosen.count(todo) != 0 ? 1 : 0;
        }
    }
    return status;
}

/* Takes the calendars' own PRODID and VERSION lines out of the tree while
   it is written. The writer writes its own PRODID and VERSION lines ahead
   of them; a second PRODID is a duplicate when the text is read again,
   and the VERSION is always 1.0. */
class HeaderLinesAside {
public:
    explicit HeaderLinesAside(PTree* tree) {
        for (VCalendarNode* calendar = tree->firstCalendar; calendar != nullptr;
             calendar = calendar->next) {
            asides_.push_back(std::make_unique<CalendarLinesAside>(calendar, [](uint16_t id) {
                return id == VCAL_PROP_PRODID || id == VCAL_PROP_VERSION;
            }));
        }
    }

private:
    std::vector<std::unique_ptr<CalendarLinesAside>> asides_;
};

/* The record as the export should see it. The record conversion never
   fills Uid while the export writes UID whenever its flag is set and
   refuses the missing text (the whole item would be lost), so the UID is
   taken from the item's own line; any other flagged text that is missing
   loses its flag instead. The copy shares the record's texts. */
PropertyParam ExportableRecord(const Item& item, std::string* uid) {
    PropertyParam record = *item.record;
    PropertyFlags& flags = record.PropertyFlags;
    /* Times written without a zone come as wall-clock times of the chosen
       zone; the export writes universal time. The date chains belong to
       the record, which is released after this item. */
    record.DTStart = item.Instant(record.DTStart, VCAL_PROP_DTSTART);
    record.DTEnd = item.Instant(record.DTEnd, VCAL_PROP_DTEND);
    record.Due = item.Instant(record.Due, VCAL_PROP_DUE);
    record.Completed = item.Instant(record.Completed, VCAL_PROP_COMPLETED);
    record.DCreated = item.Instant(record.DCreated, VCAL_PROP_DCREATED);
    record.AAlarm.RunTime = item.Instant(record.AAlarm.RunTime, VCAL_PROP_AALARM);
    record.DAlarm.RunTime = item.Instant(record.DAlarm.RunTime, VCAL_PROP_DALARM);
    for (MultiDate* at = record.RDate.Next; at != nullptr; at = at->Next)
        at->Time = item.Instant(at->Time, VCAL_PROP_RDATE);
    for (MultiDate* at = record.ExDate.Next; at != nullptr; at = at->Next)
        at->Time = item.Instant(at->Time, VCAL_PROP_EXDATE);
    if (flags.hasUid != 0 && record.Uid == nullptr) {
        if (UidOf(item.node, uid)) {
            record.Uid = uid->data();
        } else {
            flags.hasUid = 0;
        }
    }
    struct Text {
        int32_t PropertyFlags::*flag;
        char* PropertyParam::*text;
    };
    static constexpr Text kTexts[] = {
        {&PropertyFlags::hasAttach, &PropertyParam::Attach},
        {&PropertyFlags::hasAttendee, &PropertyParam::Attendee},
        {&PropertyFlags::hasSummary, &PropertyParam::Summary},
        {&PropertyFlags::hasLocation, &PropertyParam::Location},
        {&PropertyFlags::hasResources, &PropertyParam::Resources},
        {&PropertyFlags::hasDescription, &PropertyParam::Description},
    };
    for (const Text& text : kTexts) {
        if (flags.*text.flag != 0 && record.*text.text == nullptr) flags.*text.flag = 0;
    }
    return record;
}

/* The export, written item by item: each record becomes a tree of one
   calendar and one item (vCal_AddxItemInfoToPTree), which the writer
   writes into a buffer. The first item's calendar lines open the output,
   every item adds its block, the calendar's END line closes it: the same
   bytes as one tree of every item would give (events first, then to-dos),
   without holding that tree. */
class ExportStream {
public:
    explicit ExportStream(Sink* sink) : sink_(sink) {}

    /* One item's text as the export writes it: a calendar of that item
       alone, its block between begin and end. */
    struct Block {
        std::string text;
        size_t begin = 0;
        size_t end = 0;
    };

    /* The item's block: 0, or a code of the export (no block). Touches
       nothing but the record and *block, so items are rendered on several
       threads at once. */
    static int32_t Render(const PropertyParam& record, uint16_t type, Block* block) {
        PTree* tree = nullptr;
        int32_t rc = vCal_AddxItemInfoToPTree(&tree, &record, type, 0);
        if (rc == 0) rc = vCal_ParseTreeToStreamPut(tree, &block->text, Append, kVersion, nullptr);
        if (tree != nullptr) DestroyParseTree(&tree);
        if (rc != 0) return rc;
        block->begin = BlockStart(block->text);
        block->end = block->text.rfind(kCalendarEnd);
        if (block->begin == std::string::npos || block->end == std::string::npos ||
            block->end < block->begin)
            return VCAL_ERR_NO_CALENDAR;
        return 0;
    }

    /* Writes a rendered block, the first one's calendar lines before it:
       0 or kSinkFailed. */
    int32_t Write(const Block& block) {
        const std::string_view text(block.text);
        int32_t rc = 0;
        if (!started_) {
            rc = Emit(text.substr(0, block.begin));
            footer_ = text.substr(block.end);
            started_ = true;
        }
        if (rc == 0) rc = Emit(text.substr(block.begin, block.end - block.begin));
        return rc;
    }

    bool Started() const { return started_; }
    int32_t Finish() { return started_ ? Emit(footer_) : 0; }

private:
    static constexpr const char* kBlockStarts[] = {"BEGIN:VEVENT", "BEGIN:VTODO"};
    static constexpr char kCalendarEnd[] = "END:VCALENDAR";

    static int32_t Append(void* stream, char c) {
        static_cast<std::string*>(stream)->push_back(c);
        return 0;
    }
    /* The first BEGIN line of an item, at a line start. */
    static size_t BlockStart(const std::string& text) {
        size_t first = std::string::npos;
        for (const char* start : kBlockStarts) {
            for (size_t at = text.find(start); at != std::string::npos;
                 at = text.find(start, at + 1)) {
                if (at == 0 || text[at - 1] == '\n') {
                    first = std::min(first, at);
                    break;
                }
            }
        }
        return first;
    }
    int32_t Emit(std::string_view bytes) { return PutBytes(sink_, bytes); }

    Sink* sink_;
    std::string footer_;
    bool started_ = false;
};

/* Items exported by one worker at a time. */
constexpr size_t kExportGrain = 256;

/* One item of the export, made on a worker thread: the messages of its
   conversion, whether the selection took it, and its block or the code
   the export gave. */
struct Exported {
    std::string messages;
    bool taken = false;
    int32_t code = 0;
    std::string where;
    ExportStream::Block block;
};

int WriteFailure(const char* command, const std::string& path, int32_t code) {
    if (code == kSinkFailed) {
        FinishOutput(command); /* names the reason */
        return kExitUnusable;
    }
    if (code == VCAL_ERR_NO_KEPT_CALENDAR) {
        Complain(path, "no item selected, nothing written");
    } else {
        Complain(path, "cannot write (" + CodeText(code) + ")");
    }
    return kExitContent;
}

}  // namespace

int RunCat(int argc, char** argv) {
    static constexpr char kShort[] = ":edm:rh";
    static const option kLong[] = {
        {"events", no_argument, nullptr, kOptionEvents},
        {"todos", no_argument, nullptr, kOptionTodos},
        {"match", required_argument, nullptr, kOptionMatch},
        {"raw", no_argument, nullptr, kOptionRaw},
        {"strict", no_argument, nullptr, kOptionStrict},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    Selection selection;
    ReadOptions read;
    Sink sink;
    int status = kExitOk;
    for (int c; (c = getopt_long(argc, argv, kShort, kLong, nullptr)) != -1;) {
        if (ReadSelectionOption(c, &selection)) continue;
        if (c == kOptionRaw) {
            sink.raw = true;
        } else if (c == kOptionStrict) {
            read.strict = true;
        } else if (c == 'h') {
            std::fputs(kCatHelp, stdout);
            return kExitOk;
        } else {
            return BadOption(kCatCommand, c, argv);
        }
    }
    std::string path;
    if (!OneFileOperand(kCatCommand, argc, argv, &path, &status)) return status;

    Parsed parsed;
    if (!ReadAndParse(path, read, &parsed)) return kExitUnusable;
    bool usable = false;
    status = ParseStatus(path, parsed, &usable);
    if (!usable) return status;

    if (selection.Active()) {
        int walk = MarkSelection(path, parsed.tree, selection);
        if (walk > status) status = walk;
    }
    int32_t rc;
    {
        std::optional<HeaderLinesAside> aside;
        if (!sink.raw) aside.emplace(parsed.tree);
        rc = selection.Active()
                 ? vCal_ParseTreeToStreamPutEx(parsed.tree, &sink, PutByte, kVersion,
                                               VCAL_WRITER_ENGINE_PRODUCT, nullptr)
                 : vCal_ParseTreeToStreamPut(parsed.tree, &sink, PutByte, kVersion, nullptr);
    }
    if (rc == 0) rc = FinishSink(&sink);
    if (rc != 0) {
        int failure = WriteFailure(kCatCommand, path, rc);
        if (failure > status) status = failure;
    }
    KeepUntilExit(&parsed);
    int output = FinishOutput(kCatCommand);
    return output != kExitOk ? output : status;
}

int RunExport(int argc, char** argv) {
    static constexpr char kShort[] = ":t:edm:h";
    static const option kLong[] = {
        {"tz", required_argument, nullptr, 't'},
        {"events", no_argument, nullptr, kOptionEvents},
        {"todos", no_argument, nullptr, kOptionTodos},
        {"match", required_argument, nullptr, kOptionMatch},
        {"strict", no_argument, nullptr, kOptionStrict},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    Selection selection;
    ViewOptions view;
    int status = kExitOk;
    for (int c; (c = getopt_long(argc, argv, kShort, kLong, nullptr)) != -1;) {
        if (ReadSelectionOption(c, &selection)) continue;
        switch (HandleViewOption(kExportCommand, c, argv, &view, &status)) {
        case OptionResult::kTaken: break;
        case OptionResult::kHelp: std::fputs(kExportHelp, stdout); return kExitOk;
        case OptionResult::kFailed: return status;
        }
    }
    std::string path;
    if (!OneFileOperand(kExportCommand, argc, argv, &path, &status)) return status;

    Parsed parsed;
    if (!ReadAndParse(path, view.read, &parsed)) return kExitUnusable;
    bool usable = false;
    status = ParseStatus(path, parsed, &usable);
    if (!usable) return status;

    /* One tree of every item would hold the events first: so the events,
       then the to-dos. Items are converted and rendered on worker threads,
       a range at a time, and written in order. */
    Sink sink;
    ExportStream exported(&sink);
    int32_t written = 0;
    const ItemSource source(path, 0, parsed.tree, view.zone);
    std::vector<ItemRef> refs = source.Refs(RefTimes::kNone);
    std::stable_partition(refs.begin(), refs.end(),
                          [](const ItemRef& ref) { return ref.type == VCAL_ITEM_EVENT; });
    InOrder<std::vector<Exported>>(
        refs.size(), kExportGrain,
        [&](size_t begin, size_t end, std::vector<Exported>* piece) {
            piece->resize(end - begin);
            for (size_t k = begin; k < end; ++k) {
                Exported& one = (*piece)[k - begin];
                MessageCapture capture(&one.messages);
                source.Visit(refs[k], [&](const Item& item) {
                    if (!selection.Takes(item)) return;
                    std::string uid;
                    const PropertyParam record = ExportableRecord(item, &uid);
                    one.taken = true;
                    one.code = ExportStream::Render(record, item.type, &one.block);
                    if (one.code != 0) {
                        one.where = "calendar " + std::to_string(item.calendar) + ", " +
                                    KindName(item.type) + " " + std::to_string(item.index);
                    }
                });
            }
        },
        [&](const std::vector<Exported>& piece) {
            for (const Exported& one : piece) {
                if (written != 0) return;
                WriteMessages(one.messages);
                if (!one.taken) continue;
                if (one.code != 0) {
                    Complain(path, one.where + ": cannot export (" + CodeText(one.code) + ")");
                    status = kExitContent;
                    continue;
                }
                written = exported.Write(one.block);
            }
        });
    if (source.Status() > status) status = source.Status();
    if (written == 0 && !exported.Started()) {
        Complain(path, "no item to export, nothing written");
        return kExitContent;
    }
    int32_t rc = written != 0 ? written : exported.Finish();
    if (rc == 0) rc = FinishSink(&sink);
    if (rc != 0) {
        int failure = WriteFailure(kExportCommand, path, rc);
        if (failure > status) status = failure;
    }
    KeepUntilExit(&parsed);
    int output = FinishOutput(kExportCommand);
    return output != kExitOk ? output : status;
}

}  // namespace vcalcli
