// document_json.cpp - the open document as JSON for the page: the
// calendars, the parser's messages and the repair notes, and every item
// with the fields of its record and its occurrences.
//
// Each item is converted into a record by the engine when the JSON is
// made, written out and released at once, so memory holds the tree and
// the text but never all records. Times are milliseconds since 1970 UTC,
// the unit of a JavaScript Date; the page formats them in the reader's
// zone.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kvlib/kv_list.h"
#include "vcal/record_names.h"
#include "vcal/vcal_query.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_recur.h"
#include "web/glue/web_api.h"
#include "web/glue/web_internal.h"

#if VCAL_WEB_REPAIR
#include "vcal/vcal_repair.h"
#endif

using nlohmann::json;

namespace vcal_web {
namespace {

// Seconds from 1970-01-01 to 1991-01-01, the start of the engine's times.
constexpr int64_t kEngineEpochSeconds = 662688000;
constexpr int64_t kSecondsPerMinute = 60;
constexpr int64_t kMillisPerSecond = 1000;
// The icon slots of the item table (the viewer's numbering).
constexpr int kIconTodoDone = 5;
constexpr int kIconTodoOpen = 6;
constexpr const char kCompleted[] = "COMPLETED";
constexpr const char kAllDayName[] = "X-VCAL-ALLDAY:";
constexpr const char kCategorySeparator[] = ", ";
using vcal_names::CategoryName;
using vcal_names::ClassName;

// Converts engine minutes, counted from the start of 1991, to JavaScript milliseconds. The minutes
// are widened to 64 bits before the multiplication, because a 32-bit product would wrap above
// 71582788 minutes. For example, 1 minute gives (662688000 + 60) * 1000 = 662688060000.
int64_t Millis(uint32_t minutes) {
    return (kEngineEpochSeconds + static_cast<int64_t>(minutes) * kSecondsPerMinute) *
           kMillisPerSecond;
}

// Events by category, to-dos by whether they are done, as in the viewer.
int IconOf(const PropertyParam& record) {
    // An event's category value is used directly as its icon slot, while a to-do only gets one of
    // the two constants above.
    if (record.ItemType != VCAL_ITEM_TODO) return record.Categories;
    // A completion time is enough to count as done; the status text is compared only when there is
    // none.
    if (record.PropertyFlags.hasCompleted != 0) return kIconTodoDone;
    if (std::strcmp(vCal_RecordStatus(&record), kCompleted) == 0) return kIconTodoDone;
    return kIconTodoOpen;
}

// Compares only the start of each extension line, case-sensitively and with the colon. A line with
// parameters between name and colon therefore does not match, and whatever follows the colon has
// no influence.
bool IsAllDay(const PropertyNode* first) {
    for (const PropertyNode* p = first; p != nullptr; p = p->next)
        if (p->id == VCAL_PROP_X && p->line != nullptr &&
            std::strncmp(p->line, kAllDayName, sizeof kAllDayName - 1) == 0)
            return true;
    return false;
}

// The words of every CATEGORIES line, decoded like any text value and
// joined for a reader.
std::string CategoriesOf(const PropertyNode* first) {
    std::string words;
    for (const PropertyNode* p = first; p != nullptr; p = p->next) {
        if (p->id != VCAL_PROP_CATEGORIES || p->line == nullptr) continue;
        char* value = nullptr;
        // The decoded copy belongs to this function, so it is freed below on every pass, also when
        // decoding fails; free accepts the null it starts as.
        if (vCal_mallocCopy2ndStrValueInFirst_QP(&value, p->line) == 0 && value != nullptr) {
            for (const char* at = value; *at != '\0'; ++at) {
                // Semicolons and line feeds both end a word, and carriage returns are dropped, so
                // a CR LF pair yields one separator rather than two.
                if (*at == ';' || *at == '\n') {
                    words += kCategorySeparator;
                } else if (*at != '\r') {
                    words += *at;
                }
            }
            words += kCategorySeparator;
        }
        std::free(value);
    }
    // Every decoded line leaves a separator at the end, so a non-empty result has at least those
    // two characters to cut. Lines holding "A;B" and "C" build "A, B, C, " and come out as "A, B,
    // C".
    if (!words.empty()) words.resize(words.size() - (sizeof kCategorySeparator - 1));
    return words;
}

// Leaves the key out when the flag is clear or the text is null. The null test matters because the
// JSON library would build a string from the pointer.
void PutText(json& out, const char* name, int32_t flag, const char* text) {
    if (flag != 0 && text != nullptr) out[name] = text;
}

// The flag alone decides whether the key appears. The value cannot, since 0 minutes is a real
// time, the first of 1991.
void PutTime(json& out, const char* name, int32_t flag, uint32_t minutes) {
    if (flag != 0) out[name] = Millis(minutes);
}

// The result is an array in every case, empty when the engine returns an error or no list, so the
// page can loop over it without a check.
json Occurrences(const PropertyParam& record) {
    json list = json::array();
    int32_t recurring = 0;
    TimePlaceRecurList occurrences = nullptr;
    if (vCal_GetRecurDateList(&record, &recurring, &occurrences) != 0 || occurrences == nullptr)
        return list;
    // The engine's list runs from the last occurrence back; a reader wants
    // them in time order.
    std::vector<TimePlaceRecur> found;
    // Buffer that receives one list element at a time and is copied into the vector. The loop ends
    // at the first non-zero code from the list.
    TimePlaceRecur at{};
    for (int32_t rc = KV_ListGetFirst(occurrences, &at, nullptr); rc == 0;
         rc = KV_ListGetNext(occurrences, &at, nullptr))
        found.push_back(at);
    KV_ListDestroy(&occurrences);
    // Stable, so occurrences with the same start keep the order the engine gave them.
    std::stable_sort(
        found.begin(), found.end(),
        [](const TimePlaceRecur& a, const TimePlaceRecur& b) { return a.Start < b.Start; });
    for (const TimePlaceRecur& o : found)
        list.push_back(json{{"start", Millis(o.Start)}, {"minutes", o.Duration}});
    return list;
}

// Builds one entry of the items array. The number is the zero-based index into the document's item
// list, the same number vCalWeb_Write takes, whereas calendar and position count from 1.
json ItemJson(const Item& item, size_t number) {
    const auto* node = static_cast<const VEventNode*>(item.node);
    bool allDay = false;
    PropertyParam record;
    // A failing conversion does not stop the description: whatever fields the record's flags mark
    // are still written, and the code goes out as convertCode.
    int32_t code = ConvertItem(item, &record, &allDay);
    // A reference into the record, not a copy, so anything that clears flags must come after the
    // last use of f.
    const PropertyFlags& f = record.PropertyFlags;
    json out;
    out["id"] = number;
    out["calendar"] = item.calendar;
    out["kind"] = item.type == VCAL_ITEM_TODO ? "todo" : "event";
    out["position"] = item.position;
    out["icon"] = IconOf(record);
    // The title falls back from summary to description to an empty string. A summary that is set
    // but empty still wins over the description.
    const char* title = f.hasSummary != 0 && record.Summary != nullptr ? record.Summary
                        : f.hasDescription != 0 && record.Description != nullptr
                            ? record.Description
                            : "";
    out["title"] = title;
    PutText(out, "summary", f.hasSummary, record.Summary);
    PutText(out, "description", f.hasDescription, record.Description);
    PutText(out, "location", f.hasLocation, record.Location);
    PutText(out, "attendee", f.hasAttendee, record.Attendee);
    PutText(out, "resources", f.hasResources, record.Resources);
    PutText(out, "attach", f.hasAttach, record.Attach);
    PutText(out, "relatedTo", f.hasRelatedTo, record.RelatedTo);
    PutText(out, "uid", f.hasUid, record.Uid);
    // The record holds a single category value, which gives "category"; "categories" is read from
    // the property lines themselves and so keeps all their words.
    if (f.hasCategories != 0) {
        out["category"] = CategoryName(record);
        out["categories"] = CategoriesOf(node->properties);
    }
    if (f.hasClass != 0) out["class"] = ClassName(record);
    if (f.hasPriority != 0) out["priority"] = record.Priority;
    if (f.hasStatus != 0) out["status"] = vCal_RecordStatus(&record);
    PutTime(out, "start", f.hasDtStart, record.DTStart);
    PutTime(out, "end", f.hasDtEnd, record.DTEnd);
    PutTime(out, "due", f.hasDue, record.Due);
    PutTime(out, "completed", f.hasCompleted, record.Completed);
    PutTime(out, "created", f.hasDCreated, record.DCreated);
    PutTime(out, "audioAlarm", f.hasAAlarm, record.AAlarm.RunTime);
    PutTime(out, "displayAlarm", f.hasDAlarm, record.DAlarm.RunTime);
    // Written only when true, as convertCode is only when non-zero; a missing key means the
    // ordinary case.
    if (allDay) out["allDay"] = true;
    if (code != 0) out["convertCode"] = code;
    out["occurrences"] = Occurrences(record);
    // The plausibility pass clears flags of the record; it runs last, on
    // what has been written out already.
    out["plausible"] = VerifyPropertyForCTimeCompatibility(&record, nullptr, item.type) != 0;
    // The JSON object holds its own copies of the texts by now, so the record's memory can go.
    ReleaseRecord(&record);
    return out;
}

json CalendarsJson(const Document& document) {
    json list = json::array();
    if (document.tree == nullptr) return list;
    uint32_t number = 0;
    for (const VCalendarNode* calendar = document.tree->firstCalendar; calendar != nullptr;
         calendar = calendar->next) {
        json entry;
        entry["number"] = ++number;
        char version[VCAL_QUERY_VERSION_SIZE] = {};
        int32_t found = 0;
        if (vCal_GetThisCalendarVersion(calendar, version, sizeof version, &found) == 0 &&
            found != 0)
            entry["version"] = version;
        // Counted by walking the tree's own lists, independently of the document's flat item list.
        size_t events = 0;
        size_t todos = 0;
        for (const VEventNode* e = calendar->events; e != nullptr; e = e->next) ++events;
        for (const VTodoNode* t = calendar->todos; t != nullptr; t = t->next) ++todos;
        entry["events"] = events;
        entry["todos"] = todos;
        list.push_back(entry);
    }
    return list;
}

const char* ActionName(int32_t action) {
#if VCAL_WEB_REPAIR
    switch (action) {
    case VCAL_REPAIR_DROPPED_LINE: return "dropped line";
    case VCAL_REPAIR_DROPPED_ITEM: return "dropped item";
    default: return "changed";
    }
#else
    (void)action;
    return "changed";
#endif
}

// Optional facts such as version, encoding and problem appear only when they are set, while
// errors, warnings, repairs and calendars are present even when empty.
json HeadJson(const Document& document) {
    json head;
    head["code"] = document.code;
    head["mode"] = document.mode == VCAL_WEB_READ_REPAIR ? "repair" : "strict";
    head["size"] = document.inputSize;
    if (!document.version.empty()) head["version"] = document.version;
    if (!document.encoding.empty()) head["encoding"] = document.encoding;
    if (document.icalendar) head["icalendar"] = true;
    if (!document.problem.empty()) head["problem"] = document.problem;
    head["errors"] = document.errors;
    head["warnings"] = document.warnings;
    json repairs = json::array();
    for (const Note& note : document.repairs)
        repairs.push_back(
            json{{"line", note.line}, {"action", ActionName(note.action)}, {"text", note.text}});
    head["repairs"] = repairs;
    head["repaired"] = document.repaired;
    head["itemsDropped"] = document.itemsDropped;
    head["calendars"] = CalendarsJson(document);
    head["itemCount"] = document.items.size();
    return head;
}

// Writes compact text with non-ASCII characters left as UTF-8. Invalid UTF-8 from the input is
// replaced by U+FFFD; the library's default handler would throw, and one bad byte would cost the
// whole description.
std::string Dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

int32_t ConvertItem(const Item& item, PropertyParam* record, bool* allDay) {
    const auto* node = static_cast<const VEventNode*>(item.node);
    *allDay = IsAllDay(node->properties);
    // Callers release the record whatever code the conversion returns, so its fields must be set
    // before the conversion starts.
    vCal_InitializePropertyParam(record);
    // An all-day item keeps its midnights as written: no zone applies.
    return ChangeFormatPTreeToCTime(item.node, item.type, record, nullptr,
                                    *allDay ? 0 : item.offset);
}

// The two rule date lists are destroyed separately, when they are still non-null after the
// engine's own release function has run.
void ReleaseRecord(PropertyParam* record) {
    vCal_FreePropertyParam(record);
    if (record->RRuleDates != nullptr) KV_ListDestroy(&record->RRuleDates);
    if (record->ExRuleDates != nullptr) KV_ListDestroy(&record->ExRuleDates);
}

namespace {

// Copies the text with its terminating zero, which the reported length leaves out. A null length
// pointer is allowed, and a failed allocation leaves *length untouched.
char* HandOut(const std::string& text, size_t* length) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out == nullptr) return nullptr;
    std::memcpy(out, text.c_str(), text.size() + 1);
    if (length != nullptr) *length = text.size();
    return out;
}

// Appends items first .. first + count - 1 (cut to the document) to text,
// comma-separated; each record is released before the next is made.
void AppendItems(const Document& document, size_t first, size_t count, std::string* text) {
    const size_t total = document.items.size();
    // Taking the minimum with total - first avoids first + count, which could overflow. With 10
    // items, first 8 and count 5 end at 10; first 12 ends at 12, so the loop does not run.
    const size_t end = first < total ? first + std::min(count, total - first) : first;
    for (size_t i = first; i < end; ++i) {
        if (i > first) *text += ',';
        *text += Dump(ItemJson(document.items[i], i));
        // Scaled by the whole document rather than by count, so calls for successive parts
        // continue one scale. With 4 items, the second reports 50 + 49 * 2 / 4 = 74 and the last
        // reports 99.
        ReportProgress(static_cast<uint32_t>(kParsedPercent + (kDescribedPercent - kParsedPercent) *
                                                                  (i + 1) / total));
    }
}

}  // namespace
}  // namespace vcal_web

extern "C" char* vCalWeb_HeadJson(size_t* length) {
    using namespace vcal_web;
    // Exceptions, such as a failed allocation, must not cross the C interface, so they become a
    // null result.
    try {
        return HandOut(Dump(HeadJson(Current())), length);
    } catch (const std::exception&) {
        return nullptr;
    }
}

extern "C" char* vCalWeb_ItemsJson(size_t first, size_t count, size_t* length) {
    using namespace vcal_web;
    try {
        std::string text = "[";
        AppendItems(Current(), first, count, &text);
        text += ']';
        return HandOut(text, length);
    } catch (const std::exception&) {
        return nullptr;
    }
}

extern "C" char* vCalWeb_DocumentJson(size_t* length) {
    using namespace vcal_web;
    const Document& document = Current();
    try {
        std::string text = Dump(HeadJson(document));
        // Reopens the finished head object by removing its closing brace, so the items can be
        // appended as text instead of being gathered in one JSON tree. The head is never empty,
        // which makes the following comma valid.
        text.pop_back();
        text += ",\"items\":[";
        AppendItems(document, 0, document.items.size(), &text);
        text += "]}";
        return HandOut(text, length);
    } catch (const std::exception&) {
        return nullptr;
    }
}
