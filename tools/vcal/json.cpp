/*
 * json.cpp - JSON forms of item records.
 *
 * A record field is shown only as reliable as its presence flag says:
 * times, numbers and words whose flag is 0 (absent, or cleared by the
 * plausibility pass) come out as null instead of the 0 the record holds,
 * so a script never mistakes "no due date" for 1991-01-01.
 */
#include <cstdio>
#include <iostream>

#include "kvlib/kv_date.h"
#include "kvlib/kv_list.h"
#include "tools/vcal/json.h"
#include "vcal/vcal_record.h"

namespace vcalcli {
namespace {

struct FlagName {
    int32_t PropertyFlags::*flag;
    const char* name;
};

/* In the order of the presence block. */
constexpr FlagName kFlagNames[] = {
    {&PropertyFlags::hasDaylight, "DAYLIGHT"},
    {&PropertyFlags::hasGeo, "GEO"},
    {&PropertyFlags::hasProdId, "PRODID"},
    {&PropertyFlags::hasTz, "TZ"},
    {&PropertyFlags::hasVersion, "VERSION"},
    {&PropertyFlags::hasAttach, "ATTACH"},
    {&PropertyFlags::hasAttendee, "ATTENDEE"},
    {&PropertyFlags::hasAAlarm, "AALARM"},
    {&PropertyFlags::hasCategories, "CATEGORIES"},
    {&PropertyFlags::hasClass, "CLASS"},
    {&PropertyFlags::hasDAlarm, "DALARM"},
    {&PropertyFlags::hasDCreated, "DCREATED"},
    {&PropertyFlags::hasDescription, "DESCRIPTION"},
    {&PropertyFlags::hasDtStart, "DTSTART"},
    {&PropertyFlags::hasLastModified, "LAST-MODIFIED"},
    {&PropertyFlags::hasLocation, "LOCATION"},
    {&PropertyFlags::hasMAlarm, "MALARM"},
    {&PropertyFlags::hasPriority, "PRIORITY"},
    {&PropertyFlags::hasPAlarm, "PALARM"},
    {&PropertyFlags::hasRelatedTo, "RELATED-TO"},
    {&PropertyFlags::hasResources, "RESOURCES"},
    {&PropertyFlags::hasSequence, "SEQUENCE"},
    {&PropertyFlags::hasStatus, "STATUS"},
    {&PropertyFlags::hasSummary, "SUMMARY"},
    {&PropertyFlags::hasTransp, "TRANSP"},
    {&PropertyFlags::hasUrl, "URL"},
    {&PropertyFlags::hasUid, "UID"},
    {&PropertyFlags::hasX, "X-"},
    {&PropertyFlags::hasExDate, "EXDATE"},
    {&PropertyFlags::hasExRule, "EXRULE"},
    {&PropertyFlags::hasRNum, "RNUM"},
    {&PropertyFlags::hasRDate, "RDATE"},
    {&PropertyFlags::hasRRule, "RRULE"},
    {&PropertyFlags::hasDtEnd, "DTEND"},
    {&PropertyFlags::hasCompleted, "COMPLETED"},
    {&PropertyFlags::hasDue, "DUE"},
};
static_assert(sizeof kFlagNames / sizeof kFlagNames[0] == VCAL_PROPERTY_FLAG_COUNT - 2,
              "one name per property flag");

constexpr int kUtf8ContinuationMask = 0xC0;
constexpr int kUtf8Continuation = 0x80;

/* Length of the UTF-8 sequence starting at bytes[i], or 0 when it is not a
   well-formed one (overlong forms and surrogates included). */
size_t Utf8SequenceLength(std::string_view bytes, size_t i) {
    auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    unsigned char lead = at(i);
    if (lead < 0x80) return 1;
    size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > bytes.size()) return 0;
    if (at(i + 1) < low || at(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k) {
        if ((at(i + k) & kUtf8ContinuationMask) != kUtf8Continuation) return 0;
    }
    return length;
}

bool IsUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

Json TimeIf(int32_t flag, uint32_t minutes, int16_t offset) {
    return flag != 0 ? JsonTime(minutes, offset) : Json(nullptr);
}

Json DateChain(int32_t flag, const MultiDate& head, int16_t offset) {
    Json dates = Json::array();
    if (flag == 0) return dates;
    for (const MultiDate* at = head.Next; at != nullptr; at = at->Next) {
        dates.push_back(JsonTime(at->Time, offset));
    }
    return dates;
}

/* The expanded rule dates (KV_Date records) in list order; null without a
   list. Ids differ in size by rule form, so the id buffer is the largest. */
Json RuleDates(HList list) {
    if (list == nullptr) return nullptr;
    Json dates = Json::array();
    unsigned char id[sizeof(uint32_t)];
    KV_Date date{};
    for (int32_t rc = KV_ListGetFirst(list, id, &date); rc == 0;
         rc = KV_ListGetNext(list, id, &date)) {
        uint16_t day = 0;
        uint16_t month = 0;
        uint16_t year = 0;
        KV_DateGet(&date, &day, &month, &year);
        dates.push_back(FormatDate(year, static_cast<uint16_t>(month + 1), day));
    }
    return dates;
}

/* The record's Uid, else (the conversion leaves it empty) the value of the
   item's UID line. */
Json UidText(const Item& item) {
    if (item.record->Uid != nullptr) return JsonText(item.record->Uid);
    std::string uid;
    if (item.record->PropertyFlags.hasUid != 0 && UidOf(item.node, &uid)) return ToUtf8(uid);
    return nullptr;
}

}  // namespace

std::string ToUtf8(std::string_view bytes) {
    if (IsUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

Json JsonText(const char* text) {
    if (text == nullptr) return nullptr;
    return ToUtf8(text);
}

Json JsonTime(uint32_t minutes, int16_t offset) {
    Json time = Json::object();
    time["minutes"] = minutes;
    time["utc"] = FormatUtcIso(minutes);
    time["local"] = FormatLocalIso(minutes, offset);
    return time;
}

/* Built key by key: nlohmann's initializer lists copy every value. */
Json JsonItem(const Item& item, int16_t offset) {
    const PropertyParam& r = *item.record;
    const PropertyFlags& f = r.PropertyFlags;
    Json properties = Json::array();
    for (const FlagName& entry : kFlagNames) {
        if (f.*entry.flag != 0) properties.push_back(entry.name);
    }
    const char* category = CategoryName(r);
    const char* klass = ClassName(r);
    Json j = Json::object();
    j["calendar"] = item.calendar;
    j["kind"] = KindName(item.type);
    j["index"] = item.index;
    j["itemType"] = r.ItemType;
    j["properties"] = std::move(properties);
    j["invalidPropertySeen"] = f.InvalidPropertySeen != 0;
    j["summary"] = JsonText(r.Summary);
    j["description"] = JsonText(r.Description);
    j["location"] = JsonText(r.Location);
    j["attach"] = JsonText(r.Attach);
    j["attendee"] = JsonText(r.Attendee);
    j["relatedTo"] = JsonText(r.RelatedTo);
    j["resources"] = JsonText(r.Resources);
    j["uid"] = UidText(item);
    j["category"] = *category != '\0' ? Json(category) : Json(nullptr);
    j["categories"] = f.hasCategories != 0 ? Json(r.Categories) : Json(nullptr);
    j["class"] = *klass != '\0' ? Json(klass) : Json(nullptr);
    j["classNumber"] = f.hasClass != 0 ? Json(r.Class) : Json(nullptr);
    j["priority"] = f.hasPriority != 0 ? Json(r.Priority) : Json(nullptr);
    j["status"] = f.hasStatus != 0 ? JsonText(r.Status) : Json(nullptr);
    j["rnum"] = f.hasRNum != 0 ? Json(r.RNum) : Json(nullptr);
    j["dtstart"] = TimeIf(f.hasDtStart, r.DTStart, offset);
    j["dtend"] = TimeIf(f.hasDtEnd, r.DTEnd, offset);
    j["due"] = TimeIf(f.hasDue, r.Due, offset);
    j["completed"] = TimeIf(f.hasCompleted, r.Completed, offset);
    j["dcreated"] = TimeIf(f.hasDCreated, r.DCreated, offset);
    j["aalarm"] = TimeIf(f.hasAAlarm, r.AAlarm.RunTime, offset);
    j["dalarm"] = TimeIf(f.hasDAlarm, r.DAlarm.RunTime, offset);
    j["exdate"] = DateChain(f.hasExDate, r.ExDate, offset);
    j["rdate"] = DateChain(f.hasRDate, r.RDate, offset);
    j["rruleDates"] = RuleDates(r.RRuleDates);
    j["exruleDates"] = RuleDates(r.ExRuleDates);
    return j;
}

namespace {

void PrintText(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

std::string Dump(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

constexpr char kItemIndent[] = "    ";

}  // namespace

ItemStream::ItemStream(const std::string& file, int16_t offset) {
    PrintText("{\n  \"file\": " + Dump(ToUtf8(file)) +
              ",\n  \"offset\": " + Dump(FormatOffset(offset)) + ",\n  \"items\": [");
}

void ItemStream::Add(const Json& item) {
    std::string text = Dump(item);
    std::string indented = first_ ? "\n" : ",\n";
    indented.reserve(text.size() * 5 / 4);
    indented += kItemIndent;
    for (char c : text) {
        indented += c;
        if (c == '\n') indented += kItemIndent;
    }
    PrintText(indented);
    first_ = false;
}

ItemStream::~ItemStream() { PrintText(first_ ? "]\n}\n" : "\n  ]\n}\n"); }

void PrintJson(const Json& value) {
    std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace vcalcli
