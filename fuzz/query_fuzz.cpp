// query_fuzz.cpp - the query interface walked over whatever the parser
// delivers: every calendar, its version, every event and to-do with the
// calendar's own TZ and DAYLIGHT lines (and a default offset taken from the
// input, in range or not), the original date texts, the occurrences of
// recurring items, the record lists, and the date, time and local-time
// conversions on texts cut from the input.
//
// A walk must end: each one is bounded by the number of items in the tree,
// and passing that bound is reported like a crash.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "kvlib/kv_list.h"
#include "vcal/vcal_query.h"

namespace {

// CheckDateTexts asks for these six on events and to-dos alike, so a property the item does not
// carry must still give code 0.
constexpr uint16_t kDateProperties[] = {VCAL_PROP_COMPLETED, VCAL_PROP_DCREATED,
                                        VCAL_PROP_DUE,       VCAL_PROP_DTEND,
                                        VCAL_PROP_DTSTART,   VCAL_PROP_LAST_MODIFIED};
// The input's length picks the entry. Changing the number of entries also changes which of them
// meet a null user in the last call of LLVMFuzzerTestOneInput.
constexpr const char* kZones[] = {nullptr, "EST5EDT", "AEST-10AEDT", "", "MARS0", "UTC0"};
constexpr size_t kZoneCount = sizeof kZones / sizeof kZones[0];
// The last two values lie outside the limits on purpose. The braces forbid narrowing, so
// VCAL_QUERY_MAX_OFFSET + 1 must fit in int16_t or this no longer compiles.
constexpr int16_t kOffsets[] = {
    0,        -300, 330, VCAL_QUERY_MAX_OFFSET, -VCAL_QUERY_MAX_OFFSET, VCAL_QUERY_MAX_OFFSET + 1,
    INT16_MIN};
constexpr size_t kOffsetCount = sizeof kOffsets / sizeof kOffsets[0];
constexpr size_t kConversionText = 24;

void CheckDateTexts(const void* node, uint16_t type) {
    for (uint16_t property : kDateProperties) {
        char text[VCAL_QUERY_DATE_STRING_SIZE + 1];
        // Filling the whole buffer serves both checks below: the extra last byte must stay 'x',
        // and a text without its NUL cannot pass because of a zero left on the stack.
        memset(text, 'x', sizeof text);
        int32_t found = -1;
        int32_t code = vCal_GetOriginalDateString(node, type, property, text,
                                                  VCAL_QUERY_DATE_STRING_SIZE, &found);
        fuzz::Require(code == 0, "vCal_GetOriginalDateString code");
        fuzz::Require(text[VCAL_QUERY_DATE_STRING_SIZE] == 'x', "date text written past 17 bytes");
        if (found == 1)
            fuzz::Require(memchr(text, 0, VCAL_QUERY_DATE_STRING_SIZE) != nullptr,
                          "date text not terminated");
    }
}

// Takes a record the walk has just accepted and leaves its release to Walk.
void CheckRecord(PropertyParam* record) {
    TimePlaceRecurList occurrences = nullptr;
    int32_t recurring = -1;
    // On success the flag must be exactly 1 with a list or 0 without one; the starting -1 fails
    // either way, so a flag left unset is noticed.
    if (vCal_GetRecurDateList(record, &recurring, &occurrences) == 0)
        fuzz::Require(recurring == (occurrences != nullptr), "recurring flag and list disagree");
    KV_ListDestroy(&occurrences);
    // The result is ignored; the call is here for crashes and sanitizer reports only.
    VerifyPropertyForCTimeCompatibility(record, nullptr, record->ItemType);
}

// Walks events (todo false) or to-dos of calendar with offset; returns the
// number of records handed out.
size_t Walk(VCalendarNode* calendar, bool todo, const int16_t* offset, size_t bound) {
    size_t handed = 0;
    for (size_t step = 0;; ++step) {
        // Rejected items count as steps too, so the bound holds even when no record is handed out.
        fuzz::Require(step <= bound, "an item walk did not end");
        // Record and node start fresh in each step, so the walk's position cannot come from them.
        // A First call must therefore open the walk before any Next call.
        PropertyParam record;
        vCal_InitializePropertyParam(&record);
        void* node = nullptr;
        int32_t code;
        if (todo)
            code = step ? vCal_GetNextTodo(calendar, &record, offset, nullptr,
                                           reinterpret_cast<VTodoNode**>(&node))
                        : vCal_GetFirstTodo(calendar, &record, offset, nullptr,
                                            reinterpret_cast<VTodoNode**>(&node));
        else
            code = step ? vCal_GetNextEvent(calendar, &record, offset, nullptr,
                                            reinterpret_cast<VEventNode**>(&node))
                        : vCal_GetFirstEvent(calendar, &record, offset, nullptr,
                                             reinterpret_cast<VEventNode**>(&node));
        if (code == VCAL_END_OF_WALK) break;
        if (code == 0) {
            fuzz::Require(node != nullptr, "an accepted item without its node");
            ++handed;
            CheckRecord(&record);
            CheckDateTexts(node, todo ? VCAL_ITEM_TODO : VCAL_ITEM_EVENT);
        }
        // Runs for rejected items as well, since a failed call may already have filled part of the
        // record.
        fuzz::ReleaseRecord(&record);
        // The calendar's own TZ or DAYLIGHT line failing ends every walk.
        if (code != 0 && !node && step == 0) break;
    }
    return handed;
}

void CheckLists(VCalendarNode* calendar, const int16_t* offset, uint16_t most) {
    for (int todo = 0; todo < 2; ++todo) {
        HList list = nullptr;
        // UINT16_MAX marks a count the call never set; the limit is then not checked.
        uint16_t count = UINT16_MAX;
        if (todo)
            vCal_CreateTodoPropertyParamHList(calendar, &list, offset, most, &count, nullptr);
        else
            vCal_CreateEventPropertyParamHList(calendar, &list, offset, most, &count, nullptr);
        // The caller's limit may exceed VCAL_QUERY_LIST_MAX, and then the smaller of the two must
        // hold.
        uint16_t limit = most < VCAL_QUERY_LIST_MAX ? most : VCAL_QUERY_LIST_MAX;
        if (count != UINT16_MAX) fuzz::Require(count <= limit, "a record list past its limit");
        vCal_DestroyPropertyParamHList(&list);
    }
}

void CheckConversions(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data),
                     size < kConversionText ? size : kConversionText);
    uint32_t minutes = 0;
    int32_t valid = -1;
    vCal_DateStrToTarvapiTime(text.c_str(), &minutes, '/', &valid);
    // The second pass takes its separator from the text itself, so it can be a digit, a letter or
    // NUL. For "1/2/96" it is '1'.
    vCal_DateStrToTarvapiTime(text.c_str(), &minutes, text.empty() ? '-' : text[0], &valid);
    fuzz::Require(vCal_TimeStrToTarvapiTime(text.c_str(), &minutes, &valid) == 0,
                  "vCal_TimeStrToTarvapiTime code");
    // A valid time lies between 0 and 1439 minutes.
    if (valid) fuzz::Require(minutes < 24 * 60, "time of day past midnight");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Set once for the whole process, before the first input. VCAL_SOURCE_DIR must be a string
    // literal, as it is joined to the path at compile time.
    vCal_SetConfigFiles(VCAL_SOURCE_DIR "/tests/data/query/tarvel.ini",
                        VCAL_SOURCE_DIR "/tests/data/query/timezone.ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs before the parse, so inputs that give no tree still reach the conversions.
    CheckConversions(data, size);
    PTree* tree = nullptr;
    fuzz::Parse(std::string(reinterpret_cast<const char*>(data), size), &tree);
    if (!tree) return 0;
    size_t bound = size + 2;  // no tree holds more items than the text has bytes
    // Lengths divisible by 8 pass no offset. Otherwise the remainder by 7 picks one: 9 bytes give
    // kOffsets[2], which is 330, and 16 bytes give null.
    const int16_t* offset = size % (kOffsetCount + 1) ? &kOffsets[size % kOffsetCount] : nullptr;
    // Ranges from 0 to VCAL_QUERY_LIST_MAX + 4, so empty lists and limits above the maximum both
    // occur.
    uint16_t most = static_cast<uint16_t>(size % (VCAL_QUERY_LIST_MAX + 5));

    VCalendarNode* calendar = nullptr;
    int32_t code = vCal_GetFirstCalendar(tree, &calendar);
    uint32_t firstStart = 0;
    for (size_t step = 0; code == 0; ++step) {
        fuzz::Require(step <= bound, "the calendar walk did not end");
        char version[VCAL_QUERY_VERSION_SIZE + 1];
        version[VCAL_QUERY_VERSION_SIZE] = 'x';
        int32_t found = -1;
        vCal_GetThisCalendarVersion(calendar, version, VCAL_QUERY_VERSION_SIZE, &found);
        fuzz::Require(version[VCAL_QUERY_VERSION_SIZE] == 'x', "version written past its buffer");
        // Checked whatever found says: the buffer must hold a terminated text even when the
        // calendar has no version.
        fuzz::Require(memchr(version, 0, VCAL_QUERY_VERSION_SIZE) != nullptr,
                      "version not terminated");
        Walk(calendar, false, offset, bound);
        Walk(calendar, true, offset, bound);
        CheckLists(calendar, offset, most);
        if (calendar->events) {
            PropertyParam record;
            vCal_InitializePropertyParam(&record);
            // Compared directly rather than stored in code, which steers the calendar loop. A
            // later calendar overwrites firstStart, and it stays 0 if no first event is accepted.
            if (vCal_GetFirstEvent(calendar, &record, offset, nullptr, nullptr) == 0)
                firstStart = record.DTStart;
            fuzz::ReleaseRecord(&record);
        }
        code = vCal_GetNextCalendar(tree, &calendar);
    }
    // A tree without calendars must also end this way, not with another code.
    fuzz::Require(code == VCAL_END_OF_WALK, "the calendar walk ended with a failure");

    uint32_t utc = 0;
    uint16_t user = static_cast<uint16_t>(size % 50);
    // Six zones and a divisor of 3 are tied: lengths divisible by 3 pick index 0 or 3, so only
    // those two zones go with a null user. 10 bytes give index 4 with user 10.
    vCal_LocalToUTC(firstStart, &utc, kZones[size % kZoneCount], size % 3 ? &user : nullptr);
    DestroyParseTree(&tree);
    return 0;
}
