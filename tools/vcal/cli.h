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

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
                std::string* error);

/* Reads and parses path. Returns false (after printing the reason) when
   the input cannot be read. */
bool ReadAndParse(const std::string& path, bool quiet, Parsed* out);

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
   ("+2", "-05", "+0530", "-05:00"). The offset is local time minus UTC in
   minutes and must lie within what the engine accepts (-720 to 720). */
bool ParseOffset(std::string_view text, int16_t* minutes);

/* The machine's current offset from UTC in minutes (from the TZ rules of
   the process), held within -720 to 720. */
int16_t MachineOffset();

/* Tarvapi time (minutes since 1991-01-01 00:00 UTC) shown at offset:
   "1996-04-01 14:00". */
std::string FormatLocal(uint32_t minutes, int16_t offset);
/* ISO 8601 forms: "1996-04-01T12:00:00Z" and "1996-04-01T14:00:00+02:00". */
std::string FormatUtcIso(uint32_t minutes);
std::string FormatLocalIso(uint32_t minutes, int16_t offset);
/* "+02:00" */
std::string FormatOffset(int16_t offset);
/* A calendar date: "1996-04-01". */
std::string FormatDate(uint16_t year, uint16_t month1, uint16_t day);

/* ---------------------------------------------------------------- items (items.cpp) */

/* One item handed out by the walk: the record converted through the query
   interface and where it came from. The record is released after the
   visitor returns. */
struct Item {
    int calendar;  /* 1-based calendar number */
    uint16_t type; /* VCAL_ITEM_EVENT or VCAL_ITEM_TODO */
    int index;     /* 1-based position among the calendar's events or to-dos */
    const PropertyParam* record;
    void* node; /* the VEventNode or VTodoNode */
};

/* Walks every calendar of tree, its events and then its to-dos, through
   vCal_GetFirstEvent / vCal_GetNextEvent and the to-do twins, with
   defaultOffset for times without zone. Items the walk refuses are not
   visited. A conversion that fails is reported on standard error (with
   name) and that item skipped. Returns kExitOk, or kExitContent when some
   item or calendar could not be converted. */
using ItemVisitor = std::function<void(const Item&)>;
int WalkItems(const std::string& name, PTree* tree, int16_t defaultOffset,
              const ItemVisitor& visit);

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
/* Category word for the record's Categories field, or "" when the item has
   no CATEGORIES property. */
const char* CategoryName(const PropertyParam& record);
/* Class word by the item type's numbering, or "" without CLASS. */
const char* ClassName(const PropertyParam& record);
/* Text made safe for one line of terminal output: line breaks and tabs
   become blanks, other control characters "?". */
std::string OneLine(const char* text);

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

}  // namespace vcalcli

#endif
