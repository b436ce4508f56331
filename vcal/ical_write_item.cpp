// One event or to-do of the iCalendar writer: identity, times, texts and
// the other properties, in the order iCalendar readers expect them.
#include <cstdio>
#include <cctype>
#include <cstring>

#include "vcal/chars.h"
#include "vcal/ical_write_internal.h"
#include "vcal/vcal_repair.h"

namespace vcal_ical {
namespace {

using vcal_chars::Trim;

// Turns one vCalendar event or to-do into a VEVENT or VTODO block appended straight to the
// document text. WriteItem first reads the start, end and due times, lets PrepareRecurrence settle
// the start, and decides whether the item covers whole days. It then writes identity and times,
// and walks the property list once for the rest. Texts, categories and alarms are only collected
// during that walk and written after it, so that repeated lines merge and alarm blocks come last.
// The alarm, attendee and recurrence writers share the same Item and WriteState, and ItemNote
// labels the messages about values that do not fit.
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
// iCalendar limits PRIORITY to 0 through 9, where 1 is the highest, 9 the lowest and 0 means
// undefined.
constexpr int kMaxPriority = 9;
// Counted in bytes, not characters, so a cut at this size can fall inside a UTF-8 sequence;
// ItemNote trims for that.
constexpr size_t kLabelTextSize = 40;
constexpr int64_t kSecondsPerDay = 86400;

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 text pass through
// unchanged. The word tables depend on this, since they are compared exactly.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The text must already be decoded, because escaping is applied here. A null parts means that no
// LANGUAGE parameter is looked for. Name, parameter and value are joined before folding, so that
// the fold positions count the whole line.
void TextLine(std::string* lines, const std::string& name, const LineParts* parts,
              const std::string& text) {
    std::string line = name;
    if (parts != nullptr)
        if (const std::string* language = FindParam(*parts, "LANGUAGE"))
            line += ";LANGUAGE=" + ParamValue(*language);
    line += ':';
    AppendEscaped(&line, text);
    AppendFolded(lines, line);
}

// The two sizes add up to 21 characters and must agree with the "vcal-%016llx" format in
// DerivedUid; otherwise LooksDerived would miss UIDs made here and duplicates would go unnoticed.
constexpr size_t kDerivedPrefix = 5;   // "vcal-"
constexpr size_t kDerivedDigits = 16;  // the hash in hexadecimal

// Whether uid reads "vcal-" and sixteen hexadecimal digits, alone or with
// "-n": the form of a derived UID.
bool LooksDerived(const std::string& uid) {
    // Checking the length first keeps every index used below inside the string.
    if (uid.size() < kDerivedPrefix + kDerivedDigits ||
        uid.compare(0, kDerivedPrefix, "vcal-") != 0)
        return false;
    for (size_t i = kDerivedPrefix; i < kDerivedPrefix + kDerivedDigits; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(uid[i]))) return false;
    // With more than 21 characters only the "-" at index 21 is tested, not what follows it. Both
    // "vcal-0123456789abcdef" and "vcal-0123456789abcdef-2" are accepted, while a 22nd character
    // other than "-" is refused.
    return uid.size() == kDerivedPrefix + kDerivedDigits ||
           uid[kDerivedPrefix + kDerivedDigits] == '-';
}

// A UID from the item's lines: the same item gives the same UID every time.
std::string DerivedUid(const Item& item, WriteState* state) {
    // This is the 64-bit FNV-1a hash, run over the bytes of all the item's lines in list order.
    // Changing a byte or the order of the lines therefore normally changes the UID, and a
    // different hash or line selection would give known items new identities on the next
    // conversion.
    uint64_t hash = kFnvOffset;
    for (const PropertyNode* p = item.properties; p != nullptr; p = p->next) {
        if (p->line == nullptr) continue;
        for (const char* c = p->line; *c != '\0'; ++c) {
            // The cast matters: where char is signed, a byte from 0x80 up would be sign-extended
            // and flip the high bits, so the same item would get different UIDs on different
            // platforms.
            hash ^= static_cast<unsigned char>(*c);
            hash *= kFnvPrime;
        }
    }
    // The text needs 22 bytes: five for the prefix, sixteen digits and the terminating null.
    char text[48];
    std::snprintf(text, sizeof text, "vcal-%016llx", static_cast<unsigned long long>(hash));
    std::string uid = text;
    // Identical items hash alike, so the second one gets "-2" and the third "-3". This works only
    // because WriteItem puts each derived UID into state->uids before the next item is written.
    for (int n = 2; state->uids.count(uid) != 0; ++n)
        uid = std::string(text) + "-" + std::to_string(n);
    return uid;
}

// One row of a status table. The from word must be in upper case, since MapWord compares exactly
// and its callers pass upper-cased words.
struct Word {
    const char* from;
    const char* to;
};

// vCalendar status words by item kind; null: no iCalendar status says it.
constexpr Word kEventStatus[] = {
    {"TENTATIVE", "TENTATIVE"},    {"CONFIRMED", "CONFIRMED"},    {"ACCEPTED", "CONFIRMED"},
    {"DECLINED", "CANCELLED"},     {"CANCELLED", "CANCELLED"},    {"NEEDS ACTION", "TENTATIVE"},
    {"NEEDS-ACTION", "TENTATIVE"}, {"NEEDS_ACTION", "TENTATIVE"}, {"SENT", "TENTATIVE"}};
// COMPLETED and IN-PROCESS appear only in this table. On an event they find no match and are kept
// as X-VCAL-STATUS instead.
constexpr Word kTodoStatus[] = {{"NEEDS ACTION", "NEEDS-ACTION"}, {"NEEDS-ACTION", "NEEDS-ACTION"},
                                {"NEEDS_ACTION", "NEEDS-ACTION"}, {"SENT", "NEEDS-ACTION"},
                                {"TENTATIVE", "NEEDS-ACTION"},    {"ACCEPTED", "IN-PROCESS"},
                                {"CONFIRMED", "IN-PROCESS"},      {"IN-PROCESS", "IN-PROCESS"},
                                {"COMPLETED", "COMPLETED"},       {"DECLINED", "CANCELLED"},
                                {"CANCELLED", "CANCELLED"}};

// Returns a pointer into the constant table, so the caller has nothing to free; null means that
// the word has no entry.
const char* MapWord(const Word* table, size_t count, const std::string& word) {
    for (size_t i = 0; i < count; ++i)
        if (word == table[i].from) return table[i].to;
    return nullptr;
}

// A UTC value is refused even at 00:00, because its local hour depends on the zone. Date-only
// values are refused too, so callers that accept them test dateOnly separately.
bool IsMidnight(const DateTime& v) {
    return !v.utc && !v.dateOnly && v.hour == 0 && v.minute == 0 && v.second == 0;
}

// The last line of an id (the engine reads the last one as well).
const char* LastLine(const PropertyNode* first, uint16_t id) {
    const char* line = nullptr;
    for (const PropertyNode* p = first; p != nullptr; p = p->next)
        if (p->id == id && p->line != nullptr) line = p->line;
    return line;
}

// Returns false alike for a null line, a line without ":" and a value that cannot be parsed, which
// lets callers pass the result of LastLine directly.
bool LineTime(const char* line, DateTime* value) {
    // Date-time lines carry no quoted parameter, so the value begins after
    // the first ":".
    const char* colon = line != nullptr ? std::strchr(line, ':') : nullptr;
    if (colon == nullptr) return false;
    return ParseDateTime(std::string_view(colon + 1, std::strcspn(colon + 1, "\r\n")), value);
}

// Whether the item has recurrence lines, which need its DTSTART.
bool Recurs(const Item& item) {
    // These two fields are filled by PrepareRecurrence, so the answer is complete only after that
    // call. RDATE and EXDATE are looked up in the property list instead.
    if (item.ruleLine != nullptr || item.exruleLine != nullptr) return true;
    for (const PropertyNode* p = item.properties; p != nullptr; p = p->next)
        if (p->line != nullptr && (p->id == VCAL_PROP_RDATE || p->id == VCAL_PROP_EXDATE))
            return true;
    return false;
}

// For the properties that iCalendar requires in UTC: DTSTAMP, CREATED, LAST-MODIFIED and
// COMPLETED.
std::string UtcText(const DateTime& value, const Zone* zone) {
    return FormatDateTime(FromSeconds(UtcSeconds(value, zone), true));
}

void AppendAttach(const Item& item, const LineParts& parts, const char* raw, WriteState* state,
                  std::string* lines) {
    std::string line = "ATTACH";
    if (const std::string* type = FindParam(parts, "TYPE")) {
        // FMTTYPE takes a media type such as "image/jpeg", recognised here by its slash. A bare
        // word such as "JPEG" would be invalid there and is kept under an X- parameter.
        if (type->find('/') != std::string::npos)
            line += ";FMTTYPE=" + ParamValue(*type);
        else
            line += ";X-VCAL-TYPE=" + ParamValue(*type);
    }
    const std::string* encoding = FindParam(parts, "ENCODING");
    const std::string* valueKind = FindParam(parts, "VALUE");
    const std::string kind = valueKind != nullptr ? Upper(*valueKind) : std::string();
    // Base64 data is copied from the raw value without decoding it. Blanks and tabs are taken out
    // because they are not part of the data, and AppendFolded then folds the line anew.
    if (encoding != nullptr && Upper(*encoding) == "BASE64") {
        std::string data;
        for (char c : parts.value)
            if (c != ' ' && c != '\t') data += c;
        AppendFolded(lines, line + ";ENCODING=BASE64;VALUE=BINARY:" + data);
        return;
    }
    std::string value;
    DecodedText(raw, &value);
    value = Trim(value);
    // The prefix is added only when it is not there in any letter case: "part1" becomes
    // "cid:part1", while "CID:part1" stays as it is. Taking substr from position 0 also works on
    // values shorter than four characters.
    if (kind == "CID" || kind == "CONTENT-ID") {
        if (Upper(value.substr(0, 4)) != "CID:") value = "cid:" + value;
    } else if (kind == "INLINE") {
        ItemNote(item, state, "ATTACH with inline text is written as a link to that text");
    }
    std::string uri;
    // A URI is written without text escaping, so a line feed left in it would break the content
    // line in two. Control bytes are dropped for that reason; the unsigned cast keeps UTF-8 bytes
    // from being taken for them.
    for (char c : value)
        if (static_cast<unsigned char>(c) >= 0x20) uri += c;
    AppendFolded(lines, line + ":" + uri);
}

// The words of a CATEGORIES or RESOURCES value: separated by ";", or by
// "," in a value that holds no ";" (as several writers put them).
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    for (const std::string& w : SplitList(text, ';', false))
        if (!w.empty()) words.push_back(w);
    // The comma counts as a separator only when a single non-empty word was found: "a,b" gives "a"
    // and "b", but "a;b,c" gives "a" and "b,c".
    if (words.size() == 1 && words[0].find(',') != std::string::npos)
        return SplitList(words[0], ',', false);
    return words;
}

}  // namespace

// Reads the item's kind, number and summary, so these must be set before the first note is made.
void ItemNote(const Item& item, WriteState* state, const std::string& text) {
    // The label is made only for an item that has a note.
    std::string label = (item.todo ? "to-do " : "event ") + std::to_string(item.number);
    if (!item.summary.empty()) {
        std::string cut = item.summary.substr(0, kLabelTextSize);
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80)
            cut.pop_back();  // never end inside a UTF-8 sequence
        if (!cut.empty() && static_cast<unsigned char>(cut.back()) >= 0xC0) cut.pop_back();
        // A note is one line of text, so line breaks inside a summary become spaces.
        for (char& c : cut)
            if (c == '\n' || c == '\r') c = ' ';
        label += " \"" + cut + (cut.size() < item.summary.size() ? "...\"" : "\"");
    }
    state->out->AddNote(0, label + ": " + text);
}

// Writes one item into *body.
void WriteItem(const PropertyNode* properties, bool todo, const Zone* zone, WriteState* state,
               std::string* body) {
    Item item;
    item.todo = todo;
    item.properties = properties;
    item.zone = zone;
    // Events and to-dos share this counter. It is raised before use, so the first item is number
    // 1.
    ++state->itemNumber;
    // iCalendar allows one ORGANIZER in an item. WriteAttendee sets the flag, and without this
    // reset only the first item of the document could have one.
    state->organizerWritten = false;
    if (const char* summaryLine = LastLine(properties, VCAL_PROP_SUMMARY))
        DecodedText(summaryLine, &item.summary);
    item.number = state->itemNumber;

    item.startLine = LastLine(properties, VCAL_PROP_DTSTART);
    // A missing and an unreadable DTSTART both leave hasStart false, but only the unreadable one
    // is worth a note.
    item.hasStart = LineTime(item.startLine, &item.start);
    if (item.startLine != nullptr && !item.hasStart)
        ItemNote(item, state, "DTSTART cannot be read; left out");
    DateTime end, due;
    // Both times are read for either kind of item, since a to-do's DTEND can stand in for a
    // missing DUE.
    bool hasEnd = LineTime(LastLine(properties, VCAL_PROP_DTEND), &end);
    bool hasDue = LineTime(LastLine(properties, VCAL_PROP_DUE), &due);
    // Must run before the whole-day test and before any time is written, because it may move
    // item.start and set shiftDays.
    PrepareRecurrence(&item, state);
    if (item.shiftDays != 0) {
        // The item moves whole, so its end keeps its distance.
        auto moved = [&](const DateTime& v) {
            // The shift is added to the wall-clock value rather than to UTC, so the hour stays the
            // same across a change to summer time. With shiftDays 2, an end on the 3rd at 10:00
            // becomes the 5th at 10:00.
            DateTime m = FromSeconds(SecondsOf(v) + item.shiftDays * kSecondsPerDay, v.utc);
            // The conversion through seconds carries only the utc flag, so the date-only mark has
            // to be copied by hand.
            m.dateOnly = v.dateOnly;
            return m;
        };
        if (hasEnd) end = moved(end);
        if (hasDue) due = moved(due);
    }
    bool allDayMark = false;
    for (const PropertyNode* p = properties; p != nullptr; p = p->next)
        if (p->line != nullptr && p->id == VCAL_PROP_X &&
            std::strncmp(p->line, VCAL_REPAIR_ALLDAY_LINE, std::strlen(VCAL_REPAIR_ALLDAY_LINE)) ==
                0)
            allDayMark = true;
    // A whole-day item: marked so by the repair pass, or from a local
    // midnight to a later local midnight.
    const DateTime* finish = todo     ? (hasDue   ? &due
                                         : hasEnd ? &end
                                                  : nullptr)
                             : hasEnd ? &end
                                      : nullptr;
    // From 1 May 00:00 to 2 May 00:00 is a whole-day item; from 1 May 00:00 to 1 May 00:00 is one
    // only with the mark. The mark alone is not enough for a start at another hour. The result is
    // passed to TimeLine for the start, end and due lines alike, so that they agree on being dates
    // or date-times.
    if (item.hasStart && (item.start.dateOnly || IsMidnight(item.start)) &&
        (allDayMark || item.start.dateOnly ||
         (finish != nullptr && (IsMidnight(*finish) || finish->dateOnly) &&
          SecondsOf(*finish) > SecondsOf(item.start))))
        item.allDay = true;

    std::string& lines = *body;  // written straight into the document
    AppendFolded(&lines, todo ? "BEGIN:VTODO" : "BEGIN:VEVENT");
    // Identity.
    std::string uid;
    if (const char* uidLine = LastLine(properties, VCAL_PROP_UID)) DecodedText(uidLine, &uid);
    uid = Trim(uid);
    // Covers an item without a UID line as well as one whose UID is blank.
    if (uid.empty()) uid = DerivedUid(item, state);
    // A UID read from the input is recorded too when it has the derived form, so that a later
    // derived one cannot repeat it.
    if (LooksDerived(uid)) state->uids.insert(uid);
    TextLine(&lines, "UID", nullptr, uid);
    DateTime modified, created;
    const bool hasModified = LineTime(LastLine(properties, VCAL_PROP_LAST_MODIFIED), &modified);
    const bool hasCreated = LineTime(LastLine(properties, VCAL_PROP_DCREATED), &created);
    // DTSTAMP is mandatory in iCalendar. The item's own times come first, which makes repeated
    // conversions give the same text; the document's stamp is the last resort.
    std::string stamp = hasModified  ? UtcText(modified, zone)
                        : hasCreated ? UtcText(created, zone)
                                     : FormatDateTime(FromSeconds(state->stamp, true));
    AppendFolded(&lines, "DTSTAMP:" + stamp);
    if (hasCreated) AppendFolded(&lines, "CREATED:" + UtcText(created, zone));
    if (hasModified) AppendFolded(&lines, "LAST-MODIFIED:" + UtcText(modified, zone));

    // Times.
    auto later = [&](const DateTime& v) {
        // Compared in UTC, so a local start and an end written in UTC are put in the right order.
        // Without a start there is nothing to violate, and any time counts as later.
        return !item.hasStart || UtcSeconds(v, zone) > UtcSeconds(item.start, zone);
    };
    if (todo && item.hasStart && hasDue && !later(due) &&
        UtcSeconds(due, zone) == UtcSeconds(item.start, zone) && !Recurs(item)) {
        // Phones write a to-do's one moment as both its start and its due
        // time. iCalendar wants DUE after DTSTART, and the due time is the
        // one calendar applications show for a to-do, so it is kept.
        ItemNote(item, state,
                 "DTSTART " + FormatDateTime(item.start) +
                     " equals DUE; the to-do is written with its DUE alone");
        // Clearing the flag has effects further down: later() now accepts the DUE, no DTSTART is
        // written, and WriteAlarm gives its triggers as absolute times instead of offsets from the
        // start.
        item.hasStart = false;
    }
    if (item.hasStart) AppendFolded(&lines, TimeLine("DTSTART", item.start, item, item.allDay));
    if (!todo && hasEnd) {
        // iCalendar wants DTEND strictly after DTSTART, so an event from 10:00 to 10:00 also takes
        // the note branch.
        if (later(end))
            AppendFolded(&lines, TimeLine("DTEND", end, item, item.allDay));
        else
            ItemNote(item, state,
                     "DTEND " + FormatDateTime(end) +
                         " is not after DTSTART; the event is written without an end");
    }
    if (todo) {
        // A VTODO has no DTEND property, so the end serves as DUE, and only when no DUE could be
        // read.
        const DateTime* dueTime = hasDue ? &due : hasEnd ? &end : nullptr;
        if (!hasDue && hasEnd) ItemNote(item, state, "DTEND of a to-do is written as its DUE");
        if (hasDue && hasEnd) ItemNote(item, state, "DTEND of a to-do with a DUE is left out");
        if (dueTime != nullptr) {
            if (later(*dueTime) || !item.hasStart)
                AppendFolded(&lines, TimeLine("DUE", *dueTime, item, item.allDay));
            else
                ItemNote(item, state,
                         "DUE " + FormatDateTime(*dueTime) + " is not after DTSTART; left out");
        }
    }

    // Collected over all CATEGORIES lines and the repair pass's own category lines, then written
    // as one line after the loop.
    std::vector<std::string> categories;
    // The text properties, each once: repeated lines are joined by line
    // feeds (iCalendar allows one of each), with the first line's LANGUAGE.
    struct Text {
        const char* name;
        std::string joined;
        std::string language;
        bool seen = false;
    } texts[] = {{"DESCRIPTION", {}, {}}, {"LOCATION", {}, {}}, {"SUMMARY", {}, {}}};
    // Kept apart because iCalendar places an item's sub-blocks after its own properties, while
    // vCalendar alarms can stand anywhere among the lines.
    std::string alarms;
    LineParts parts;
    for (const PropertyNode* p = properties; p != nullptr; p = p->next) {
        if (p->line == nullptr) continue;
        switch (p->id) {
        case VCAL_PROP_DTSTART:
        case VCAL_PROP_DTEND:
        case VCAL_PROP_DUE:
        case VCAL_PROP_UID:
        case VCAL_PROP_DCREATED:
        case VCAL_PROP_LAST_MODIFIED:
        case VCAL_PROP_RRULE:
        case VCAL_PROP_EXRULE:
        case VCAL_PROP_RDATE:
        case VCAL_PROP_EXDATE: continue;  // written above or with the recurrence
        default: break;
        }
        if (!SplitContentLine(p->line, &parts)) continue;
        // Trimmed but not decoded. Cases that need the decoded text call DecodedText on the whole
        // line instead.
        const std::string value = Trim(parts.value);
        switch (p->id) {
        case VCAL_PROP_SUMMARY:
        case VCAL_PROP_DESCRIPTION:
        case VCAL_PROP_LOCATION:
        case VCAL_PROP_RELATED_TO: {
            std::string text;
            DecodedText(p->line, &text);
            // RELATED-TO may occur several times in iCalendar, so each line is written at once
            // rather than merged like the three texts below.
            if (p->id == VCAL_PROP_RELATED_TO) {
                TextLine(&lines, "RELATED-TO", nullptr, Trim(text));
                break;
            }
            if (text.empty()) break;  // an empty text says nothing
            for (Text& t : texts) {
                if (parts.name != t.name) continue;
                // Empty texts have already left the case, so the language is that of the first
                // line with content. Two lines "A" and "B" join to "A", a line feed and "B"; the
                // line feed is escaped only on output.
                if (!t.seen) {
                    if (const std::string* language = FindParam(parts, "LANGUAGE"))
                        t.language = *language;
                } else {
                    t.joined += '\n';
                }
                t.seen = true;
                t.joined += text;
            }
            break;
        }
        case VCAL_PROP_CATEGORIES:
        case VCAL_PROP_RESOURCES: {
            std::string text;
            DecodedText(p->line, &text);
            const std::vector<std::string> words = Words(text);
            if (p->id == VCAL_PROP_CATEGORIES) {
                categories.insert(categories.end(), words.begin(), words.end());
            } else if (!words.empty()) {
                std::string line = "RESOURCES:";
                for (size_t i = 0; i < words.size(); ++i) {
                    // Each word is escaped on its own and the separator added raw; escaping the
                    // joined list would turn the separators into text.
                    if (i != 0) line += ',';
                    AppendEscaped(&line, words[i]);
                }
                AppendFolded(&lines, line);
            }
            break;
        }
        case VCAL_PROP_CLASS: {
            const std::string word = Upper(value);
            if (word == "PUBLIC" || word == "PRIVATE" || word == "CONFIDENTIAL")
                AppendFolded(&lines, "CLASS:" + word);
            else
                ItemNote(item, state, "CLASS:" + value + " is not a class; left out");
            break;
        }
        case VCAL_PROP_PRIORITY: {
            const std::string word = Upper(value);
            // Stays at -1 when the value is neither a number nor a known word.
            int priority = -1;
            // At most five digits reach std::stoi, so it cannot overflow. "12" is written as 9
            // with a note, while "123456" is not taken as a number and is left out. The empty
            // check is needed because find_first_not_of also returns npos for an empty string.
            if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos &&
                word.size() < 6)
                priority = std::stoi(word);
            else if (word == "HIGH" || word == "URGENT")
                priority = 1;
            else if (word == "NORMAL" || word == "MEDIUM")
                priority = 5;
            else if (word == "LOW")
                priority = 9;
            if (priority > kMaxPriority) {
                ItemNote(item, state, "PRIORITY:" + value + " is above 9; written as 9");
                priority = kMaxPriority;
            }
            if (priority >= 0)
                AppendFolded(&lines, "PRIORITY:" + std::to_string(priority));
            else
                ItemNote(item, state, "PRIORITY:" + value + " is not a priority; left out");
            break;
        }
        case VCAL_PROP_STATUS: {
            const std::string word = Upper(value);
            const char* mapped =
                todo ? MapWord(kTodoStatus, sizeof kTodoStatus / sizeof kTodoStatus[0], word)
                     : MapWord(kEventStatus, sizeof kEventStatus / sizeof kEventStatus[0], word);
            if (mapped != nullptr) {
                AppendFolded(&lines, std::string("STATUS:") + mapped);
                // The way back gives NEEDS ACTION for NEEDS-ACTION; any
                // other change of word is kept beside the status.
                const bool needsAction =
                    word == "NEEDS ACTION" || word == "NEEDS-ACTION" || word == "NEEDS_ACTION";
                // On an event, NEEDS ACTION becomes TENTATIVE and ACCEPTED becomes CONFIRMED, so
                // the vCalendar word is kept beside each. On a to-do, NEEDS ACTION becomes
                // NEEDS-ACTION with no extra line.
                if (needsAction && std::strcmp(mapped, "NEEDS-ACTION") != 0)
                    AppendFolded(&lines, "X-VCAL-STATUS:NEEDS ACTION");
                else if (!needsAction && word != mapped)
                    AppendFolded(&lines, "X-VCAL-STATUS:" + word);
            } else {
                ItemNote(item, state,
                         "STATUS:" + value + " has no iCalendar " + (todo ? "to-do" : "event") +
                             " status; kept as X-VCAL-STATUS");
                AppendFolded(&lines, "X-VCAL-STATUS:" + word);
            }
            break;
        }
        case VCAL_PROP_TRANSP: {
            const std::string word = Upper(value);
            // "0" has to be tested before the digits check, which takes any other number, such as
            // "1" or "2", as transparent.
            if (word == "OPAQUE" || word == "0")
                AppendFolded(&lines, "TRANSP:OPAQUE");
            else if (word == "TRANSPARENT" ||
                     (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos))
                AppendFolded(&lines, "TRANSP:TRANSPARENT");
            else
                ItemNote(item, state, "TRANSP:" + value + " is not known; left out");
            break;
        }
        case VCAL_PROP_SEQUENCE: {
            // Nine digits at most, 999999999, fit an int. The round trip through a number drops
            // leading zeros, so "007" is written as 7.
            if (!value.empty() && value.size() < 10 &&
                value.find_first_not_of("0123456789") == std::string::npos)
                AppendFolded(&lines, "SEQUENCE:" + std::to_string(std::stoi(value)));
            else
                ItemNote(item, state, "SEQUENCE:" + value + " is not a count; left out");
            break;
        }
        case VCAL_PROP_URL: {
            std::string text;
            DecodedText(p->line, &text);
            // A URL is a URI value, not a text value, so it is written without text escaping.
            AppendFolded(&lines, "URL:" + Trim(text));
            break;
        }
        case VCAL_PROP_ATTACH: AppendAttach(item, parts, p->line, state, &lines); break;
        case VCAL_PROP_ATTENDEE: WriteAttendee(item, parts, p->line, state, &lines); break;
        case VCAL_PROP_AALARM:
        case VCAL_PROP_DALARM:
        case VCAL_PROP_PALARM:
        case VCAL_PROP_MALARM: WriteAlarm(item, parts, p->line, state, &alarms); break;
        case VCAL_PROP_COMPLETED: {
            DateTime v;
            if (!todo)
                ItemNote(item, state, "COMPLETED belongs to to-dos; left out of the event");
            else if (ParseDateTime(value, &v))
                AppendFolded(&lines, "COMPLETED:" + UtcText(v, zone));
            break;
        }
        case VCAL_PROP_RNUM:
            ItemNote(item, state, "RNUM:" + value + " is left out; the rule's dates are written");
            break;
        case VCAL_PROP_X: {
            // These lines have done their work already. The whole-day mark is reflected in the
            // times, and a kept rule is dropped here only under the states PrepareRecurrence left
            // in the item; in other cases it passes through as an ordinary X- property.
            if (parts.name == "X-VCAL-ALLDAY" ||
                (IsKeptRule(p->line, "X-VCAL-RRULE") && !item.keptRule) ||
                (IsKeptRule(p->line, "X-VCAL-EXRULE") && item.exruleLine != nullptr))
                break;
            if (parts.name == VCAL_REPAIR_CATEGORIES) {
                std::string text;
                DecodedText(p->line, &text);
                // Split at ";" only, without the comma fallback of Words, so a category that
                // contains a comma stays in one piece.
                for (const std::string& w : SplitList(text, ';', false)) categories.push_back(w);
                break;
            }
            std::string text;
            DecodedText(p->line, &text);
            if (text.empty()) break;  // iCalendar has no empty values
            std::string line = parts.name;
            for (const Param& param : parts.params) {
                // The text is written decoded, so these two parameters would no longer be true of
                // it and would make a reader decode it again.
                if (param.name == "ENCODING" || param.name == "CHARSET" || param.name.empty())
                    continue;
                line += ";" + param.name + "=" + ParamValue(param.value);
            }
            line += ':';
            AppendEscaped(&line, text);
            AppendFolded(&lines, line);
            break;
        }
        default:
            ItemNote(item, state, parts.name + " has no place in an iCalendar item; left out");
            break;
        }
    }
    // The output order is that of the table (DESCRIPTION, LOCATION, SUMMARY), whatever the order
    // of the input lines.
    for (const Text& t : texts) {
        if (!t.seen) continue;
        std::string line = t.name;
        if (!t.language.empty()) line += ";LANGUAGE=" + ParamValue(t.language);
        line += ':';
        AppendEscaped(&line, t.joined);
        AppendFolded(&lines, line);
    }
    if (!categories.empty()) {
        std::string line = "CATEGORIES:";
        for (size_t i = 0; i < categories.size(); ++i) {
            if (i != 0) line += ',';
            AppendEscaped(&line, categories[i]);
        }
        AppendFolded(&lines, line);
    }
    // Uses the rule data that PrepareRecurrence stored in the item, including the possibly moved
    // start.
    WriteRecurrence(item, state, &lines);
    lines += alarms;
    AppendFolded(&lines, todo ? "END:VTODO" : "END:VEVENT");
    ++state->out->items;
}

}  // namespace vcal_ical
