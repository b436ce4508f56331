// A calendar's zone (TZ, DAYLIGHT) and the plausibility pass the query
// interface applies to a converted record.
//
// The daylight rule text ("EST-6EDT" from TRUE;-06;...;EST;EDT) is built
// and handed to the date conversions, which do not interpret it yet; it is
// kept short (at most 80 characters, longer input is cut) so that it can
// later be given to a zone-rule parser as it stands.
#include <cstdlib>
#include <cstring>

#include "kvlib/alloc.h"
#include "vcal/record_internal.h"
#include "vcal/vcal_check.h"

using namespace vcal_record;

namespace {

constexpr int kDayLightFields = 6;  // TRUE;offset;start;end;standard;daylight
enum DayLightField { kFlag, kOffset, kStart, kEnd, kStandard, kDaylight };

struct Span {
    const char* text = nullptr;
    size_t length = 0;
};

bool IsLineEnd(char c) { return c == kNul || c == kCR || c == kLF; }

// Bounded text of the rule: never more than kDayLightRuleSize - 1 characters.
struct RuleText {
    char text[kDayLightRuleSize] = {};
    size_t length = 0;

    void Put(char c) {
        if (length + 1 < sizeof text) text[length++] = c;
    }
    void PutLetters(const Span& field) {
        for (size_t i = 0; i < field.length && IsLetter(field.text[i]); ++i) Put(field.text[i]);
    }
};

// The digits and ":" of an offset without its sign, the hour part without
// its leading zeros ("-00:30" gives "0:30", "-06" gives "6").
void PutOffset(RuleText* rule, const Span& offset) {
    size_t i = 0;
    if (i < offset.length && (offset.text[i] == '+' || offset.text[i] == '-')) ++i;
    bool inHour = true;
    bool hourStarted = false;
    for (; i < offset.length; ++i) {
        const char c = offset.text[i];
        if (c == ':') {
            if (inHour && !hourStarted) rule->Put('0');
            inHour = false;
            rule->Put(c);
        } else if (IsDigit(c)) {
            if (inHour && !hourStarted && c == '0') continue;
            hourStarted = hourStarted || inHour;
            rule->Put(c);
        }
    }
    if (inHour && !hourStarted) rule->Put('0');
}

bool Contains(const Span& field, char c) {
    return std::memchr(field.text, c, field.length) != nullptr;
}

// The rule text of a DAYLIGHT line that passed its check.
RuleText BuildDayLightRule(const char* value) {
    Span fields[kDayLightFields];
    const char* p = value;
    for (int f = 0; f < kDayLightFields; ++f) {
        fields[f].text = p;
        while (!IsLineEnd(*p) && *p != ';') ++p;
        fields[f].length = static_cast<size_t>(p - fields[f].text);
        if (*p == ';') ++p;
    }
    RuleText rule;
    rule.PutLetters(fields[kStandard]);
    if (Contains(fields[kOffset], '-') || Contains(fields[kStart], '-') ||
        Contains(fields[kEnd], '-'))
        rule.Put('-');
    PutOffset(&rule, fields[kOffset]);
    rule.PutLetters(fields[kDaylight]);
    return rule;
}

// A run of digits at *p, moved past it; the value is held at a cap far
// beyond any real offset instead of overflowing.
int64_t ReadRun(const char** p, bool* empty) {
    constexpr int64_t kCap = 1000000;
    int64_t value = 0;
    *empty = !IsDigit(**p);
    for (; IsDigit(**p); ++*p) {
        value = value * 10 + (**p - '0');
        if (value > kCap) value = kCap;
    }
    return value;
}

// TZ: [sign] hours [":" minutes]. false when the last run read is empty.
bool ReadTimeZone(const char* line, int32_t* offset) {
    const char* p = line;
    while (*p != kNul && *p != '+' && *p != '-' && !IsDigit(*p) && *p != kLF) ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    bool empty = true;
    const int64_t hours = ReadRun(&p, &empty);
    int64_t minutes = 0;
    if (*p == ':') {
        ++p;
        minutes = ReadRun(&p, &empty);
    }
    if (empty) return false;
    int64_t value = hours * 60 + minutes;
    if (value > INT32_MAX) value = INT32_MAX;
    *offset = static_cast<int32_t>(negative ? -value : value);
    return true;
}

}  // namespace

extern "C" int32_t GetDayLightTZ(const PropertyNode* first, char** ruleText, int32_t* tzOffset) {
    if (ruleText == nullptr || tzOffset == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "GetDayLightTZ (null pointer)");
    *ruleText = nullptr;
    *tzOffset = 0;
    int32_t result = 0;
    for (const PropertyNode* node = first; node != nullptr; node = node->next) {
        if (node->line == nullptr) continue;
        if (node->id == VCAL_PROP_TZ) {
            if (!ReadTimeZone(node->line, tzOffset)) result = VCAL_ERR_BAD_PROPERTY_STR;
            continue;
        }
        if (node->id != VCAL_PROP_DAYLIGHT ||
            !vCal_IsWordInTheString(node->line, "DAYLIGHT", "TRUE"))
            continue;
        char message[VCAL_MESSAGE_BUFFER_SIZE] = {};
        if (!vCal_VerifyDayLight(node->line, message, 0)) continue;
        const int32_t value = ValuePos(node->line);
        if (value < 0) continue;
        const RuleText rule = BuildDayLightRule(node->line + value);
        // A valid DAYLIGHT without zone names (";;" at the end, as several
        // phone suites write it) gives too short a rule text. Nothing reads
        // the text, so it is dropped; failing here would make every walk of
        // the calendar fail and hide all of its items.
        if (rule.length < kDayLightRuleMin) continue;
        char* text = static_cast<char*>(kv_alloc::Malloc(rule.length + 1));
        if (text == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "GetDayLightTZ (malloc)");
        std::memcpy(text, rule.text, rule.length + 1);
        kv_alloc::Free(*ruleText);
        *ruleText = text;
    }
    return result;
}

extern "C" int32_t VerifyPropertyForCTimeCompatibility(PropertyParam* record, uint16_t* counter,
                                                       uint16_t itemType) {
    if (record == nullptr) return 0;
    PropertyFlags& flags = record->PropertyFlags;
    if (!flags.hasDtStart) return 1;
    const uint32_t start = record->DTStart;
    // An alarm is kept only when it rings before the item begins.
    if (record->AAlarm.RunTime >= start) flags.hasAAlarm = 0;
    if (record->DAlarm.RunTime >= start) flags.hasDAlarm = 0;
    int32_t shown = 1;
    if (itemType == VCAL_ITEM_EVENT) {
        shown = record->DTEnd > start ? 1 : 0;
    } else if (itemType == VCAL_ITEM_TODO) {
        if (record->DTEnd < start) flags.hasDtEnd = 0;
        if (record->Completed < start) flags.hasCompleted = 0;
        if (record->Due < start) flags.hasDue = 0;
    }
    // The counter counts the items still to be shown; it never wraps.
    if (shown == 0 && counter != nullptr && *counter > 0) --*counter;
    return shown;
}
