// driver_internal.h - the load driver's helpers shared by its files: what
// it reads from an item's lines before converting it (driver_zone.cpp)
// and the texts that say why items are missing (driver_notice.cpp).
#ifndef VCAL_PLUGIN_DRIVER_INTERNAL_H
#define VCAL_PLUGIN_DRIVER_INTERNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "vcal/calendar_zone.h"
#include "vcal/vcal_tree.h"

// A calendar's own zone (TZ and DAYLIGHT), read as the tool reads it.
using vcal_zone::CalendarZone;

// The offset an item's times without a zone are read in (local minus UTC,
// in minutes): its calendar's zone at its start (or due) time, else the
// user's zone at that date.
int32_t FloatingOffsetOf(const CalendarZone& zone, const PropertyNode* first);

// Whether an item is all-day: marked so by the repair (an X-VCAL-ALLDAY
// line), or starting at a wall-clock midnight and ending at one (or at
// 23:59 of its last day, as Outlook writes it), both written without a
// zone, the end after the start.
bool IsAllDayItem(const PropertyNode* first);

// The number of the item's PRIORITY line as written (capped below
// VCAL_RECORD_PRIORITY_MAX), -1 without a number.
int32_t WrittenPriorityOf(const PropertyNode* first);

// The item's CATEGORIES words as written, "A, B, C" (malloc'd), or null.
char* CategoriesTextOf(const PropertyNode* first);

// ---- lenient reading (driver_repair.cpp)

// What the repair pass did to the stream.
struct RepairSummary {
    bool repaired = false;      // the stream buffer now holds the repaired text
    uint64_t itemsDropped = 0;  // events and to-dos it could not keep
    size_t linesDropped = 0;    // lines with data it left out (empty lines not counted)
    std::string firstReason;    // "line N: why" of its first drop (items first), or
};

// Repairs the stream buffer in place (replaced by the repaired text when
// the pass changed anything); a pass that fails leaves it as it was.
RepairSummary RepairStreamBuffer();

// ---- notices (driver_notice.cpp)

// Why a strict parse shows nothing, for the details title: the parser's
// first error line (named plainly for an empty line or an iCalendar
// document), or the texts of driver.h.
std::string LoadProblemTitle(int32_t code);
// The notes on how the transfer ended ("" when whole), one per line.
std::string TransferNotes();
// The notice for a lenient load: how many items could not be shown (those
// the repair dropped and those the parser could not keep) and the first
// reason with its line; "" when nothing is missing.
std::string MissingItemsNotice(int32_t code, const PTree* tree, size_t shown,
                               const RepairSummary& repair);

#endif  // VCAL_PLUGIN_DRIVER_INTERNAL_H
