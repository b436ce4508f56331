/*
 * items.cpp - the item conversion over the query interface, and the words
 * the commands show for a record's enumerated fields.
 *
 * The query walk converts from its cursor on and stops at the first item
 * whose conversion fails; a tool that lists a file must not lose later
 * items to one bad date, and an agenda of several files converts items in
 * time order rather than file order. So each item is converted alone, as
 * the walk converts it: the same conversion call with the calendar's TZ
 * offset and DAYLIGHT rule text (read once per calendar, as the walk reads
 * them once), then the same plausibility pass. Nothing of the tree changes
 * for it, so items convert side by side on several threads (parallel.h);
 * a failure names its item, and no item is converted twice.
 *
 * Times written without a zone are converted at offset 0, so the record
 * holds them as written (a wall-clock time); the item knows which of its
 * times those are, and the chosen zone turns each into universal time with
 * the offset in force on that day.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "kvlib/kv_list.h"
#include "tools/vcal/cli.h"
#include "tools/vcal/parallel.h"
#include "vcal/calendar_zone.h"
#include "vcal/vcal_charset.h"
#include "vcal/vcal_codes.h"
#include "vcal/vcal_datetime.h"
#include "vcal/vcal_query.h"
#include "vcal/vcal_record.h"

namespace vcalcli {
namespace {

/* Longest date-time value read for the order of items ("19960401T120000Z"
   with room for blanks and a parameter's rest). */
constexpr size_t kShortValue = 64;
/* Times without zone are read as written: the chosen zone applies later. */
constexpr int16_t kWallClock = 0;
/* The query interface applies a calendar's TZ within this many minutes. */
constexpr int32_t kLargestTz = 720;

/* 0 when the engine can read the calendar's own TZ and DAYLIGHT lines;
   *tz receives the TZ offset in minutes. */
int32_t ZoneCode(const VCalendarNode* calendar, int32_t* tz) {
    *tz = 0;
    if (calendar->properties == nullptr) return 0;
    char* rule = nullptr;
    int32_t code = GetDayLightTZ(calendar->properties, &rule, tz);
    std::free(rule);
    return code;
}

void ReleaseRecord(PropertyParam* record) {
    vCal_FreePropertyParam(record);
    if (record->RRuleDates != nullptr) KV_ListDestroy(&record->RRuleDates);
    if (record->ExRuleDates != nullptr) KV_ListDestroy(&record->ExRuleDates);
}

/* The value of a stored line: what follows its first colon, up to the line end. */
std::string_view ValueOf(const PropertyNode& property) {
    if (property.line == nullptr) return {};
    std::string_view line(property.line);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return {};
    line.remove_prefix(colon + 1);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

/* The properties whose times the record holds. */
constexpr uint16_t kTimeProperties[] = {
    VCAL_PROP_DTSTART,  VCAL_PROP_DTEND,         VCAL_PROP_DUE,    VCAL_PROP_COMPLETED,
    VCAL_PROP_DCREATED, VCAL_PROP_LAST_MODIFIED, VCAL_PROP_AALARM, VCAL_PROP_DALARM,
    VCAL_PROP_RDATE,    VCAL_PROP_EXDATE,
};

bool IsTimeProperty(uint16_t id) {
    for (uint16_t time : kTimeProperties) {
        if (time == id) return true;
    }
    return false;
}

/* A date-time value in universal time: its first time ends in "Z". */
bool Zoned(std::string_view value) {
    const size_t end = value.find_first_of(";,");
    std::string_view first = value.substr(0, end);
    while (!first.empty() && first.back() == ' ') first.remove_suffix(1);
    return !first.empty() && (first.back() == 'Z' || first.back() == 'z');
}

uint64_t FloatingTimes(const PropertyNode* properties) {
    uint64_t mask = 0;
    for (const PropertyNode* at = properties; at != nullptr; at = at->next) {
        if (IsTimeProperty(at->id) && !Zoned(ValueOf(*at))) mask |= uint64_t{1} << at->id;
    }
    return mask;
}

}  // namespace

/* Takes an item's RRULE and EXRULE lines out of its list for the life of
   the object, then puts every link back as it was. An item of more lines
   than are recorded here keeps its rule lines. */
class ItemLinesAside {
public:
    explicit ItemLinesAside(void* node) : item_(static_cast<VEventNode*>(node)) {
        head_ = item_->properties;
        bool rules = false;
        for (PropertyNode* at = head_; at != nullptr; at = at->next) {
            if (count_ == kMostLinks) return; /* too long: left whole */
            links_[count_++] = Link{at, at->next};
            rules = rules || at->id == VCAL_PROP_RRULE || at->id == VCAL_PROP_EXRULE;
        }
        if (!rules) {
            count_ = 0;
            return;
        }
        taken_ = true;
        PropertyNode** tail = &item_->properties;
        for (size_t i = 0; i < count_; ++i) {
            PropertyNode* at = links_[i].node;
            if (at->id == VCAL_PROP_RRULE || at->id == VCAL_PROP_EXRULE) continue;
            *tail = at;
            tail = &at->next;
        }
        *tail = nullptr;
    }
    ~ItemLinesAside() {
        if (!taken_) return;
        for (size_t i = 0; i < count_; ++i) links_[i].node->next = links_[i].next;
        item_->properties = head_;
    }
    ItemLinesAside(const ItemLinesAside&) = delete;
    ItemLinesAside& operator=(const ItemLinesAside&) = delete;

private:
    static constexpr size_t kMostLinks = 64;
    struct Link {
        PropertyNode* node;
        PropertyNode* next;
    };
    VEventNode* item_; /* events and to-dos share one node layout */
    PropertyNode* head_ = nullptr;
    Link links_[kMostLinks] = {};
    size_t count_ = 0;
    bool taken_ = false;
};

struct ItemSource::Candidate {
    uint32_t calendar; /* 0-based among the input's calendars */
    uint16_t type;
    uint32_t index; /* 1-based among the calendar's events or to-dos */
    void* node;
};

struct ItemSource::Calendar {
    VCalendarNode* node;
    int number;
    bool floating; /* times without zone are wall-clock times of the chosen zone */
    int16_t tz;    /* the calendar's TZ offset when not floating */
    std::optional<CalendarLinesAside> aside;
    /* The DAYLIGHT rule text the walk hands to the conversion (null: none) */
    std::unique_ptr<char, decltype(&std::free)> rule{nullptr, &std::free};
    /* Its DAYLIGHT periods (with tz as the standard offset) when it has a TZ */
    vcal_zone::CalendarZone zone{};
};

namespace {

/* An item converted as the walk converts it (the calendar's DAYLIGHT rule
   text handed down, then the plausibility pass), at the offset its times
   without zone are read in. The walk shows an event only when it ends
   after it starts; one that ends when it starts (a reminder, or an event
   written without an end) is an item all the same. One that ends before
   it starts stays refused (VCAL_END_OF_WALK), and the caller says so. */
int32_t ConvertAlone(const char* rule, uint16_t type, int16_t tz, const void* node,
                     PropertyParam* record) {
    const int32_t rc = ChangeFormatPTreeToCTime(node, type, record, rule, tz);
    if (rc != 0) return rc;
    if (VerifyPropertyForCTimeCompatibility(record, nullptr, type) != 0) return 0;
    return type == VCAL_ITEM_EVENT && record->DTEnd == record->DTStart ? 0 : VCAL_END_OF_WALK;
}

/* The offset an item's times without zone are read in: its calendar's TZ,
   or, in a calendar with a TZ, the offset of the DAYLIGHT period its start
   falls in (one offset for all of the item's times, as the viewer reads
   them). The query walk reads TZ alone. */
int16_t ItemTz(bool floating, int16_t tz, const vcal_zone::CalendarZone& zone,
               const PropertyNode* startLine) {
    uint32_t wall = 0;
    if (floating || zone.periods.empty() || !vcal_zone::FloatingTimeOf(startLine, &wall)) return tz;
    const int32_t offset = zone.OffsetAt(wall, tz);
    return offset >= -kLargestTz && offset <= kLargestTz ? static_cast<int16_t>(offset) : tz;
}

/* The universal time of a stored date-time line as the conversion reads
   it; false when it cannot be read. */
bool LineTime(const PropertyNode& property, bool floating, int16_t tz, const Zone& zone,
              uint32_t* minutes) {
    /* Date-time values are short: a copy on the stack, not the heap. */
    const std::string_view value = ValueOf(property);
    char text[kShortValue];
    if (value.size() >= sizeof text) return false;
    std::memcpy(text, value.data(), value.size());
    text[value.size()] = '\0';
    const int16_t offset = floating ? kWallClock : tz;
    if (vCal_ConvertDateStrToMinute(text, minutes, nullptr, &offset) != 0) return false;
    if (floating && !Zoned(value)) *minutes = zone.FromWall(*minutes);
    return true;
}

/* A calendar's events and to-dos, each list in its order. Following a
   list waits on memory at every link (the tree of a large file was built
   by several threads, so its nodes sit in other cores' caches), so the two
   lists are followed side by side, one link of each in turn, and their
   waits overlap. */
void AddCandidates(uint32_t calendar, const VCalendarNode* node,
                   std::vector<ItemSource::Candidate>* out) {
    std::vector<ItemSource::Candidate> todos;
    const VEventNode* event = node->events;
    const VTodoNode* todo = node->todos;
    uint32_t eventIndex = 0;
    uint32_t todoIndex = 0;
    while (event != nullptr || todo != nullptr) {
        if (event != nullptr) {
            ++eventIndex;
            if (event->valid != 0)
                out->push_back(ItemSource::Candidate{calendar, VCAL_ITEM_EVENT, eventIndex,
                                                     const_cast<VEventNode*>(event)});
            event = event->next;
        }
        if (todo != nullptr) {
            ++todoIndex;
            if (todo->valid != 0)
                todos.push_back(ItemSource::Candidate{calendar, VCAL_ITEM_TODO, todoIndex,
                                                      const_cast<VTodoNode*>(todo)});
            todo = todo->next;
        }
    }
    out->insert(out->end(), todos.begin(), todos.end());
}

/* Items whose times one worker reads at a time. */
constexpr size_t kRefGrain = 2048;

/* The parser allocates an item's property nodes and lines one after the
   other, so they lie together after the first one: reading the times of
   an item some items ahead into the cache (rather than link by link as
   the list is followed) keeps the walk from waiting on memory. */
constexpr size_t kPrefetchAhead = 4;
constexpr size_t kPrefetchBytes = 1024;
constexpr size_t kCacheLine = 64;

void PrefetchLines(const void* item) {
    const PropertyNode* first = static_cast<const VEventNode*>(item)->properties;
    if (first == nullptr) return;
    const char* at = reinterpret_cast<const char*>(first);
    for (size_t offset = 0; offset < kPrefetchBytes; offset += kCacheLine)
        __builtin_prefetch(at + offset);
}

}  // namespace

/* The item's start (and end) read from its own lines, in one pass over them. */
ItemRef ItemSource::RefOf(const Candidate& item, RefTimes times) const {
    const Calendar& calendar = *calendars_[item.calendar];
    ItemRef ref{item.calendar, item.type, item.index, item.node, false, 0, 0};
    const PropertyNode* start = nullptr;
    const PropertyNode* end = nullptr;
    const PropertyNode* due = nullptr;
    const PropertyNode* startLine = nullptr; /* the first with a stored line */
    const PropertyNode* dueLine = nullptr;
    /* Events and to-dos share one node layout. */
    const auto* node = static_cast<const VEventNode*>(item.node);
    for (const PropertyNode* at = node->properties; at != nullptr; at = at->next) {
        if (at->id == VCAL_PROP_DTSTART) {
            if (start == nullptr) start = at;
            if (startLine == nullptr && at->line != nullptr) startLine = at;
        } else if (at->id == VCAL_PROP_DTEND) {
            if (end == nullptr) end = at;
        } else if (at->id == VCAL_PROP_DUE) {
            if (due == nullptr) due = at;
            if (dueLine == nullptr && at->line != nullptr) dueLine = at;
        }
    }
    ref.tz = ItemTz(calendar.floating, calendar.tz, calendar.zone,
                    startLine != nullptr ? startLine : dueLine);
    if (times == RefTimes::kNone) return ref;
    if (item.type == VCAL_ITEM_TODO) end = due;
    if (start == nullptr) start = end;
    if (start != nullptr && LineTime(*start, calendar.floating, ref.tz, zone_, &ref.start)) {
        ref.timed = true;
        ref.end = ref.start;
        uint32_t until = 0;
        if (times == RefTimes::kStartAndEnd && end != nullptr &&
            LineTime(*end, calendar.floating, ref.tz, zone_, &until) && until > ref.start)
            ref.end = until;
    }
    return ref;
}

ItemSource::ItemSource(const std::string& name, int file, PTree* tree, const Zone& zone)
    : name_(name), file_(file), zone_(zone) {
    VCalendarNode* node = nullptr;
    int number = 0;
    for (int32_t rc = vCal_GetFirstCalendar(tree, &node); rc == 0;
         rc = vCal_GetNextCalendar(tree, &node)) {
        ++number;
        auto* calendar = new Calendar{node, number, true, 0, std::nullopt};
        calendars_.push_back(calendar);
        int32_t tz = 0;
        int32_t zoneCode = ZoneCode(node, &tz);
        if (zoneCode != 0 && (node->events != nullptr || node->todos != nullptr)) {
            /* The walk fails every item of a calendar whose TZ or DAYLIGHT
               it cannot read. The daylight rule changes no converted time,
               so such a line is left out; an unreadable TZ is left out too,
               and its times without zone are taken in the chosen zone. */
            std::string where = "calendar " + std::to_string(number) + ": ";
            calendar->aside.emplace(node, [](uint16_t id) { return id == VCAL_PROP_DAYLIGHT; });
            if (ZoneCode(node, &tz) == 0) {
                Complain(name, where + "DAYLIGHT unusable to the engine (" + CodeText(zoneCode) +
                                   "), left out");
            } else {
                calendar->aside.reset();
                calendar->aside.emplace(node, [](uint16_t id) {
                    return id == VCAL_PROP_DAYLIGHT || id == VCAL_PROP_TZ;
                });
                tz = 0;
                Complain(name, where + "TZ unusable (" + CodeText(zoneCode) +
                                   "), times without zone taken at " + zone.Name());
                status_ = kExitContent;
            }
        }
        /* The query interface applies a TZ of 0 or out of its range as
           none at all. */
        calendar->floating = tz == 0 || tz < -kLargestTz || tz > kLargestTz;
        calendar->tz = calendar->floating ? kWallClock : static_cast<int16_t>(tz);
        if (node->properties != nullptr) {
            char* rule = nullptr;
            int32_t unused = 0;
            GetDayLightTZ(node->properties, &rule, &unused);
            calendar->rule.reset(rule);
        }
        if (!calendar->floating) {
            calendar->zone.Read(node);
            /* The standard offset is the TZ the walk reads. */
            calendar->zone.hasZone = true;
            calendar->zone.standardOffset = calendar->tz;
        }
    }
}

ItemSource::~ItemSource() {
    for (Calendar* calendar : calendars_) delete calendar;
}

std::vector<ItemRef> ItemSource::Refs(RefTimes times) const {
    std::vector<ItemSource::Candidate> items;
    for (uint32_t i = 0; i < calendars_.size(); ++i) {
        const Calendar& c = *calendars_[i];
        AddCandidates(i, c.node, &items);
    }
    /* Each item's times are read into its own place, so the ranges are
       done in any order. */
    std::vector<ItemRef> refs(items.size());
    struct Nothing {};
    InOrder<Nothing>(
        items.size(), kRefGrain,
        [&](size_t begin, size_t end, Nothing*) {
            for (size_t i = begin; i < end; ++i) {
                if (i + kPrefetchAhead < end) PrefetchLines(items[i + kPrefetchAhead].node);
                refs[i] = RefOf(items[i], times);
            }
        },
        [](const Nothing&) {});
    return refs;
}

/* Converts the item alone: nothing of the tree is changed but, without
   rules, the item's own list for the call. */
int32_t ItemSource::Convert(const ItemRef& ref, bool withRules, PropertyParam* record) const {
    const Calendar& calendar = *calendars_[ref.calendar];
    std::optional<ItemLinesAside> rules;
    if (!withRules) rules.emplace(ref.node);
    return ConvertAlone(calendar.rule.get(), ref.type, ref.tz, ref.node, record);
}

void ItemSource::Visit(const ItemRef& ref, const ItemVisitor& visit) const {
    const Calendar& calendar = *calendars_[ref.calendar];
    auto where = [&] {
        return "calendar " + std::to_string(calendar.number) + ", " + KindName(ref.type) + " " +
               std::to_string(ref.index);
    };
    PropertyParam record{};
    vCal_InitializePropertyParam(&record);
    int32_t rc = Convert(ref, expandRules_, &record);
    if (rc != 0 && rc != VCAL_END_OF_WALK && expandRules_) {
        /* A rule whose expansion fails costs the item only its rule dates. */
        ReleaseRecord(&record);
        vCal_InitializePropertyParam(&record);
        const int32_t first = rc;
        rc = Convert(ref, false, &record);
        if (rc == 0) {
            status_.store(kExitContent, std::memory_order_relaxed);
            Complain(name_, where() + ": its RRULE or EXRULE cannot be expanded (" +
                                CodeText(first) + "), shown without them");
        } else {
            rc = first;
        }
    }
    if (rc == 0) {
        const auto* node = static_cast<const VEventNode*>(ref.node);
        const uint64_t floating = calendar.floating ? FloatingTimes(node->properties) : 0;
        visit(Item{file_, calendar.number, ref.type, static_cast<int>(ref.index), &record, ref.node,
                   floating, &zone_});
    } else if (rc == VCAL_END_OF_WALK) {
        status_.store(kExitContent, std::memory_order_relaxed);
        Complain(name_, where() + ": ends before it starts, left out");
    } else {
        status_.store(kExitContent, std::memory_order_relaxed);
        Complain(name_, where() + ": cannot convert (" + CodeText(rc) + "), skipped");
    }
    ReleaseRecord(&record);
}

void ItemSource::ForEach(const ItemVisitor& visit) {
    for (const ItemRef& ref : Refs(RefTimes::kNone)) Visit(ref, visit);
}

namespace {

/* Reachable to the end, so a leak check does not count them. */
std::vector<PTree*>* g_keptTrees = nullptr;

}  // namespace

void KeepUntilExit(Parsed* parsed) {
    if (parsed->tree == nullptr) return;
    if (g_keptTrees == nullptr) g_keptTrees = new std::vector<PTree*>();
    g_keptTrees->push_back(parsed->tree);
    parsed->tree = nullptr;
}

int WalkItems(const std::string& name, PTree* tree, const Zone& zone, const ItemVisitor& visit) {
    ItemSource source(name, 0, tree, zone);
    source.ForEach(visit);
    return source.Status();
}

namespace {

// One-line texts: the longest UTF-8 sequence, what stands for bytes that
// are not UTF-8 (U+FFFD), and the C1 controls U+0080..U+009F, which are
// C2 80..C2 9F in UTF-8.
constexpr size_t kUtf8Longest = 4;
constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kC1End = 0xA0;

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

std::string TitleOf(const PropertyParam& record) {
    if (record.Summary != nullptr && record.Summary[0] != '\0') return record.Summary;
    if (record.Description == nullptr) return "";
    std::string_view text(record.Description);
    while (!text.empty() && (text.front() == '\r' || text.front() == '\n' || text.front() == ' '))
        text.remove_prefix(1);
    return std::string(text.substr(0, text.find_first_of("\r\n")));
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
