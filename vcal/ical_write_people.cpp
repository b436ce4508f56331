// Alarms and attendees of the iCalendar writer.
//
// A vCalendar alarm rings at a date-time and may snooze repeatedly; the
// VALARM rings relative to the item's start when the item has one (so
// that it rings before every occurrence of a recurring item, as the
// alarm's place in the item suggests), else at the same instant.
#include "vcal/chars.h"
#include "vcal/ical_write_internal.h"

namespace vcal_ical {
namespace {

using vcal_chars::Trim;

// Writes an item's alarm lines as VALARM blocks and its attendee lines as ATTENDEE or ORGANIZER.
// WriteAlarm cuts the decoded value into the slots numbered by AlarmField; Fields relies on kNote
// being the last of them. WriteAttendee separates name and address, then translates role,
// expectation and status through small word tables. Both append to a string that WriteItem owns
// and report unusable parts through ItemNote. The choice between ORGANIZER and ATTENDEE depends on
// state->organizerWritten, which WriteItem clears for each item.
enum AlarmField { kRunTime, kSnooze, kRepeat, kContent, kNote };

// Always returns at least five fields, so callers can index by AlarmField without checking the
// size. A value holding only a run time gives four empty fields after it.
std::vector<std::string> Fields(const std::string& value) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : value) {
        // Cutting stops after four separators, so the last field keeps any further ";": in
        // "a;b;c;d;e;f" the note is "e;f".
        if (c == ';' && fields.size() < kNote) {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(field);
    while (fields.size() <= kNote) fields.emplace_back();
    return fields;
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// An ISO 8601 duration as iCalendar writes it: P, then number-letter
// pairs of W D, and after T of H M S.
bool IsDuration(const std::string& text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= text.size() || text[i] != 'P') return false;
    ++i;
    // Decides which units are allowed: M means minutes and is valid only after T, so "PT5M" passes
    // and "P1M" does not. A second T fails as well, since it is then read as a missing number.
    bool time = false;
    bool any = false;
    while (i < text.size()) {
        if (text[i] == 'T' && !time) {
            time = true;
            ++i;
            continue;
        }
        size_t digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
        // Refuses a unit without a number and a number without a unit, as in "PT5".
        if (digits == 0 || i >= text.size()) return false;
        const char unit = text[i++];
        const bool ok =
            time ? (unit == 'H' || unit == 'M' || unit == 'S') : (unit == 'W' || unit == 'D');
        if (!ok) return false;
        any = true;
    }
    // "P" and "PT" get through the loop without a single pair and are refused here.
    return any;
}

// Six digits at most, so std::stoi on an accepted text can neither throw nor overflow.
bool IsCount(const std::string& text) {
    if (text.empty() || text.size() > 6) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

void AppendTextLine(std::string* lines, const char* name, const std::string& text) {
    std::string line = name;
    line += ':';
    AppendEscaped(&line, text);
    AppendFolded(lines, line);
}

// "Name <addr>" and the like: the address and the name apart.
void SplitAddress(const std::string& value, std::string* name, std::string* address) {
    // Both results are cleared first. A value without brackets or "@" then leaves the address
    // empty, which CalAddress turns into its marker.
    name->clear();
    address->clear();
    const size_t open = value.find('<');
    // Searched from the "<" onwards, so a stray ">" earlier in the name is not taken for the
    // closing bracket.
    const size_t close = value.find('>', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos) {
        *address = Trim(value.substr(open + 1, close - open - 1));
        *name = Trim(value.substr(0, open));
        // The size check keeps a name that is a single quote mark from counting as a pair, which
        // would make size() - 2 wrap around.
        if (name->size() >= 2 && name->front() == '"' && name->back() == '"')
            *name = name->substr(1, name->size() - 2);
    } else if (value.find('@') != std::string::npos) {
        // "Name address" without brackets, as some phones write it: the
        // word with the "@" is the address, the words around it the name.
        const size_t at = value.find('@');
        // In "Front Desk x@y" the last blank before the "@" is at index 10, so the address begins
        // at 11 and the name is "Front Desk". Without a blank the address begins at 0.
        size_t begin = value.find_last_of(" \t", at);
        begin = begin == std::string::npos ? 0 : begin + 1;
        size_t end = value.find_first_of(" \t", at);
        if (end == std::string::npos) end = value.size();
        *address = value.substr(begin, end - begin);
        *name = Trim(value.substr(0, begin) + " " + value.substr(end));
        if (name->size() >= 2 && (name->front() == '"' || name->front() == '\'') &&
            name->back() == name->front())
            *name = Trim(name->substr(1, name->size() - 2));
    } else {
        *name = Trim(value);
    }
    // Removed in any letter case because CalAddress adds its own "mailto:".
    if (Upper(address->substr(0, 7)) == "MAILTO:") *address = address->substr(7);
}

// The address as a calendar user address: mailto: when there is one, else
// the marker other applications use for a person without one.
std::string CalAddress(const std::string& address) {
    if (address.empty()) return "invalid:nomail";
    std::string uri = "mailto:";
    for (char c : address)
        if (c > ' ' && c != '<' && c != '>' && c != '"') uri += c;
    return uri;
}

struct Mapped {
    const char* from;
    const char* to;
};

// Words for PARTSTAT. COMPLETED is valid only for to-dos, and WriteAttendee replaces it for
// events.
constexpr Mapped kPartStat[] = {{"ACCEPTED", "ACCEPTED"},         {"NEEDS ACTION", "NEEDS-ACTION"},
                                {"NEEDS-ACTION", "NEEDS-ACTION"}, {"NEEDS_ACTION", "NEEDS-ACTION"},
                                {"SENT", "NEEDS-ACTION"},         {"TENTATIVE", "TENTATIVE"},
                                {"CONFIRMED", "ACCEPTED"},        {"DECLINED", "DECLINED"},
                                {"COMPLETED", "COMPLETED"},       {"DELEGATED", "DELEGATED"}};

constexpr Mapped kExpect[] = {{"FYI", "NON-PARTICIPANT"},
                              {"REQUIRE", "REQ-PARTICIPANT"},
                              {"REQUEST", "OPT-PARTICIPANT"},
                              {"IMMEDIATE", "REQ-PARTICIPANT"}};

// An exact comparison, so the word has to be in upper case; null means that there is no entry.
const char* Lookup(const Mapped* table, size_t count, const std::string& word) {
    for (size_t i = 0; i < count; ++i)
        if (word == table[i].from) return table[i].to;
    return nullptr;
}

}  // namespace

void WriteAlarm(const Item& item, const LineParts& parts, const char* raw, WriteState* state,
                std::string* lines) {
    std::string value;
    DecodedText(raw, &value);
    const std::vector<std::string> fields = Fields(value);
    DateTime at;
    // Without a time there is nothing to trigger on, so the alarm is dropped before any of its
    // block is built.
    if (!ParseDateTime(Trim(fields[kRunTime]), &at)) {
        ItemNote(item, state, parts.name + " without a usable run time is left out");
        return;
    }
    // DALARM and PALARM both keep this default.
    std::string action = "DISPLAY";
    if (parts.name == "AALARM") action = "AUDIO";
    if (parts.name == "MALARM") action = "EMAIL";
    std::string block;
    AppendFolded(&block, "BEGIN:VALARM");
    AppendFolded(&block, "ACTION:" + action);
    if (item.hasStart) {
        // Negative when the alarm rings before the start: 09:45 for a start at 10:00 gives -900
        // seconds, written "-PT15M". Both times go through UTC first, so they may be written in
        // different forms.
        const int64_t offset = UtcSeconds(at, item.zone) - UtcSeconds(item.start, item.zone);
        AppendFolded(&block, "TRIGGER:" + FormatDuration(offset));
    } else {
        // iCalendar requires an absolute trigger to be in UTC.
        const DateTime utc = FromSeconds(UtcSeconds(at, item.zone), true);
        AppendFolded(&block, "TRIGGER;VALUE=DATE-TIME:" + FormatDateTime(utc));
    }
    const std::string snooze = Upper(Trim(fields[kSnooze]));
    const std::string repeat = Trim(fields[kRepeat]);
    // DURATION and REPEAT are valid in a VALARM only together, so both are written or neither.
    // "PT5M" with "2" gives both. "PT5M" with "0" gives a note, while an empty snooze with "0" or
    // nothing asks for no repetition and is passed over silently. IsCount is tested before
    // std::stoi so that the conversion cannot fail.
    if (IsDuration(snooze) && IsCount(repeat) && std::stoi(repeat) > 0) {
        AppendFolded(&block, "DURATION:" + snooze);
        AppendFolded(&block, "REPEAT:" + std::to_string(std::stoi(repeat)));
    } else if (!snooze.empty() || (!repeat.empty() && repeat != "0")) {
        ItemNote(item, state,
                 parts.name + " snooze \"" + snooze + "\" and repeat \"" + repeat +
                     "\" are not a usable pair; the alarm rings once");
    }
    const std::string content = Trim(fields[kContent]);
    // DISPLAY and EMAIL alarms must have a DESCRIPTION, and EMAIL a SUMMARY too, so there has to
    // be some text even for an item without a summary.
    const std::string title = item.summary.empty() ? std::string("Reminder") : item.summary;
    if (action == "AUDIO") {
        if (!content.empty()) {
            std::string attach = "ATTACH";
            if (const std::string* type = FindParam(parts, "TYPE"))
                attach += ";X-VCAL-TYPE=" + ParamValue(*type);
            std::string uri;
            for (char c : content)
                if (static_cast<unsigned char>(c) >= 0x20) uri += c;
            AppendFolded(&block, attach + ":" + uri);
        }
    } else if (action == "EMAIL") {
        std::string name, address;
        SplitAddress(content, &name, &address);
        AppendTextLine(&block, "SUMMARY", title);
        // In a mail alarm the content slot holds the recipient, so the message text comes from the
        // note slot.
        AppendTextLine(&block, "DESCRIPTION", fields[kNote].empty() ? title : fields[kNote]);
        std::string attendee = "ATTENDEE";
        if (!name.empty()) attendee += ";CN=" + ParamValue(name);
        AppendFolded(&block, attendee + ":" + CalAddress(address));
    } else {
        if (parts.name == "PALARM")
            ItemNote(item, state,
                     "PALARM (run a procedure) is written as a display alarm "
                     "that names the procedure");
        AppendTextLine(&block, "DESCRIPTION", content.empty() ? title : content);
    }
    // The block is appended to the caller's text only once it is complete.
    AppendFolded(&block, "END:VALARM");
    *lines += block;
}

void WriteAttendee(const Item& item, const LineParts& parts, const char* raw, WriteState* state,
                   std::string* lines) {
    std::string value;
    DecodedText(raw, &value);
    std::string name, address;
    SplitAddress(value, &name, &address);
    const std::string* role = FindParam(parts, "ROLE");
    const std::string roleWord = role != nullptr ? Upper(*role) : std::string();
    std::string params;
    if (!name.empty()) params += ";CN=" + ParamValue(name);
    // Only the first organizer takes this way, and without ROLE, PARTSTAT or RSVP. A second one in
    // the same item goes on below and becomes an ATTENDEE with the role CHAIR.
    if (roleWord == "ORGANIZER" && !state->organizerWritten) {
        state->organizerWritten = true;
        AppendFolded(lines, "ORGANIZER" + params + ":" + CalAddress(address));
        return;
    }
    // The role used when neither ROLE nor EXPECT gives another. EXPECT is looked at only for
    // people who are not owner or organizer.
    std::string iRole = "REQ-PARTICIPANT";
    if (roleWord == "OWNER" || roleWord == "ORGANIZER") {
        iRole = "CHAIR";
    } else if (const std::string* expect = FindParam(parts, "EXPECT")) {
        const char* mapped = Lookup(kExpect, sizeof kExpect / sizeof kExpect[0], Upper(*expect));
        if (mapped != nullptr)
            iRole = mapped;
        else
            ItemNote(item, state, "ATTENDEE EXPECT=" + *expect + " is not known; left out");
    }
    // A non-empty roleWord implies that role is not null, so it can be dereferenced in the note.
    // DELEGATE is accepted silently and keeps the role chosen above.
    if (!roleWord.empty() && roleWord != "ATTENDEE" && roleWord != "OWNER" &&
        roleWord != "ORGANIZER" && roleWord != "DELEGATE")
        ItemNote(item, state, "ATTENDEE ROLE=" + *role + " is not known; left out");
    params += ";ROLE=" + iRole;
    if (const std::string* status = FindParam(parts, "STATUS")) {
        std::string word = Upper(Trim(*status));
        const char* mapped = Lookup(kPartStat, sizeof kPartStat / sizeof kPartStat[0], word);
        // An event has no COMPLETED participation in iCalendar; ACCEPTED is the nearest valid
        // word.
        if (mapped != nullptr && std::string(mapped) == "COMPLETED" && !item.todo)
            mapped = "ACCEPTED";
        if (mapped != nullptr)
            params += std::string(";PARTSTAT=") + mapped;
        else
            ItemNote(item, state, "ATTENDEE STATUS=" + *status + " is not known; left out");
    }
    if (const std::string* rsvp = FindParam(parts, "RSVP")) {
        const std::string word = Upper(Trim(*rsvp));
        if (word == "YES" || word == "TRUE")
            params += ";RSVP=TRUE";
        else if (word == "NO" || word == "FALSE")
            params += ";RSVP=FALSE";
        else
            ItemNote(item, state, "ATTENDEE RSVP=" + *rsvp + " is not known; left out");
    }
    // Extension parameters are carried over unchanged in name; the size test leaves out a bare
    // "X-".
    for (const Param& p : parts.params)
        if (p.name.size() > 2 && p.name.compare(0, 2, "X-") == 0)
            params += ";" + p.name + "=" + ParamValue(p.value);
    AppendFolded(lines, "ATTENDEE" + params + ":" + CalAddress(address));
}

}  // namespace vcal_ical
