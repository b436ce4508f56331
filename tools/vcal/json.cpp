/*
 * json.cpp - the JSON writer and the JSON form of item records.
 *
 * A record field is shown only as reliable as its presence flag says:
 * times, numbers and words whose flag is 0 (absent, or cleared by the
 * plausibility pass) come out as null instead of the 0 the record holds,
 * so a script never mistakes "no due date" for 1991-01-01.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kvlib/kv_date.h"
#include "kvlib/kv_list.h"
#include "tools/vcal/json.h"
#include "vcal/charset_internal.h"
#include "vcal/vcal_record.h"

namespace vcalcli {
namespace {

// Builds JSON text in a memory buffer and sends it to standard output in pieces. A stack of open
// levels and a mark left by Key decide where commas, line breaks and indentation go, so callers
// must pair every Begin with its End and give every key one value. BeginReport opens the report,
// BeginFile and BeginItem add objects that stay open for the caller to extend and close, and
// EndReport finishes it. A detached writer keeps its text until Take, and Elements then splices
// that text into the main writer at the same depth.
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
// Compares counts only: a flag added to the record without a name here stops the build, but a name
// paired with the wrong flag still compiles.
static_assert(sizeof kFlagNames / sizeof kFlagNames[0] == VCAL_PROPERTY_FLAG_COUNT - 2,
              "one name per property flag");

/* Length of the UTF-8 sequence starting at bytes[i], or 0 when it is not a
   well-formed one: the engine's own reading of UTF-8. */
size_t Utf8SequenceLength(std::string_view bytes, size_t i) {
    return vcal_charset::Utf8SequenceLength(reinterpret_cast<const unsigned char*>(bytes.data()),
                                            bytes.size(), i);
}

// One malformed sequence anywhere makes the whole text count as not UTF-8; an empty text counts as
// UTF-8.
bool IsUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// A threshold, not a limit: it is tested only after a closed object or spliced elements, so the
// buffer may grow past 65536 bytes in between.
constexpr size_t kFlushBytes = 1 << 16;
constexpr char kIndent[] = "  ";
/* The report nests six levels deep; room for far more. */
constexpr size_t kDeepestIndent = 64;
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kReplacement[] = "\xEF\xBF\xBD"; /* U+FFFD */

/* Bytes written as they are: printable ASCII other than the quote and the
   backslash. A table, as every byte of the output passes it. */
struct PlainBytes {
    bool plain[256] = {};
    constexpr PlainBytes() {
        // Control characters and bytes from 0x80 up stay false and so take the slow path in
        // AppendEscaped. 0x7F is plain, as JSON lets it stand unescaped.
        for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    }
};
constexpr PlainBytes kPlain;

// The unsigned parameter keeps the index within 0 to 255; a plain char could be negative for bytes
// from 0x80 up.
bool Plain(unsigned char c) { return kPlain.plain[c]; }

// Copies each run of plain bytes with a single append, then deals with the one byte or sequence
// that stopped the run, until the text is used up.
void AppendEscaped(std::string* out, std::string_view text) {
    out->push_back('"');
    for (size_t i = 0; i < text.size();) {
        size_t run = i;
        while (run < text.size() && Plain(static_cast<unsigned char>(text[run]))) ++run;
        out->append(text.data() + i, run - i);
        i = run;
        // A text that ends in a plain run has no stopping byte, so reading text[i] would go past
        // its end.
        if (i == text.size()) break;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = Utf8SequenceLength(text, i);
            if (length == 0) {
                // Only the one bad byte is skipped, so what follows is examined afresh: 0xC3
                // followed by 'A' gives U+FFFD and then A, and the letter is not lost.
                out->append(kReplacement);
                ++i;
            } else {
                out->append(text.data() + i, length);
                i += length;
            }
            continue;
        }
        switch (c) {
        case '"': out->append("\\\""); break;
        case '\\': out->append("\\\\"); break;
        case '\b': out->append("\\b"); break;
        case '\f': out->append("\\f"); break;
        case '\n': out->append("\\n"); break;
        case '\r': out->append("\\r"); break;
        case '\t': out->append("\\t"); break;
        default:
            out->append("\\u00");
            out->push_back(kHexDigits[c >> 4]);
            out->push_back(kHexDigits[c & 0xF]);
        }
        ++i;
    }
    out->push_back('"');
}

// The caller has already worked out minutes even when flag is 0; the value is then simply ignored.
void TimeIf(JsonOut* out, int32_t flag, uint32_t minutes, const Zone& zone) {
    if (flag != 0) {
        WriteTime(out, minutes, zone);
    } else {
        out->Null();
    }
}

/* RDATE and EXDATE chains (of the named property, for their zone). */
void DateChain(JsonOut* out, int32_t flag, const MultiDate& head, const Item& item,
               uint16_t propertyId) {
    // An absent property gives an empty array, not null, so a reader can loop over it without a
    // test.
    out->BeginArray();
    if (flag != 0) {
        // The walk starts at head.Next: the head inside the record only anchors the chain, and its
        // own Time is not written.
        for (const MultiDate* at = head.Next; at != nullptr; at = at->Next) {
            WriteTime(out, item.Instant(at->Time, propertyId), *item.zone);
        }
    }
    out->EndArray();
}

/* "1996-04-01" into text (11 bytes); the length, 10, comes back. */
size_t WriteDate(unsigned year, unsigned month, unsigned day, char* text) {
    // The remainders keep each part within its width, so ten characters are written whatever comes
    // in; a year of 12026 would give 2026.
    const unsigned parts[] = {year % 10000, month % 100, day % 100};
    const int widths[] = {4, 2, 2};
    char* at = text;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) *at++ = '-';
        // Digits are filled from the right, which supplies the leading zeros: for month 4 the '4'
        // goes to at[1] and then '0' to at[0].
        for (int k = widths[i] - 1, value = static_cast<int>(parts[i]); k >= 0; --k) {
            at[k] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        at += widths[i];
    }
    return static_cast<size_t>(at - text);
}

/* The expanded rule dates (KV_Date records) in list order; null without a
   list. Ids differ in size by rule form, so the id buffer is the largest. */
void RuleDates(JsonOut* out, HList list) {
    // Null means there is no list, while a list without entries gives an empty array.
    if (list == nullptr) {
        out->Null();
        return;
    }
    out->BeginArray();
    unsigned char id[sizeof(uint32_t)];
    KV_Date date{};
    for (int32_t rc = KV_ListGetFirst(list, id, &date); rc == 0;
         rc = KV_ListGetNext(list, id, &date)) {
        uint16_t day = 0;
        uint16_t month = 0;
        uint16_t year = 0;
        KV_DateGet(&date, &day, &month, &year);
        char text[sizeof "1996-04-01"];
        // KV_DateGet's month is taken as counting from 0, so 3 is written as 04. WriteDate adds no
        // terminator, hence the explicit length.
        out->String(std::string_view(text, WriteDate(year, month + 1, day, text)));
    }
    out->EndArray();
}

/* The record's Uid, else (the conversion leaves it empty) the value of the
   item's UID line. */
void UidText(JsonOut* out, const Item& item) {
    if (item.record->Uid != nullptr) return out->Text(item.record->Uid);
    std::string uid;
    // The item's line is searched only when the presence flag is set; if no value is found there
    // either, the result is null.
    if (item.record->PropertyFlags.hasUid != 0 && UidOf(item.node, &uid)) return out->String(uid);
    out->Null();
}

void NumberIf(JsonOut* out, int32_t flag, int64_t value) {
    if (flag != 0) {
        out->Int(value);
    } else {
        out->Null();
    }
}

// An empty word stands for "no name" and becomes null. The pointer itself must not be null, as its
// first byte is read at once.
void WordOrNull(JsonOut* out, const char* word) {
    if (*word != '\0') {
        out->String(word);
    } else {
        out->Null();
    }
}

}  // namespace

std::string ToUtf8(std::string_view bytes) {
    // The choice is made for the whole text: with one malformed byte, sequences that are valid
    // elsewhere in it are also re-encoded byte by byte.
    if (IsUtf8(bytes)) return std::string(bytes);
    std::string out;
    // Room for the worst case, in which every byte turns into two.
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // A Latin-1 byte is its own code point, so two bytes hold it: 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void JsonOut::Newline() {
    /* A line feed and the indentation in one append: this runs for every
       value written. */
    static const std::string kBreaks = '\n' + std::string(kDeepestIndent, ' ');
    // Two spaces per level, so three open levels append a line feed and six spaces. The cap keeps
    // the count within kBreaks: beyond 32 levels the indentation stops growing, but the JSON
    // remains valid.
    const size_t indent = std::min(levels_.size() * (sizeof kIndent - 1), kDeepestIndent);
    buffer_.append(kBreaks, 0, indent + 1);
}

/* Before a value or key: the comma and line break of the level it is in
   (a value after its key goes on the key's line). */
void JsonOut::Separate() {
    // Key has already placed the comma and line break for this pair, so its value adds neither.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    if (!levels_.back().first) buffer_.push_back(',');
    levels_.back().first = false;
    Newline();
}

void JsonOut::BeginObject() {
    // Must come before the push: the comma and the first mark belong to the enclosing level, not
    // to the one being opened.
    Separate();
    buffer_.push_back('{');
    levels_.push_back(Level{});
}

void JsonOut::EndObject() {
    // Read before the pop removes the level. An object without members closes on the same line, as
    // {}.
    const bool empty = levels_.back().first;
    levels_.pop_back();
    // Runs after the pop, so the brace lines up with the line that opened the object.
    if (!empty) Newline();
    buffer_.push_back('}');
    if (buffer_.size() >= kFlushBytes) Flush();
}

void JsonOut::BeginArray() {
    Separate();
    buffer_.push_back('[');
    levels_.push_back(Level{});
}

// Works like EndObject but does not flush; the text waits for the next closed object, spliced
// elements or EndLine.
void JsonOut::EndArray() {
    const bool empty = levels_.back().first;
    levels_.pop_back();
    if (!empty) Newline();
    buffer_.push_back(']');
}

JsonOut& JsonOut::Key(std::string_view key) {
    Separate();
    /* Keys are the tool's own ASCII names: nothing to escape. */
    buffer_.push_back('"');
    buffer_.append(key);
    buffer_.append("\": ");
    // Stays set until the next value clears it, so a second Key without a value between would run
    // on in the same line without a comma.
    afterKey_ = true;
    return *this;
}

void JsonOut::String(std::string_view text) {
    Separate();
    AppendEscaped(&buffer_, text);
}

void JsonOut::Text(const char* text) {
    if (text == nullptr) return Null();
    String(text);
}

void JsonOut::Null() {
    Separate();
    buffer_.append("null");
}

void JsonOut::Bool(bool value) {
    Separate();
    buffer_.append(value ? "true" : "false");
}

void JsonOut::Int(int64_t value) {
    Separate();
    // The longest value needs 20 characters: 19 digits and a minus sign.
    char text[24];
    char* end = text + sizeof text;
    char* at = end;
    // Negating as unsigned also covers the smallest int64_t, whose magnitude of 2^63 does not fit
    // the signed type.
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // The test comes last so that 0 still yields one digit.
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--at = '-';
    buffer_.append(at, static_cast<size_t>(end - at));
}

void JsonOut::EndLine() {
    buffer_.push_back('\n');
    Flush();
}

void JsonOut::Flush() {
    // A detached writer returns here even from its destructor, so text that was not fetched with
    // Take is dropped, never printed.
    if (buffer_.empty() || detached_) return;
    std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
    buffer_.clear();
}

std::string JsonOut::Take() {
    std::string text;
    // Only the text leaves; the open levels stay as they are, so a detached writer could go on
    // with further elements.
    text.swap(buffer_);
    return text;
}

void JsonOut::Elements(std::string_view text) {
    // A range that made no text must leave the level marked as empty, so that its array can still
    // close as []; it also has no comma to remove below.
    if (text.empty()) return;
    /* Each element a detached writer made begins with its comma. */
    if (!levels_.empty() && levels_.back().first) {
        // A detached writer starts with its levels marked as already filled, so its text begins
        // with a comma and a line break. The first piece in an array loses that comma; later
        // pieces keep it as their separator.
        text.remove_prefix(1);
        levels_.back().first = false;
    }
    buffer_.append(text);
    // Detached writers do not flush, so this is where the items they made get written out as the
    // report grows.
    if (buffer_.size() >= kFlushBytes) Flush();
}

void BeginReport(JsonOut* out, const char* command, const Zone* zone) {
    out->BeginObject();
    out->Key("version").Int(kJsonVersion);
    out->Key("command").String(command);
    out->Key("zone");
    if (zone != nullptr) {
        out->String(zone->Name());
    } else {
        out->Null();
    }
    // Leaves two levels open, the report object and this array; EndReport closes both, so each
    // file object must be closed before it.
    out->Key("files").BeginArray();
}

void EndReport(JsonOut* out) {
    out->EndArray();
    out->EndObject();
    out->EndLine();
}

void BeginFile(JsonOut* out, const std::string& path, const Parsed& parsed) {
    out->BeginObject();
    // Converted first, so a name in Latin-1 keeps its letters; String alone would turn each such
    // byte into U+FFFD.
    out->Key("file").String(ToUtf8(path));
    out->Key("readError");
    if (parsed.readError.empty()) {
        out->Null();
    } else {
        out->String(parsed.readError);
    }
    out->Key("result").String(parsed.code == 0 ? std::string("ok") : CodeText(parsed.code));
    out->Key("tree").Bool(parsed.delivered);
}

void WriteTime(JsonOut* out, uint32_t minutes, const Zone& zone) {
    char text[kIsoTextSize];
    out->BeginObject();
    out->Key("minutes").Int(minutes);
    // The same buffer serves both texts: String copies the first into the output before the next
    // call overwrites it.
    out->Key("utc").String(std::string_view(text, WriteUtcIso(minutes, text)));
    out->Key("local").String(std::string_view(text, WriteLocalIso(minutes, zone, text)));
    out->EndObject();
}

void BeginItem(JsonOut* out, const Item& item, const std::string& file) {
    const PropertyParam& r = *item.record;
    const PropertyFlags& f = r.PropertyFlags;
    const Zone& zone = *item.zone;
    out->BeginObject();
    out->Key("file").String(ToUtf8(file));
    out->Key("calendar").Int(item.calendar);
    out->Key("kind").String(KindName(item.type));
    out->Key("index").Int(item.index);
    out->Key("itemType").Int(r.ItemType);
    out->Key("properties").BeginArray();
    for (const FlagName& entry : kFlagNames) {
        // Lists names by flag alone, in table order, not in the order the properties had in the
        // input.
        if (f.*entry.flag != 0) out->String(entry.name);
    }
    out->EndArray();
    out->Key("invalidPropertySeen").Bool(f.InvalidPropertySeen != 0);
    out->Key("title").String(TitleOf(r));
    out->Key("summary").Text(r.Summary);
    out->Key("description").Text(r.Description);
    out->Key("location").Text(r.Location);
    out->Key("attach").Text(r.Attach);
    out->Key("attendee").Text(r.Attendee);
    out->Key("relatedTo").Text(r.RelatedTo);
    out->Key("resources").Text(r.Resources);
    out->Key("uid");
    UidText(out, item);
    // The word and the number are given separately, so a number for which CategoryName has no word
    // still shows up; class does the same.
    out->Key("category");
    WordOrNull(out, CategoryName(r));
    out->Key("categories");
    NumberIf(out, f.hasCategories, r.Categories);
    out->Key("class");
    WordOrNull(out, ClassName(r));
    out->Key("classNumber");
    NumberIf(out, f.hasClass, r.Class);
    out->Key("priority");
    NumberIf(out, f.hasPriority, r.Priority);
    out->Key("status");
    // Null comes out in two cases: the flag is 0, or the flag is set but the text pointer is null.
    if (f.hasStatus != 0) {
        out->Text(r.Status);
    } else {
        out->Null();
    }
    out->Key("rnum");
    NumberIf(out, f.hasRNum, r.RNum);
    out->Key("dtstart");
    // The property id passed to Instant has to match the field beside it, as the time's zone
    // depends on the property.
    TimeIf(out, f.hasDtStart, item.Instant(r.DTStart, VCAL_PROP_DTSTART), zone);
    out->Key("dtend");
    TimeIf(out, f.hasDtEnd, item.Instant(r.DTEnd, VCAL_PROP_DTEND), zone);
    out->Key("due");
    TimeIf(out, f.hasDue, item.Instant(r.Due, VCAL_PROP_DUE), zone);
    out->Key("completed");
    TimeIf(out, f.hasCompleted, item.Instant(r.Completed, VCAL_PROP_COMPLETED), zone);
    out->Key("dcreated");
    TimeIf(out, f.hasDCreated, item.Instant(r.DCreated, VCAL_PROP_DCREATED), zone);
    out->Key("aalarm");
    TimeIf(out, f.hasAAlarm, item.Instant(r.AAlarm.RunTime, VCAL_PROP_AALARM), zone);
    out->Key("dalarm");
    TimeIf(out, f.hasDAlarm, item.Instant(r.DAlarm.RunTime, VCAL_PROP_DALARM), zone);
    out->Key("exdate");
    DateChain(out, f.hasExDate, r.ExDate, item, VCAL_PROP_EXDATE);
    out->Key("rdate");
    DateChain(out, f.hasRDate, r.RDate, item, VCAL_PROP_RDATE);
    out->Key("rruleDates");
    RuleDates(out, r.RRuleDates);
    out->Key("exruleDates");
    RuleDates(out, r.ExRuleDates);
}

}  // namespace vcalcli
