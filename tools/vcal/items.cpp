/*
 * items.cpp - the item walk over the query interface, and the words the
 * commands show for a record's enumerated fields.
 *
 * The query walk stops at the first item whose conversion fails and does
 * not say which node it was; a tool that lists a file must not lose every
 * later item to one bad date. So on a failure the walk is resumed by hand:
 * each candidate node from where the walk stood is converted alone (its
 * `next` link cut for the one call and restored at once) until the one
 * that fails is found, reported and stepped over. That path only runs
 * after a failure; a clean walk is the plain First/Next loop.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "kvlib/kv_list.h"
#include "tools/vcal/cli.h"
#include "vcal/vcal_charset.h"
#include "vcal/vcal_codes.h"
#include "vcal/vcal_query.h"
#include "vcal/vcal_record.h"

namespace vcalcli {
namespace {

template <typename Node>
struct Walk;

template <>
struct Walk<VEventNode> {
    static constexpr uint16_t kType = VCAL_ITEM_EVENT;
    static VEventNode* Head(VCalendarNode* calendar) { return calendar->events; }
    static VEventNode*& Cursor(VCalendarNode* calendar) { return calendar->nextEvent; }
    static int32_t First(VCalendarNode* calendar, PropertyParam* record, const int16_t* offset,
                         VEventNode** node) {
        return vCal_GetFirstEvent(calendar, record, offset, nullptr, node);
    }
    static int32_t Next(VCalendarNode* calendar, PropertyParam* record, const int16_t* offset,
                        VEventNode** node) {
        return vCal_GetNextEvent(calendar, record, offset, nullptr, node);
    }
};

template <>
struct Walk<VTodoNode> {
    static constexpr uint16_t kType = VCAL_ITEM_TODO;
    static VTodoNode* Head(VCalendarNode* calendar) { return calendar->todos; }
    static VTodoNode*& Cursor(VCalendarNode* calendar) { return calendar->nextTodo; }
    static int32_t First(VCalendarNode* calendar, PropertyParam* record, const int16_t* offset,
                         VTodoNode** node) {
        return vCal_GetFirstTodo(calendar, record, offset, nullptr, node);
    }
    static int32_t Next(VCalendarNode* calendar, PropertyParam* record, const int16_t* offset,
                        VTodoNode** node) {
        return vCal_GetNextTodo(calendar, record, offset, nullptr, node);
    }
};

/* 0 when the engine can read the calendar's own TZ and DAYLIGHT lines. */
int32_t ZoneCode(const VCalendarNode* calendar) {
    if (calendar->properties == nullptr) return 0;
    char* rule = nullptr;
    int32_t offset = 0;
    int32_t code = GetDayLightTZ(calendar->properties, &rule, &offset);
    std::free(rule);
    return code;
}

void ReleaseRecord(PropertyParam* record) {
    vCal_FreePropertyParam(record);
    if (record->RRuleDates != nullptr) KV_ListDestroy(&record->RRuleDates);
    if (record->ExRuleDates != nullptr) KV_ListDestroy(&record->ExRuleDates);
}

template <typename Node>
int PositionOf(VCalendarNode* calendar, const Node* node) {
    int index = 1;
    for (Node* at = Walk<Node>::Head(calendar); at != nullptr && at != node; at = at->next) ++index;
    return index;
}

/* Finds the node whose conversion failed, from `from` on, and leaves the
   walk's cursor behind it. Returns the node, or null when none of them
   fails alone (the cursor is then at the end). */
template <typename Node>
Node* StepOverFailure(VCalendarNode* calendar, Node* from, const int16_t* offset, int32_t* code) {
    for (Node* candidate = from; candidate != nullptr; candidate = candidate->next) {
        if (candidate->valid == 0) continue;
        Node* saved = candidate->next;
        candidate->next = nullptr;
        Walk<Node>::Cursor(calendar) = candidate;
        PropertyParam record{};
        vCal_InitializePropertyParam(&record);
        Node* accepted = nullptr;
        int32_t rc = Walk<Node>::Next(calendar, &record, offset, &accepted);
        candidate->next = saved;
        ReleaseRecord(&record);
        if (rc != 0 && rc != VCAL_END_OF_WALK) {
            Walk<Node>::Cursor(calendar) = saved;
            *code = rc;
            return candidate;
        }
    }
    Walk<Node>::Cursor(calendar) = nullptr;
    return nullptr;
}

template <typename Node>
bool WalkKind(const std::string& name, int calendarNumber, VCalendarNode* calendar,
              int16_t defaultOffset, const ItemVisitor& visit) {
    bool clean = true;
    PropertyParam record{};
    vCal_InitializePropertyParam(&record);
    Node* node = nullptr;
    Node* from = Walk<Node>::Head(calendar);
    int32_t rc = Walk<Node>::First(calendar, &record, &defaultOffset, &node);
    /* Positions are counted along the list as the walk advances, so the
       numbering stays linear in the number of items. */
    Node* scan = Walk<Node>::Head(calendar);
    int scanIndex = 1;
    while (rc != VCAL_END_OF_WALK) {
        if (rc == 0) {
            while (scan != nullptr && scan != node) {
                scan = scan->next;
                ++scanIndex;
            }
            visit(Item{calendarNumber, Walk<Node>::kType, scanIndex, &record, node});
        } else {
            clean = false;
            int32_t code = rc;
            Node* failed = StepOverFailure<Node>(calendar, from, &defaultOffset, &code);
            if (failed != nullptr) {
                Complain(name, "calendar " + std::to_string(calendarNumber) + ", " +
                                   KindName(Walk<Node>::kType) + " " +
                                   std::to_string(PositionOf(calendar, failed)) +
                                   ": cannot convert (" + CodeText(code) + "), skipped");
            }
        }
        ReleaseRecord(&record);
        vCal_InitializePropertyParam(&record);
        from = Walk<Node>::Cursor(calendar);
        if (from == nullptr) break;
        rc = Walk<Node>::Next(calendar, &record, &defaultOffset, &node);
    }
    ReleaseRecord(&record);
    return clean;
}

// One-line texts: the longest UTF-8 sequence, what stands for bytes that
// are not UTF-8 (U+FFFD), and the C1 controls U+0080..U+009F, which are
// C2 80..C2 9F in UTF-8.
constexpr size_t kUtf8Longest = 4;
constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kC1End = 0xA0;

constexpr const char* kEventClass[] = {"", "CONFIDENTIAL", "PRIVATE", "PUBLIC"};
constexpr const char* kTodoClass[] = {"", "PUBLIC", "PRIVATE", "CONFIDENTIAL"};
constexpr size_t kClassWords = sizeof kEventClass / sizeof kEventClass[0];

}  // namespace

CalendarLinesAside::CalendarLinesAside(VCalendarNode* calendar,
                                       const std::function<bool(uint16_t)>& leaveOut)
    : calendar_(calendar), head_(calendar->properties) {
    PropertyNode** tail = &calendar->properties;
    for (PropertyNode* at = calendar->properties; at != nullptr;) {
        PropertyNode* next = at->next;
        links_.emplace_back(at, next);
        if (!leaveOut(at->id)) {
            *tail = at;
            tail = &at->next;
        }
        at = next;
    }
    *tail = nullptr;
}

CalendarLinesAside::~CalendarLinesAside() {
    for (auto& [node, next] : links_) node->next = next;
    calendar_->properties = head_;
}

int WalkItems(const std::string& name, PTree* tree, int16_t defaultOffset,
              const ItemVisitor& visit) {
    int status = kExitOk;
    VCalendarNode* calendar = nullptr;
    int number = 0;
    for (int32_t rc = vCal_GetFirstCalendar(tree, &calendar); rc == 0;
         rc = vCal_GetNextCalendar(tree, &calendar)) {
        ++number;
        std::optional<CalendarLinesAside> aside;
        int32_t zone = ZoneCode(calendar);
        if (zone != 0 && (calendar->events != nullptr || calendar->todos != nullptr)) {
            /* The walk fails every item of a calendar whose TZ or DAYLIGHT
               it cannot read. The daylight rule changes no converted time,
               so such a line is left out; an unreadable TZ is left out too,
               and its times without zone take the default offset. */
            std::string where = "calendar " + std::to_string(number) + ": ";
            aside.emplace(calendar, [](uint16_t id) { return id == VCAL_PROP_DAYLIGHT; });
            if (ZoneCode(calendar) == 0) {
                Complain(name, where + "DAYLIGHT unusable to the engine (" + CodeText(zone) +
                                   "), left out");
            } else {
                aside.reset();
                aside.emplace(calendar, [](uint16_t id) {
                    return id == VCAL_PROP_DAYLIGHT || id == VCAL_PROP_TZ;
                });
                Complain(name, where + "TZ unusable (" + CodeText(zone) +
                                   "), times without zone taken at " + FormatOffset(defaultOffset));
                status = kExitContent;
            }
        }
        if (!WalkKind<VEventNode>(name, number, calendar, defaultOffset, visit)) {
            status = kExitContent;
        }
        if (!WalkKind<VTodoNode>(name, number, calendar, defaultOffset, visit)) {
            status = kExitContent;
        }
    }
    return status;
}

bool UidOf(const void* node, std::string* uid) {
    /* Events and to-dos share one node layout. */
    const auto* item = static_cast<const VEventNode*>(node);
    for (const PropertyNode* property = item->properties; property != nullptr;
         property = property->next) {
        if (property->id != VCAL_PROP_UID || property->line == nullptr) continue;
        const char* colon = std::strchr(property->line, ':');
        if (colon == nullptr) continue;
        std::string value(colon + 1);
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
        size_t start = value.find_first_not_of(" \t");
        *uid = start == std::string::npos ? std::string() : value.substr(start);
        return true;
    }
    return false;
}

const char* KindName(uint16_t type) { return type == VCAL_ITEM_TODO ? "todo" : "event"; }

const char* CategoryName(const PropertyParam& record) {
    if (record.PropertyFlags.hasCategories == 0) return "";
    switch (record.Categories) {
    case VCAL_CATEGORY_HOLIDAY: return "holiday";
    case VCAL_CATEGORY_MISCELLANEOUS: return "miscellaneous";
    case VCAL_CATEGORY_AWAY: return "away";
    default: return "other";
    }
}

const char* ClassName(const PropertyParam& record) {
    if (record.PropertyFlags.hasClass == 0) return "";
    if (record.Class < 0 || static_cast<size_t>(record.Class) >= kClassWords) return "";
    return record.ItemType == VCAL_ITEM_TODO ? kTodoClass[record.Class] : kEventClass[record.Class];
}

std::string OneLine(const char* text) {
    std::string out;
    if (text == nullptr) return out;
    for (const char* at = text; *at != '\0'; ++at) {
        unsigned char c = static_cast<unsigned char>(*at);
        if (c == '\r' && at[1] == '\n') continue;
        if (c == '\n' || c == '\r' || c == '\t') {
            out += ' ';
        } else if (c < 0x20 || c == 0x7F) {
            out += '?';
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // UTF-8 goes out as it is, except the C1 controls (U+0080 to
            // U+009F, which a terminal obeys like ESC) and bytes that are
            // no UTF-8 at all, which would garble the line.
            size_t length = 1;
            while (length < kUtf8Longest && at[length] != '\0' && vCal_IsUtf8(at, length) == 0)
                ++length;
            if (vCal_IsUtf8(at, length) == 0) {
                out += kReplacementCharacter;
            } else if (c == kC1Lead && static_cast<unsigned char>(at[1]) < kC1End) {
                out += '?';
                at += length - 1;
            } else {
                out.append(at, length);
                at += length - 1;
            }
        }
    }
    return out;
}

}  // namespace vcalcli
