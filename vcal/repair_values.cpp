/*
 * repair_values.cpp - repairs of single values: date lists, alarms,
 * recurrence rules, the enumerations and the time zone.
 *
 * Every repair aims at the form the strict check accepts; the verdict is
 * always the strict check's own (the public vCal_Verify* functions on the
 * repaired line), so the tables of words live in one place only.
 */
#include <string>
#include <vector>

#include "vcal/chars.h"
#include "vcal/ical_internal.h"
#include "vcal/repair_internal.h"
#include "vcal/vcal_check.h"
#include "vcal/vcal_datetime.h"
#include "vcal/vcal_messages.h"

namespace vcal_repair {
namespace {

using vcal_chars::Trim;

using vcal_chars::IsDigit;
using vcal_chars::Upper;

std::vector<std::string> SplitAny(const std::string& text, const char* separators) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        bool separator = false;
        for (const char* s = separators; *s != '\0'; ++s) separator = separator || c == *s;
        if (separator) {
            parts.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    parts.push_back(current);
    return parts;
}

// The strict check's verdict on name:value.
using Check = int32_t (*)(const char*, char*, uint32_t);
bool Accepted(Check check, const std::string& name, const std::string& value) {
    const std::string line = name + ":" + value + "\r\n";
    char buffer[VCAL_MESSAGE_BUFFER_SIZE] = {};
    return check(line.c_str(), buffer, 1) == 1;
}

bool IsAllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

// A date-time of a list, rule end or alarm in the strict form, or "" when
// it cannot be read. *why receives what was changed; *moved is true when
// the year was outside the window.
std::string StrictDate(const std::string& text, std::string* why, bool* moved) {
    DateTime dt;
    if (!ParseDateTime(text, &dt)) return "";
    if (MendHour24(&dt)) *why = "hour 24 read as 00:00 of the next day";
    if (dt.dateOnly) *why = "date without time read as 00:00";
    const int years = ClampYear(&dt);
    *moved = years != 0;
    if (years != 0)
        *why = "year " + std::to_string(dt.year - years) + " outside " +
               std::to_string(VCAL_FIRST_YEAR) + "-" + std::to_string(VCAL_LAST_YEAR) +
               " moved to " + std::to_string(dt.year);
    return FormatDateTime(dt);
}

}  // namespace

ValueRepair RepairDateList(Property* p, const DateTime* start) {
    ValueRepair r;
    std::vector<std::string> kept;
    std::string dropped;
    std::string aside;  // the dates left out, as written, for the X-VCAL- line
    for (const std::string& part : SplitAny(p->value, ";,")) {
        const std::string token = Trim(part);
        if (token.empty()) continue;
        DateTime dt;
        std::string why;
        if (!ParseDateTime(token, &dt)) {
            dropped += (dropped.empty() ? "" : ", ") + token;
            aside += (aside.empty() ? "" : ";") + token;
            continue;
        }
        MendHour24(&dt);
        // A day alone names the item's occurrence on that day: it gets the
        // item's own time of day (and zone), so that it matches it.
        if (dt.dateOnly && start != nullptr && !start->dateOnly) {
            dt.hour = start->hour;
            dt.minute = start->minute;
            dt.second = start->second;
            dt.utc = start->utc;
        }
        // A date outside the window names no day the engine can show (an
        // exception or extra date there changes nothing it shows): it
        // leaves the list and is kept aside with the unreadable ones.
        if (dt.year < VCAL_FIRST_YEAR || dt.year > VCAL_LAST_YEAR) {
            dropped += (dropped.empty() ? "" : ", ") + token;
            aside += (aside.empty() ? "" : ";") + token;
            continue;
        }
        kept.push_back(FormatDateTime(dt));
    }
    std::string value;
    for (const std::string& date : kept) value += (value.empty() ? "" : ";") + date;
    r.keptAside = aside;
    if (value != p->value) {
        r.changed = true;
        r.why = p->upperName + " dates written in the strict form";
        if (!dropped.empty())
            r.why += "; unreadable or outside " + std::to_string(VCAL_FIRST_YEAR) + "-" +
                     std::to_string(VCAL_LAST_YEAR) + ": " + dropped;
    }
    p->value = value;
    r.drop = kept.empty();
    return r;
}

ValueRepair RepairAlarm(Property* p) {
    ValueRepair r;
    std::string value = Trim(p->value);
    std::vector<std::string> fields = SplitAny(value, ";");
    if (Trim(fields[0]).empty()) {
        r.drop = true;
        r.why = p->upperName + " without a run time left out";
        return r;
    }
    std::string why;
    bool moved = false;
    const std::string run = StrictDate(fields[0], &why, &moved);
    if (!run.empty()) fields[0] = run;
    if (moved) r.keptAside = value;
    // Empty fields at the end say nothing, and the strict check refuses
    // an empty snooze time or repeat count that ends the line.
    while (fields.size() > 1 && Trim(fields.back()).empty()) fields.pop_back();
    std::string repaired;
    for (size_t i = 0; i < fields.size(); ++i) repaired += (i == 0 ? "" : ";") + fields[i];
    if (repaired != p->value) {
        r.changed = true;
        r.why = p->upperName + (why.empty() ? " written in the strict form" : ": " + why);
        p->value = repaired;
    }
    return r;
}

namespace {

// An iCalendar rule (FREQ=...;BYDAY=...) written into a vCalendar file, in
// the vCalendar 1.0 grammar; "" when it uses a part that grammar has no
// word for (BYHOUR, BYSETPOS, every Tuesday of a month ...).
std::string FromICalendarRule(const std::string& value) {
    std::string freq, interval = "1", count, until, byDay, byMonthDay, byMonth, byYearDay;
    for (const std::string& part : SplitAny(value, ";")) {
        const size_t eq = part.find('=');
        if (eq == std::string::npos) {
            if (Trim(part).empty()) continue;
            return "";
        }
        std::string key;
        for (char c : Trim(part.substr(0, eq))) key.push_back(Upper(c));
        std::string val;
        for (char c : Trim(part.substr(eq + 1))) val.push_back(Upper(c));
        if (key == "FREQ")
            freq = val;
        else if (key == "INTERVAL")
            interval = val;
        else if (key == "COUNT")
            count = val;
        else if (key == "UNTIL")
            until = val;
        else if (key == "BYDAY")
            byDay = val;
        else if (key == "BYMONTHDAY")
            byMonthDay = val;
        else if (key == "BYMONTH")
            byMonth = val;
        else if (key == "BYYEARDAY")
            byYearDay = val;
        else if (key != "WKST")
            return "";
    }
    if (!IsAllDigits(interval) || (!count.empty() && !IsAllDigits(count))) return "";
    auto list = [](const std::string& text) {
        std::string out;
        for (const std::string& item : SplitAny(text, ","))
            if (!Trim(item).empty()) out += " " + Trim(item);
        return out;
    };
    std::string rule;
    if (freq == "DAILY" && byDay.empty() && byMonthDay.empty() && byMonth.empty()) {
        rule = "D" + interval;
    } else if (freq == "WEEKLY" && byMonthDay.empty() && byMonth.empty()) {
        rule = "W" + interval;
        for (const std::string& day : SplitAny(byDay, ",")) {
            const std::string d = Trim(day);
            if (d.size() != 2) return "";
            rule += " " + d;
        }
    } else if (freq == "MONTHLY" && !byDay.empty() && byMonthDay.empty() && byMonth.empty()) {
        rule = "MP" + interval;
        for (const std::string& day : SplitAny(byDay, ",")) {
            std::string d = Trim(day);
            const bool fromEnd = !d.empty() && d[0] == '-';
            if (!d.empty() && (d[0] == '-' || d[0] == '+')) d.erase(0, 1);
            if (d.size() != 3 || !IsDigit(d[0])) return "";
            rule += std::string(" ") + d[0] + (fromEnd ? "- " : "+ ") + d.substr(1);
        }
    } else if (freq == "MONTHLY" && byDay.empty() && byMonth.empty()) {
        rule = "MD" + interval + list(byMonthDay);
    } else if (freq == "YEARLY" && byDay.empty() && byMonthDay.empty() && !byYearDay.empty()) {
        rule = "YD" + interval + list(byYearDay);
    } else if (freq == "YEARLY" && byDay.empty() && byMonthDay.empty()) {
        rule = "YM" + interval + list(byMonth);
    } else {
        return "";
    }
    if (!count.empty()) {
        rule += " #" + count;
    } else if (!until.empty()) {
        std::string why;
        bool moved = false;
        const std::string end = StrictDate(until, &why, &moved);
        if (end.empty()) return "";
        rule += " " + end;
    } else {
        rule += " #0";  // for ever: a vCalendar rule without either ends after two
    }
    return rule;
}

}  // namespace

ValueRepair RepairRule(Property* p) {
    ValueRepair r;
    const std::string value = Trim(p->value);
    if (value.empty()) {
        r.drop = true;
        r.why = "empty " + p->upperName + " left out";
        return r;
    }
    std::string upper;
    for (char c : value) upper.push_back(Upper(c));
    if (upper.find("FREQ=") != std::string::npos) {
        const std::string rule = FromICalendarRule(value);
        if (!rule.empty()) {
            r.changed = true;
            r.why = p->upperName + " \"" + value + "\" (iCalendar form) read as \"" + rule + "\"";
            p->value = rule;
        }
        return r;
    }
    std::vector<std::string> tokens;
    // Commas between list words ("W1 MO,WE") are blanks in the grammar.
    for (const std::string& t : SplitAny(value, " \t,"))
        if (!t.empty()) tokens.push_back(t);
    std::string frequency;
    for (char c : tokens[0]) {
        if (IsDigit(c)) break;
        frequency.push_back(Upper(c));
    }
    const bool dayNumbers = frequency == "MD" || frequency == "YM" || frequency == "YD";
    std::string why;
    std::string repaired;
    for (size_t i = 0; i < tokens.size(); ++i) {
        std::string t = tokens[i];
        // "13+" counts from the start, which is what a bare 13 means.
        if (i > 0 && dayNumbers && t.size() > 1 && t.back() == '+' &&
            IsAllDigits(t.substr(0, t.size() - 1))) {
            t.pop_back();
            why = "day number with \"+\" read as the plain number";
        }
        const bool last = i + 1 == tokens.size();
        if (i > 0 && last && t.size() > 1 && (t[0] == 'T' || t[0] == 't') &&
            IsAllDigits(t.substr(1, 6))) {
            why = "end \"" + t + "\" names no date: the rule is read without an end";
            continue;
        }
        if (i > 0 && last && t.size() >= 8 && IsAllDigits(t.substr(0, 8))) {
            std::string dateWhy;
            bool moved = false;
            const std::string end = StrictDate(t, &dateWhy, &moved);
            if (!end.empty() && end != t) {
                t = end;
                why = "end date: " + dateWhy;
            }
            if (moved) r.keptAside = Trim(p->value);
        }
        repaired += (repaired.empty() ? "" : " ") + t;
    }
    if (repaired != p->value) {
        r.changed = true;
        r.why = p->upperName + (why.empty() ? " written in the strict form" : ": " + why);
        p->value = repaired;
    }
    return r;
}

namespace {

ValueRepair RepairWord(Property* p, Check check, const char* what) {
    ValueRepair r;
    std::string word;
    for (char c : Trim(p->value)) word.push_back(c == '_' || c == '-' ? ' ' : Upper(c));
    // "X-" words are their own entry in the tables and keep their dash.
    if (Trim(p->value).size() >= 2 && Upper(Trim(p->value)[0]) == 'X' && Trim(p->value)[1] == '-')
        return r;
    if (word != p->value && Accepted(check, p->upperName, word)) {
        r.changed = true;
        r.why = std::string(what) + " \"" + p->value + "\" read as \"" + word + "\"";
        p->value = word;
    }
    return r;
}

}  // namespace

ValueRepair RepairStatus(Property* p) { return RepairWord(p, vCal_VerifyStatus, "STATUS"); }

ValueRepair RepairClass(Property* p) { return RepairWord(p, vCal_VerifyClass, "CLASS"); }

ValueRepair RepairTimeZone(Property* p) {
    ValueRepair r;
    const std::string value = Trim(p->value);
    if (Accepted(vCal_VerifyTimeZone, "TZ", p->value)) return r;
    std::string sign;
    std::string digits = value;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        sign = digits.substr(0, 1);
        digits = digits.substr(1);
    }
    std::string upper;
    for (char c : value) upper.push_back(Upper(c));
    std::string repaired;
    if (upper == "Z" || upper == "UTC" || upper == "GMT") {
        repaired = "+00:00";
    } else if (IsAllDigits(digits) && digits.size() == 4) {
        repaired = (sign.empty() ? "+" : sign) + digits.substr(0, 2) + ":" + digits.substr(2);
    } else if (IsAllDigits(digits) && digits.size() == 1) {
        repaired = (sign.empty() ? "+" : sign) + "0" + digits;
    } else if (value != p->value) {
        repaired = value;
    }
    if (!repaired.empty() && Accepted(vCal_VerifyTimeZone, "TZ", repaired)) {
        r.changed = true;
        r.why = "TZ \"" + p->value + "\" read as \"" + repaired + "\"";
        p->value = repaired;
    }
    return r;
}

ValueRepair RepairCategories(Property* p, std::vector<std::string>* others) {
    ValueRepair r;
    std::string known;
    // The words kept aside go on a line without parameters, which the
    // viewer shows as it stands: they are taken decoded (quoted-printable
    // and character set to UTF-8). The table's words are plain ASCII, the
    // same either way, and stay on the line that says how it is encoded.
    std::string value = p->value;
    std::string decoded;
    if (!p->params.empty() && vcal_ical::DecodedText(JoinProperty(*p).c_str(), &decoded))
        value = decoded;
    for (const std::string& part : SplitAny(value, ";,")) {
        const std::string word = Trim(part);
        if (word.empty()) continue;
        if (Accepted(vCal_VerifyCategories, "CATEGORIES", word))
            known += (known.empty() ? "" : ";") + word;
        else
            others->push_back(word);
    }
    if (known != p->value) {
        r.changed = true;
        r.why = others->empty() ? "CATEGORIES written in the strict form"
                                : "category words outside the category table kept in " +
                                      std::string(VCAL_REPAIR_CATEGORIES);
        p->value = known;
    }
    r.drop = known.empty();
    return r;
}

}  // namespace vcal_repair
