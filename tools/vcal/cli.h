/*
 * cli.h - shared pieces of the vcal command-line tool.
 *
 * The tool is a client of the exported engine only (include/vcal,
 * include/kvlib, include/errlog, linked against libvcal): it shows that
 * the C interface serves a program other than the plug-in. Every command
 * reads its input whole into memory and lets the parser pull bytes from
 * that buffer, so a large file costs one read and one pass.
 *
 * Exit statuses are shared by all commands: 0 success, 1 a content
 * problem (errors in the data, nothing usable in it, a failed conversion),
 * 2 an input that cannot be read or a command line that cannot be used.
 */
#ifndef VCAL_TOOLS_CLI_H
#define VCAL_TOOLS_CLI_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vcal/record_names.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_tree.h"

namespace vcalcli {

enum ExitStatus {
    kExitOk = 0,
    kExitContent = 1,
    kExitUnusable = 2 /* unreadable input or bad command line */
};

/* The name the tool reports itself under in messages. */
constexpr const char* kProgram = "vcal";
/* The file name that stands for standard input. */
constexpr std::string_view kStdinName = "-";

/* ---------------------------------------------------------------- input (input.cpp) */

/* Reads the whole of path ("-" for standard input) into *bytes. On failure
   *error holds the system's reason and false comes back. */
bool ReadInput(const std::string& path, std::string* bytes, std::string* error);

/* One parsed input: the tree (owned; null when the parser delivered none,
   and always null after CheckBytes), the parser's code and texts. */
struct Parsed {
    PTree* tree = nullptr;
    int32_t code = 0;
    std::string errors;   /* the parser's error text, line-feed separated */
    std::string warnings; /* the parser's warning text */
    bool versionFound = false;
    std::string version;        /* VERSION value the parser saw ("" when none) */
    bool delivered = false;     /* the parser delivered (or would deliver) a tree */
    vCal_StreamCounts counts{}; /* exact counts; filled by CheckBytes only */
    std::string readError;      /* the system's reason when the input could not be read */
    uint64_t repairDropped = 0; /* items the lenient read's repair could not keep */

    Parsed() = default;
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    ~Parsed();
};

/* Parses bytes (named name in messages) into *out. Shows a progress line
   on standard error when the input is large and standard error is a
   terminal, unless quiet. */
void ParseBytes(const std::string& name, const std::string& bytes, bool quiet, Parsed* out);

/* The same parse without a tree: the code, texts and version as ParseBytes
   gives them, and the exact counts of what the tree would hold. Memory
   stays small whatever the size of the input. */
void CheckBytes(const std::string& name, const std::string& bytes, bool quiet, Parsed* out);

/* Inputs below this size parse too fast for a progress line to help. */
constexpr size_t kProgressMinBytes = 4u << 20;

/* Moves the parser's malloc'd texts and version into *out (and frees them). */
void TakeTexts(char* errors, char* warnings, int32_t versionFound, const char* version,
               Parsed* out);

/* The 1-based lines of the first 0xFF byte (which ends the input for the
   reader) and the first 0x00 byte (which ends its line, or the input at a
   line start); 0 when the input holds none. */
struct StopBytes {
    uint64_t endByteLine = 0;
    uint64_t nulByteLine = 0;
};

/* The check of path (check_input.cpp): CheckBytes on the input, read in
   pieces rather than whole, and the stop bytes of the whole input. False
   with the system's reason in *error when the input cannot be read. */
bool CheckInput(const std::string& path, bool quiet, Parsed* out, StopBytes* stops,
                std::string* error, std::string* pipeCopy);

/* The start of an input that cannot be read again (a pipe) kept by
   CheckInput for the quotes of its messages. */
constexpr size_t kPipeCopyBytes = 32u << 20;

/* What a second look at a checked input finds (check_quote.cpp). */
struct Rescan {
    std::vector<std::pair<uint32_t, std::string>> lines; /* the wanted lines, in order */
    uint64_t lineCount = 0;                              /* lines of the input */
    bool endsInLineEnd = true;                           /* the last line has its line end */
    uint64_t linesAfter = 0;                             /* lines after stopLine */
    uint64_t itemsAfter = 0; /* BEGIN:VEVENT and BEGIN:VTODO lines after stopLine */
    std::vector<std::pair<std::string, uint32_t>> open; /* blocks open at the end: name, line */
    bool complete = false;                              /* the whole input was looked at */
};

/* Reads path again (or the kept copy of a pipe) for the wanted lines
   (sorted), the blocks open at its end and what follows stopLine. */
bool RescanInput(const std::string& path, const std::string& pipeCopy,
                 const std::vector<uint32_t>& wanted, uint32_t stopLine, Rescan* out);

/* The quote of a line under a message, as a compiler shows it: the line
   (control characters made visible, cut to width) and a marker under the
   part the message is about. */
std::vector<std::string> QuoteLine(uint32_t number, const std::string& line,
                                   const std::string& message, size_t width);

/* The width of the terminal on standard output, else COLUMNS, else 80. */
size_t OutputWidth();

/* Standard input kept for the repair of the lenient read. */
constexpr size_t kRepairCopyBytes = 64u << 20;

/* How a command reads its inputs. */
struct ReadOptions {
    bool quiet = false;  /* no progress line */
    bool strict = false; /* --strict */
};

/* Makes room in the heap, ahead, for the tree of an input of that many
   bytes parsed on that many threads, when it is large (heap.cpp); once per
   process. */
void PrepareHeapFor(uint64_t inputBytes, unsigned threads);

/* A regular file of size bytes mapped for reading (mapped.cpp); Data() is
   null when it could not be mapped. While it is, a page the file lost (it
   was cut short meanwhile) reads as zeros and Cut() turns true. One at a
   time. */
class MappedFile {
public:
    MappedFile(int fd, size_t size);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const char* Data() const { return data_; }
    bool Cut() const;

private:
    const char* data_ = nullptr;
    size_t size_ = 0;
};

/* Reads and parses path into a tree. The input is read in pieces as the
   parser asks for them, so reading stops where the parser stops (at a
   byte that ends the stream for it, or after an input that is plainly not
   vCalendar text) and no copy of the input is held beside the tree.
   Returns false (after printing the reason) when the input cannot be read. */
bool ReadAndParse(const std::string& path, const ReadOptions& options, Parsed* out);

/* The input a command is working on, named in the message for an
   allocation failure (main.cpp). */
void SetCurrentInput(const std::string& name);
const std::string& CurrentInput();

/* The status a data command (list, expand, cat, export) starts from after
   the parse: kExitOk for a clean parse; kExitContent, with a note on
   standard error, when the parser reported errors (items were dropped or
   reading stopped early) or delivered no tree (then *usable is false). */
int ParseStatus(const std::string& name, const Parsed& parsed, bool* usable);

/* A short text for a code of the parser or the engine ("no BEGIN:VCALENDAR
   line", ...), or "engine code N" for codes without one. */
std::string CodeText(int32_t code);

/* ---------------------------------------------------------------- times (times.cpp) */

/* Reads a UTC offset: "UTC", "Z", or a sign with hours and optional minutes
   ("+2", "-05", "+0530", "-05:00"), from -12:00 to +14:00 (the offsets in
   use on Earth). The offset is local time minus UTC in minutes. */
bool ParseOffset(std::string_view text, int32_t* minutes);

/* The zone every time is shown in: a fixed offset, or the rules of a zone
   of the system's zone database ("Europe/Berlin", or "local": TZ or the
   system's zone), applied with the offset in force at each instant. A time
   written without a zone in a calendar without TZ is taken as a wall-clock
   time of this zone. Zone rules are those of the C library, which holds
   one zone per process; the tool shows one zone per run. */
class Zone {
public:
    /* The user's zone: TZ, else the system's. */
    Zone();
    /* "UTC", "local", an offset (ParseOffset) or a zone name; false with
       the reason in *why for anything else. */
    bool Set(std::string_view text, std::string* why);

    /* Local time minus UTC, in minutes, at the universal instant. */
    int32_t OffsetAt(uint32_t utcMinutes) const;
    /* The universal instant of a wall-clock time of this zone (given as
       minutes of the same base); in a gap or an overlap of a change, the
       offset in force before the change. */
    uint32_t FromWall(uint32_t wallMinutes) const;
    /* How the zone was named: "UTC", "+14:00", "Europe/Berlin", "local". */
    const std::string& Name() const { return name_; }
    bool Fixed() const { return !rules_; }

private:
    bool rules_ = true;
    int32_t fixed_ = 0;
    std::string name_;
};

/* Tarvapi time (minutes since 1991-01-01 00:00 UTC) shown in zone:
   "1996-04-01 14:00". */
std::string FormatLocal(uint32_t minutes, const Zone& zone);
/* ISO 8601 forms: "1996-04-01T12:00:00Z" and "1996-04-01T14:00:00+02:00". */
std::string FormatUtcIso(uint32_t minutes);
std::string FormatLocalIso(uint32_t minutes, const Zone& zone);
/* The same two forms written into out (at least kIsoTextSize bytes),
   without a terminating NUL; the length comes back. */
constexpr size_t kIsoTextSize = 32;
size_t WriteUtcIso(uint32_t minutes, char* out);
size_t WriteLocalIso(uint32_t minutes, const Zone& zone, char* out);
/* "+02:00" */
std::string FormatOffset(int32_t offset);
/* A calendar date: "1996-04-01". */
std::string FormatDate(uint16_t year, uint16_t month1, uint16_t day);
/* Reads "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM" (also "YYYY-MM-DD HH:MM") as a
   wall-clock time in minutes of the Tarvapi base; false for anything else
   or a date outside it. */
bool ParseDate(std::string_view text, uint32_t* wallMinutes);

/* ---------------------------------------------------------------- items (items.cpp) */

/* One item handed out by the walk: the record converted through the query
   interface and where it came from. The record is released after the
   visitor returns. Times written without a zone in a calendar without TZ
   come out of the conversion as wall-clock times (read at offset 0);
   Instant turns them into universal time in the chosen zone. */
struct Item {
    int file;      /* 0-based position of the input among the command's files */
    int calendar;  /* 1-based calendar number */
    uint16_t type; /* VCAL_ITEM_EVENT or VCAL_ITEM_TODO */
    int index;     /* 1-based position among the calendar's events or to-dos */
    const PropertyParam* record;
    void* node;        /* the VEventNode or VTodoNode */
    uint64_t floating; /* bit (1 << property id): its times were written without a zone */
    const Zone* zone;

    /* The universal time of a record time that came from the property id. */
    uint32_t Instant(uint32_t minutes, uint16_t propertyId) const {
        return (floating >> propertyId & 1u) != 0 ? zone->FromWall(minutes) : minutes;
    }
};

using ItemVisitor = std::function<void(const Item&)>;

/* Where an item stands in its input, and the times of its start and end
   read from its own lines (without converting the record), for putting
   items of several inputs in time order before any is converted. */
struct ItemRef {
    uint32_t calendar; /* 0-based among the input's calendars */
    uint16_t type;
    uint32_t index; /* 1-based */
    void* node;
    bool timed;     /* start holds a time */
    uint32_t start; /* universal: DTSTART, for a to-do without one its DUE */
    uint32_t end;   /* DTEND or DUE; start when there is none */
    int16_t tz = 0; /* the offset its times without zone are read in */
};

/* Which times ItemSource::Refs reads: none, the start alone (for the
   order), or the end as well (for a range). */
enum class RefTimes { kNone, kStart, kStartAndEnd };

/* The items of one parsed input, converted as the query interface's walk
   (vCal_GetFirstEvent / vCal_GetNextEvent and the to-do twins) converts
   them, but one node at a time and without the walk's cursor, so that one
   that fails costs only itself and items can be taken in any order, on
   several threads at once. A calendar whose TZ or DAYLIGHT the walk cannot read is
   reported (with name) when the input is opened. A conversion that fails
   is reported on standard error and that item skipped; items the walk
   refuses are not visited. */
class ItemSource {
public:
    ItemSource(const std::string& name, int file, PTree* tree, const Zone& zone);
    ~ItemSource();
    ItemSource(const ItemSource&) = delete;
    ItemSource& operator=(const ItemSource&) = delete;

    /* Every item in file order: the events of each calendar, then its to-dos. */
    void ForEach(const ItemVisitor& visit);
    /* Every candidate item (valid flag set) in file order, with the times
       asked for (reading them costs a date conversion each). */
    std::vector<ItemRef> Refs(RefTimes times = RefTimes::kStartAndEnd) const;
    /* Converts the one item and visits it when the walk accepts it. Items
       may be visited from several threads at once (each item by one). */
    void Visit(const ItemRef& ref, const ItemVisitor& visit) const;
    /* kExitOk, or kExitContent when some item or calendar could not be converted. */
    int Status() const { return status_.load(std::memory_order_relaxed); }
    /* Without rule expansion the record holds no RRULE or EXRULE (and none
       of their dates): for the commands that show neither, as the
       expansion costs more than the rest of the conversion. */
    void SetRuleExpansion(bool expand) { expandRules_ = expand; }

    /* An item before its times are read (items.cpp). */
    struct Candidate;

private:
    struct Calendar;
    ItemRef RefOf(const Candidate& item, RefTimes times) const;
    int32_t Convert(const ItemRef& ref, bool withRules, PropertyParam* record) const;
    const std::string name_;
    const int file_;
    const Zone& zone_;
    std::vector<Calendar*> calendars_;
    mutable std::atomic<int> status_{0};
    bool expandRules_ = true;
};

/* Keeps the tree of parsed reachable until the process ends instead of
   freeing it: a command that has written its output need not spend time
   on taking a large tree apart node by node just before it exits. */
void KeepUntilExit(Parsed* parsed);

/* The walk over every item of tree in file order (an ItemSource's
   ForEach); returns its status. */
int WalkItems(const std::string& name, PTree* tree, const Zone& zone, const ItemVisitor& visit);

/* Takes the calendar's own property lines whose id leaveOut accepts out of
   its list for the life of the object, then puts every link back as it
   was (the tree stays whole for its destruction). */
class CalendarLinesAside {
public:
    CalendarLinesAside(VCalendarNode* calendar, const std::function<bool(uint16_t)>& leaveOut);
    ~CalendarLinesAside();
    CalendarLinesAside(const CalendarLinesAside&) = delete;
    CalendarLinesAside& operator=(const CalendarLinesAside&) = delete;

private:
    VCalendarNode* calendar_;
    PropertyNode* head_;
    std::vector<std::pair<PropertyNode*, PropertyNode*>> links_; /* node, its next */
};

/* The value of the item node's first UID line, without its line end (the
   record conversion does not fill the record's Uid). */
bool UidOf(const void* node, std::string* uid);

/* "event" / "todo" */
const char* KindName(uint16_t type);
/* The category and class words, as the page shows them too. */
using vcal_names::CategoryName;
using vcal_names::ClassName;
/* The title an item is shown by: its summary, else the first line of its
   description (as the viewer shows it), else "". */
std::string TitleOf(const PropertyParam& record);
/* Text made safe for one line of terminal output: line breaks and tabs
   become blanks, other control characters "?". */
std::string OneLine(const char* text);

/* ---------------------------------------------------------------- agenda lines (agenda.cpp) */

/* What an agenda line shows of an item, taken while its record is alive
   (each text made safe for one line of a terminal; "" when absent). */
struct AgendaFields {
    std::string file;
    int calendar = 0;
    int index = 0;
    const char* kind = "";
    std::string category, location, title, summary, description, uid, klass, priority, status;
};
AgendaFields FieldsOf(const Item& item, const std::string& file);

/* One line of an agenda: an item, or one occurrence of it. */
struct AgendaTimes {
    bool hasStart = false;
    uint32_t start = 0;
    bool hasEnd = false;
    uint32_t end = 0;
};

/* The columns a person reads: kind, start, end, category, location and
   title, "-" for what the item does not have; the line (with its line
   feed) is appended to *out. */
void AppendAgendaLine(const AgendaFields& fields, const AgendaTimes& times, const Zone& zone,
                      std::string* out);

/* --format: a one-line template with {field} names (see FormatFieldNames),
   "\t", "\n" and "\\" escapes and "{{" for a brace. */
class LineFormat {
public:
    /* False with the reason in *why for an unknown field or a lone brace. */
    bool Parse(const std::string& text, std::string* why);
    /* Appends the item's line (with its line feed) to *out. */
    void Append(const AgendaFields& fields, const AgendaTimes& times, const Zone& zone,
                std::string* out) const;

private:
    struct Piece {
        bool field;
        std::string text; /* literal text, or the field name */
    };
    std::vector<Piece> pieces_;
};

/* The field names --format knows, for the help texts. */
extern const char kFormatFieldNames[];

/* ---------------------------------------------------------------- option parsing (main.cpp) */

/* Prints "vcal COMMAND: message" and the help hint on standard error;
   returns kExitUnusable. */
int UsageError(const char* command, const std::string& message);
/* For a getopt_long result of '?' or ':' (optstring starting with ':'):
   names the unknown option or the one missing its value; kExitUnusable. */
int BadOption(const char* command, int result, char** argv);
/* Prints "vcal: name: message" on standard error. */
void Complain(const std::string& name, const std::string& message);
/* Flushes standard output; kExitUnusable (after a message) when the output
   could not be written, else kExitOk. */
int FinishOutput(const char* command);
/* The FILE operand of a one-file command into *path; false after a usage
   message (then *status holds kExitUnusable). */
bool OneFileOperand(const char* command, int argc, char** argv, std::string* path, int* status);

/* ---------------------------------------------------------------- commands */

int RunCheck(int argc, char** argv);
int RunList(int argc, char** argv);
int RunExpand(int argc, char** argv);
int RunCat(int argc, char** argv);
int RunExport(int argc, char** argv);
int RunConvert(int argc, char** argv); /* convert.cpp */
/* When text is an iCalendar document (by its content), its vCalendar
   mapping into *vcalendar, the notes of the mapping on standard error,
   and true; else false (convert.cpp). */
bool MapICalendar(const std::string& name, const std::string& text, std::string* vcalendar);

}  // namespace vcalcli

#endif
