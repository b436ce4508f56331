// vCalendar 1.0 to iCalendar 2.0: the document, its calendars, and how an
// input is told apart by its content.
//
// Every event and to-do of every calendar goes into one VCALENDAR, since
// the applications people import into take one calendar per file; each
// item keeps the zone of the calendar it came from (one VTIMEZONE per
// distinct zone). The input passes the repair pass first, so that what
// real-world writers got wrong is read as they meant it, and each change
// it made becomes a note.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

#include "kvlib/alloc.h"
#include "vcal/fail.h"
#include "vcal/ical_write_internal.h"
#include "vcal/vcal_charset.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_reader.h"
#include "vcal/vcal_repair.h"

using vcal_fail::Fail;

namespace vcal_ical {

void WriteItem(const PropertyNode* properties, bool todo, const Zone* zone, WriteState* state,
               std::string* body);

namespace {

constexpr const char kProductId[] = "PRODID:-//vcal//vcal convert 1.0//EN";
// How far into an input the kind is looked for.
constexpr size_t kDetectWindow = 1 << 20;
// Counted in bytes of the input before conversion. It is an even number, so it does not split a
// 16-bit unit.
constexpr size_t kDetectUtf16Window = 1 << 16;

// The word must be in upper case, as only the text is converted for the comparison.
bool StartsWithNoCase(std::string_view text, const char* word) {
    const size_t n = std::strlen(word);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i]) return false;
    }
    return true;
}

// Lines are cut at '\n', so the '\r' of a CR LF ending is still there and is removed here.
std::string_view TrimLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

// Decides by the first telling line inside the calendar. Text that never settles the matter,
// including text with no calendar at all, counts as vCalendar.
int32_t DetectPlain(std::string_view text) {
    bool inCalendar = false;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = TrimLine(text.substr(at, end - at));
        // On a last line without '\n', end is the text size, so at moves past it and the loop
        // ends.
        at = end + 1;
        // Anything ahead of the calendar is passed over, so a VERSION line found there has no say.
        if (!inCalendar) {
            inCalendar = StartsWithNoCase(line, "BEGIN:VCALENDAR");
            continue;
        }
        // VERSION belongs to the calendar itself. Once a component begins or the calendar ends it
        // is no longer expected, and a VERSION inside an item must not be taken for it.
        if (StartsWithNoCase(line, "BEGIN:") || StartsWithNoCase(line, "END:VCALENDAR"))
            return VCAL_KIND_VCALENDAR;
        if (StartsWithNoCase(line, "VERSION")) {
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos) return VCAL_KIND_VCALENDAR;
            // Looking for the colon lets a VERSION with parameters through as well. "1.0;2.0" ends
            // in ";2.0" and counts as iCalendar, while "2.0;1.0" does not.
            const std::string_view value = TrimLine(line.substr(colon + 1));
            // "2.0", or the "min;max" form "1.0;2.0" whose highest is 2.0.
            const bool two =
                value == "2.0" || (value.size() > 4 && value.substr(value.size() - 4) == ";2.0");
            return two ? VCAL_KIND_ICALENDAR : VCAL_KIND_VCALENDAR;
        }
    }
    return VCAL_KIND_VCALENDAR;
}

// Gathers the calendar's own properties into header. seen is shared by all calendars of the
// document, because they are merged into one and would otherwise repeat the same lines.
void CalendarLines(const VCalendarNode* calendar, WriteState* state, std::set<std::string>* seen,
                   std::string* header) {
    LineParts parts;
    for (const PropertyNode* p = calendar->properties; p != nullptr; p = p->next) {
        if (p->line == nullptr || !SplitContentLine(p->line, &parts)) continue;
        std::string line;
        // The output already has a PRODID of its own, so the source's is kept under a new name,
        // X-VCAL-PRODID. GEO is renamed in the same way.
        if (p->id == VCAL_PROP_PRODID || p->id == VCAL_PROP_GEO) {
            std::string text;
            DecodedText(p->line, &text);
            line = "X-VCAL-" + parts.name + ":";
            AppendEscaped(&line, text);
        } else if (p->id == VCAL_PROP_X) {
            // Extension properties keep their name but lose their parameters; the value is decoded
            // first and then escaped for iCalendar.
            std::string text;
            DecodedText(p->line, &text);
            line = parts.name + ":";
            AppendEscaped(&line, text);
        } else if (p->id == VCAL_PROP_VERSION || p->id == VCAL_PROP_TZ ||
                   p->id == VCAL_PROP_DAYLIGHT) {
            continue;  // the zone is read apart
        } else {
            state->out->AddNote(0, "calendar property " + parts.name + " is left out");
            continue;
        }
        // The comparison is on the full unfolded line, so two calendars with the same PRODID give
        // one line and different ones give two.
        if (seen->insert(line).second) AppendFolded(header, line);
    }
}

// The parser's error text, one note per line.
void ParserNotes(const char* errors, Output* out) {
    if (errors == nullptr) return;
    std::string_view text(errors);
    // Blank lines give no note. The notes carry line number 0, as the place is not taken from the
    // text.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = TrimLine(text.substr(at, end - at));
        if (!line.empty()) out->AddNote(0, std::string(line));
        at = end + 1;
    }
}

// A stamp of 0 stands for the current time. Passing another value makes the output independent of
// the clock.
int64_t StampOf(const vCal_IcalOptions* options) {
    if (options != nullptr && options->stamp != 0) return options->stamp;
    return static_cast<int64_t>(std::time(nullptr));
}

// The bytes of a tree's property lines: the output is about this size.
size_t LineBytes(const PTree* tree) {
    size_t bytes = 0;
    auto add = [&bytes](const PropertyNode* p) {
        for (; p != nullptr; p = p->next)
            if (p->line != nullptr) bytes += std::strlen(p->line);
    };
    // Items that are not valid are counted too, which does no harm as the sum just sizes a buffer.
    for (const VCalendarNode* c = tree->firstCalendar; c != nullptr; c = c->next) {
        add(c->properties);
        for (const VEventNode* e = c->events; e != nullptr; e = e->next) add(e->properties);
        for (const VTodoNode* t = c->todos; t != nullptr; t = t->next) add(t->properties);
    }
    return bytes;
}

// inputBytes: the size of the text the tree was parsed from (the output
// is about this size), 0 when unknown.
int32_t ConvertTree(const PTree* tree, const vCal_IcalOptions* options, Output* out,
                    size_t inputBytes = 0) {
    WriteState state;
    state.out = out;
    state.stamp = StampOf(options);
    std::string header;
    std::set<std::string> seen;
    // The zones first (their VTIMEZONE blocks go ahead of the items); they
    // live as long as the document, since items point at them.
    std::vector<Zone> zones;
    // Adds one zone per calendar, even for calendars that share a zone, so that zones[index]
    // matches the calendar in the second loop below.
    for (const VCalendarNode* c = tree->firstCalendar; c != nullptr; c = c->next) {
        zones.push_back(ReadZone(c->properties, &state));
        RegisterZone(&zones.back(), &state);
        CalendarLines(c, &state, &seen, &header);
    }
    std::string& text = out->text;
    const size_t lineBytes = inputBytes != 0 ? inputBytes : LineBytes(tree);
    // The extra quarter is for what escapes, folds and added properties take. It is an estimate,
    // and the string still grows if it falls short.
    text.reserve(lineBytes + lineBytes / 4 + state.zones.size() + header.size());
    AppendFolded(&text, "BEGIN:VCALENDAR");
    AppendFolded(&text, "VERSION:2.0");
    AppendFolded(&text, kProductId);
    AppendFolded(&text, "CALSCALE:GREGORIAN");
    // The header lines were folded by CalendarLines and already end in CR LF, so they are appended
    // as they are.
    text += header;
    text += state.zones;
    size_t index = 0;
    for (const VCalendarNode* calendar = tree->firstCalendar; calendar != nullptr;
         calendar = calendar->next, ++index) {
        // The vector no longer grows at this point, so this pointer stays valid for the items
        // written with it.
        const Zone* zone = &zones[index];
        // Within a calendar the events come before the to-dos, and items without the valid flag
        // are skipped.
        for (const VEventNode* e = calendar->events; e != nullptr; e = e->next)
            if (e->valid) WriteItem(e->properties, false, zone, &state, &text);
        for (const VTodoNode* t = calendar->todos; t != nullptr; t = t->next)
            if (t->valid) WriteItem(t->properties, true, zone, &state, &text);
    }
    AppendFolded(&text, "END:VCALENDAR");
    return 0;
}

// Holds what the conversion allocates through C interfaces, so that each early return and an
// exception release it alike.
struct Owned {
    char* utf8 = nullptr;
    vCal_RepairResult repair{};
    // Says that repair has been handed to vCal_RepairMemory; until then there is nothing in it to
    // free.
    bool repaired = false;
    PTree* tree = nullptr;
    char* errors = nullptr;
    char* warnings = nullptr;
    ~Owned() {
        kv_alloc::Free(utf8);
        if (repaired) vCal_FreeRepairResult(&repair);
        if (tree != nullptr) DestroyParseTree(&tree);
        kv_alloc::Free(errors);
        kv_alloc::Free(warnings);
    }
};

}  // namespace
}  // namespace vcal_ical

using namespace vcal_ical;

// Null or empty input counts as vCalendar, as does UTF-16 text that cannot be converted, so the
// caller gets a kind and not an error.
extern "C" int32_t vCal_DetectCalendar(const char* data, size_t size) {
    if (data == nullptr || size == 0) return VCAL_KIND_VCALENDAR;
    size_t mark = 0;
    const int32_t encoding = vCal_InputEncoding(data, size, &mark);
    if (encoding == VCAL_INPUT_UTF16LE || encoding == VCAL_INPUT_UTF16BE) {
        char* utf8 = nullptr;
        size_t utf8Size = 0;
        // Rounds down to an even number of bytes, so an input of 7 bytes is read as 6 and no half
        // unit reaches the converter.
        const size_t window = std::min(size, kDetectUtf16Window) & ~size_t{1};
        if (vCal_InputToUtf8(data, window, &utf8, &utf8Size, nullptr) != 0 || utf8 == nullptr)
            return VCAL_KIND_VCALENDAR;
        const int32_t kind = DetectPlain(std::string_view(utf8, utf8Size));
        kv_alloc::Free(utf8);
        return kind;
    }
    // The byte order mark is stepped over, since it would keep the first line from matching
    // BEGIN:VCALENDAR.
    return DetectPlain(std::string_view(data + mark, std::min(size - mark, kDetectWindow)));
}

extern "C" int32_t vCal_TreeToICalendar(const PTree* tree, const vCal_IcalOptions* options,
                                        vCal_IcalResult* result) {
    if (result == nullptr) return Fail(VCAL_ERR_NULL_ARG, "vCal_TreeToICalendar (result)");
    // Cleared before the other checks, so the caller may free the result whatever code comes back.
    ClearResult(result);
    if (tree == nullptr) return Fail(VCAL_ERR_NULL_ARG, "vCal_TreeToICalendar (tree)");
    try {
        Output out;
        ConvertTree(tree, options, &out);
        // HandOut has already released its partial copies when it fails, so there is nothing to
        // clean up here.
        if (HandOut(out, result) != 0)
            return Fail(VCAL_ERR_NO_MEMORY, "vCal_TreeToICalendar (malloc)");
    } catch (const std::bad_alloc&) {
        // Exceptions must not leave a C interface, so they become an error code.
        return Fail(VCAL_ERR_NO_MEMORY, "vCal_TreeToICalendar (memory)");
    }
    return 0;
}

// The input is converted to UTF-8, parsed, repaired and parsed again if the first parse reported
// an error, then converted and handed out.
extern "C" int32_t vCal_ToICalendar(const char* data, size_t size, const vCal_IcalOptions* options,
                                    vCal_IcalResult* result) {
    if (result == nullptr) return Fail(VCAL_ERR_NULL_ARG, "vCal_ToICalendar (result)");
    ClearResult(result);
    if (data == nullptr && size != 0) return Fail(VCAL_ERR_NULL_ARG, "vCal_ToICalendar (data)");
    try {
        Owned owned;
        Output out;
        // Null data with size 0 is treated as an empty text, so the calls below get a real
        // pointer.
        const char* text = data != nullptr ? data : "";
        size_t length = size;
        size_t utf8Size = 0;
        int32_t code = vCal_InputToUtf8(text, length, &owned.utf8, &utf8Size, nullptr);
        if (code != 0 && code != VCAL_ERR_NULL_ARG) return code;
        // When the converter returns no buffer, the input is used as it stands. Otherwise text
        // points into owned.utf8, which must last as long as the parsing does.
        if (owned.utf8 != nullptr) text = owned.utf8, length = utf8Size;
        // The repair pass hands a stream the strict parser reads with code 0
        // on as it is: such input is parsed once, and only other input is
        // repaired and parsed again.
        vCal_MemoryStream stream{text, text + length};
        int32_t versionFound = 0;
        char version[VCAL_PARSER_VERSION_SIZE] = {};
        code = vCal_ParseTreeFromStreamGet(&owned.tree, &stream, vCal_MemoryNextByte, &owned.errors,
                                           &owned.warnings, nullptr, nullptr, &versionFound,
                                           version, 0);
        // Running out of memory says nothing about the input, so it is not answered with a repair.
        if (code == VCAL_ERR_NO_MEMORY) return Fail(code, "vCal_ToICalendar (parse)");
        const bool repair = options == nullptr || options->noRepair == 0;
        if (code != 0 && repair) {
            // The first parse is thrown away, its messages included, so that the second does not
            // overwrite pointers that still own memory.
            if (owned.tree != nullptr) DestroyParseTree(&owned.tree);
            kv_alloc::Free(owned.errors);
            kv_alloc::Free(owned.warnings);
            // Freeing leaves the pointers as they were. They are set to null so that the
            // destructor does not free them again if the repair fails.
            owned.errors = owned.warnings = nullptr;
            code = vCal_RepairMemory(text, length, &owned.repair);
            // Set before the code is checked, so that a failed repair is released as well.
            owned.repaired = true;
            if (code != 0) return code;
            for (size_t i = 0; i < owned.repair.noteCount; ++i)
                out.AddNote(owned.repair.notes[i].line, owned.repair.notes[i].text);
            // The first stream has been read, so a new one is set up over the repaired text. That
            // text belongs to owned.repair.
            stream = vCal_MemoryStream{owned.repair.text, owned.repair.text + owned.repair.length};
            code = vCal_ParseTreeFromStreamGet(&owned.tree, &stream, vCal_MemoryNextByte,
                                               &owned.errors, &owned.warnings, nullptr, nullptr,
                                               &versionFound, version, 0);
        }
        if (code == VCAL_ERR_NO_MEMORY) return Fail(code, "vCal_ToICalendar (parse)");
        // These are the errors of the last parse, and they follow the notes of the repair pass.
        ParserNotes(owned.errors, &out);
        if (owned.tree == nullptr) {
            if (code == 0) code = VCAL_ERR_NO_CALENDAR;
            // The result holds an empty text with the notes, so a caller has to free it even
            // though an error is returned.
            HandOut(out, result);  // the notes say why
            return code;
        }
        // A tree that came with an error code is still converted and the call succeeds; the errors
        // then show up in the notes. length is that of the unrepaired text, which is close enough
        // for reserving space.
        ConvertTree(owned.tree, options, &out, length);
        if (HandOut(out, result) != 0) return Fail(VCAL_ERR_NO_MEMORY, "vCal_ToICalendar (malloc)");
    } catch (const std::bad_alloc&) {
        vCal_FreeIcalResult(result);
        return Fail(VCAL_ERR_NO_MEMORY, "vCal_ToICalendar (memory)");
    }
    return 0;
}
