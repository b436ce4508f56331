/*
 * repair_internal.h - the stages of the repair pass: the walk over the
 * block structure (repair_walk.cpp), the repairs of one event or to-do
 * (repair_block.cpp), the value repairs (repair_values.cpp) and the
 * strict check that every repaired block must pass (repair_check.cpp).
 *
 * The stages work on std::string lines without line ends; the walk adds
 * CR LF when it writes them out. Memory exhaustion surfaces as
 * std::bad_alloc and is turned into VCAL_ERR_NO_MEMORY by the public entry points.
 */
#ifndef VCAL_REPAIR_INTERNAL_H
#define VCAL_REPAIR_INTERNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "vcal/vcal_repair.h"

namespace vcal_repair {

struct Note {
    uint32_t line;
    int32_t action;
    std::string text;
};

struct Notes {
    std::vector<Note> list;
    uint64_t itemsDropped = 0;
    void Changed(uint32_t line, std::string text) {
        list.push_back({line, VCAL_REPAIR_CHANGED, std::move(text)});
    }
    void DroppedLine(uint32_t line, std::string text) {
        list.push_back({line, VCAL_REPAIR_DROPPED_LINE, std::move(text)});
    }
    void DroppedItem(uint32_t line, std::string text) {
        list.push_back({line, VCAL_REPAIR_DROPPED_ITEM, std::move(text)});
        ++itemsDropped;
    }
};

// One content line of the input, unfolded, without its line end.
struct Line {
    uint32_t number;  // input line it ended on
    std::string text;
};

// The parts of a property line: name (as written), parameters (with
// their leading ";", may be empty) and the value after the first colon.
struct Property {
    std::string name;
    std::string upperName;
    std::string params;
    std::string value;
    int32_t id = 0;  // VCAL_PROP_*, 0 when unknown
    bool hasColon = false;
};
Property SplitProperty(const std::string& text);
std::string JoinProperty(const Property& p);

// Block edges read as the strict parser reads them ("BEGIN:VEVENT:",
// " begin : vtodo" and the like are edges). block is the upper-case block
// name; "" for a line the strict parser takes for an edge whose block has
// no readable name ("ENDDATE:...", "BEGIN x").
enum class EdgeKind { kNone, kBegin, kEnd };
struct EdgeLine {
    EdgeKind edge = EdgeKind::kNone;
    std::string block;
    bool plain = false;  // exactly "BEGIN:NAME" / "END:NAME" in upper case
};
EdgeLine ClassifyEdge(const std::string& text);

// A calendar date and time of day as the value texts write it.
struct DateTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    bool dateOnly = false;
    bool utc = false;
};
// Reads YYYYMMDD, YYYYMMDDThhmm[ss], the ISO forms with "-" and ":", an
// optional Z, hour 24 and blanks around it. False when the text is no
// date at all or names a day that does not exist.
bool ParseDateTime(const std::string& text, DateTime* out);
// The strict form YYYYMMDDThhmmss[Z] (a date alone gets 00:00:00).
std::string FormatDateTime(const DateTime& dt);
void NextDay(DateTime* dt);
int DaysInMonth(int year, int month);
// Moves hour 24 to 00:00 of the next day; true when it did.
bool MendHour24(DateTime* dt);
// Brings the year into the window of date-time values with the month and
// day kept (29 February becomes the 28th when the new year has none).
// Returns the number of years moved (0: already inside).
int ClampYear(DateTime* dt);
// Years added to dt (29 February kept only in leap years).
void ShiftYears(DateTime* dt, int years);
int CompareDateTime(const DateTime& a, const DateTime& b);

// Value repairs of one property line (repair_values.cpp): changed when p
// was rewritten, with the reason in why; drop when the line is to be left
// out (its value is empty or holds nothing readable).
struct ValueRepair {
    bool changed = false;
    bool drop = false;
    std::string why;
    // What the repair could not keep in the line (dates outside the
    // window, unreadable list dates), to be kept under an X-VCAL- name.
    std::string keptAside;
};
// start: the item's DTSTART (may be null), whose time of day a date alone
// in the list takes.
ValueRepair RepairDateList(Property* p, const DateTime* start);
ValueRepair RepairAlarm(Property* p);
ValueRepair RepairRule(Property* p);
ValueRepair RepairStatus(Property* p);
ValueRepair RepairClass(Property* p);
ValueRepair RepairTimeZone(Property* p);
// Splits a CATEGORIES value into the words of the table (kept in p) and
// the others (returned, for the X-VCAL-CATEGORIES line).
ValueRepair RepairCategories(Property* p, std::vector<std::string>* others);

// The block repairs. kind is VCAL_BLOCK_EVENT or VCAL_BLOCK_TODO. lines
// are the block's property lines; header the calendar header, which
// calendar properties found in the block may join. Appends the repaired
// block (BEGIN to END, CR LF line ends) to *out, or leaves an item it
// cannot keep out with a note.
struct Header {
    std::vector<Line> lines;
    bool Has(int32_t id) const;
    const Line* Find(int32_t id) const;
};
void RepairBlock(int32_t kind, uint32_t beginLine, uint32_t endLine, std::vector<Line>& lines,
                 Header* header, Notes* notes, std::string* out);
void RepairHeader(Header* header, Notes* notes);

// The strict parser's verdict on one block (its property lines, in a
// calendar of its own) or on a calendar header alone: clean when it reads
// with code 0; badLines are the indexes into `lines` of the lines an error
// names (an error of the block as a whole names none of them), and
// firstError is the text of the first error.
struct StrictVerdict {
    bool clean = false;
    std::vector<uint32_t> badLines;  // 0-based within `lines`
    std::string firstError;
};
// The strict parser's code for text (checked in memory, no tree kept);
// its error lines go to *errors when errors is not null. Running out of
// memory throws std::bad_alloc.
int32_t StrictCheck(const char* text, size_t size, std::string* errors);
StrictVerdict CheckBlock(const std::string& blockName, const std::vector<std::string>& lines);
StrictVerdict CheckHeader(const std::vector<std::string>& lines);

// The whole walk: text (0-terminated, size bytes) to repaired output.
void RepairText(const char* text, size_t size, Notes* notes, std::string* out);

}  // namespace vcal_repair

#endif
