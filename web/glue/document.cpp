// document.cpp - opening a document: the optional repair pass, the input
// turned into UTF-8, the strict parse into a tree with its messages, and
// the list of items the page shows.
//
// The page shows every event and to-do the parser kept, from every
// calendar, whatever it reported about the rest: a person opening a file
// wants to see what can be read, and the notices say what could not. Times
// written without a zone are read in their calendar's TZ, else at the
// offset the page passes (the browser's own), so they show as written.
#include <cstdlib>
#include <cstring>
#include <string>

#include "plugin/driver.h"
#include "vcal/calendar_zone.h"
#include "vcal/vcal_charset.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_reader.h"
#include "vcal/vcal_record.h"
#include "web/glue/web_api.h"
#include "web/glue/web_internal.h"

#if VCAL_WEB_REPAIR
#include "vcal/vcal_repair.h"
#endif
#if VCAL_WEB_ICAL
#include "vcal/vcal_ical.h"
#endif

namespace vcal_web {
namespace {

Document gDocument;

// The parser's report values run from 0 to this for the whole parse.
constexpr uint32_t kParserLastValue = 30;

int32_t ParserProgress(int32_t, int32_t, int32_t, uint32_t value) {
    if (value > kParserLastValue) value = kParserLastValue;
    ReportProgress(value * kParsedPercent / kParserLastValue);
    return 0;
}

uint32_t CountLines(const char* data, size_t size) {
    uint32_t lines = 0;
    for (const char* at = data; at < data + size;) {
        const void* lf = std::memchr(at, '\n', static_cast<size_t>(data + size - at));
        if (lf == nullptr) break;
        ++lines;
        at = static_cast<const char*>(lf) + 1;
    }
    return lines == 0 ? 1 : lines;
}

// Splits a message text into its lines and frees it.
void TakeLines(char* text, std::vector<std::string>* lines) {
    if (text == nullptr) return;
    const char* at = text;
    while (*at != '\0') {
        size_t length = std::strcspn(at, "\r\n");
        if (length > 0) lines->emplace_back(at, length);
        at += length;
        while (*at == '\r' || *at == '\n') ++at;
    }
    std::free(text);
}

// The offset for times without a zone in calendar: its TZ when usable
// (*own tells), else the reader's.
int32_t CalendarOffset(const VCalendarNode* calendar, int32_t floatingOffset, bool* own) {
    *own = false;
    if (calendar->properties == nullptr) return floatingOffset;
    char* rule = nullptr;
    int32_t tz = 0;
    int32_t code = GetDayLightTZ(calendar->properties, &rule, &tz);
    std::free(rule);
    *own = code == 0 && calendar->propertyFlags.hasTz != 0;
    return *own ? tz : floatingOffset;
}

// Each item of a calendar with a TZ takes the offset of the DAYLIGHT
// period its start falls in (phones write one line per year), as the
// viewer and the tool read it.
template <typename Node>
void AddItems(Document& document, Node* first, uint16_t type, uint32_t calendar, int32_t offset,
              const vcal_zone::CalendarZone& zone) {
    uint32_t position = 0;
    for (Node* node = first; node != nullptr; node = node->next) {
        uint32_t wall = 0;
        const int32_t itemOffset = zone.hasZone && !zone.periods.empty() &&
                                           vcal_zone::FloatingStartOf(node->properties, &wall)
                                       ? zone.OffsetAt(wall, offset)
                                       : offset;
        document.items.push_back(Item{node, type, calendar, ++position, itemOffset});
    }
}

void ListItems(Document& document) {
    if (document.tree == nullptr) return;
    uint32_t number = 0;
    for (VCalendarNode* calendar = document.tree->firstCalendar; calendar != nullptr;
         calendar = calendar->next) {
        ++number;
        bool own = false;
        const int32_t offset = CalendarOffset(calendar, document.floatingOffset, &own);
        vcal_zone::CalendarZone zone;
        if (own) {
            zone.Read(calendar);
            zone.hasZone = true;
            zone.standardOffset = offset;  // the TZ as the engine reads it
        }
        AddItems(document, calendar->events, VCAL_ITEM_EVENT, number, offset, zone);
        AddItems(document, calendar->todos, VCAL_ITEM_TODO, number, offset, zone);
    }
}

// Why nothing (or not all) could be read, in the viewer's words.
std::string ProblemOf(const Document& document) {
    if (document.code == 0) return "";
    if (!document.items.empty()) {
        std::string text = VCAL_TEXT_READ_WITH_ERRORS;
        if (!document.errors.empty())
            text += std::string(" ") + VCAL_TEXT_FIRST_REASON + document.errors.front();
        return text;
    }
    // This build has no iCalendar reader (it stands on libical): such a
    // document is named for what it is rather than by the parser's words.
    if (document.icalendar) return VCAL_TEXT_ICALENDAR;
    if (!document.errors.empty()) return document.errors.front();
    return document.code == VCAL_ERR_NO_BEGIN_VCALENDAR || document.code == VCAL_ERR_END_OF_STREAM
               ? VCAL_TEXT_NO_DATA
               : VCAL_TEXT_UNREADABLE;
}

const char* EncodingName(int32_t encoding) {
    switch (encoding) {
    case VCAL_INPUT_UTF8_BOM: return "UTF-8 with byte-order mark";
    case VCAL_INPUT_UTF16LE: return "UTF-16LE";
    case VCAL_INPUT_UTF16BE: return "UTF-16BE";
    default: return "";
    }
}

void Parse(Document& document, const char* data, size_t size) {
    char* converted = nullptr;
    size_t convertedSize = 0;
    int32_t encoding = 0;
    if (vCal_InputToUtf8(data, size, &converted, &convertedSize, &encoding) == 0 &&
        converted != nullptr) {
        data = converted;
        size = convertedSize;
        document.encoding = EncodingName(encoding);
    }
    vCal_MemoryStream stream{data, data + size};
    char* errors = nullptr;
    char* warnings = nullptr;
    uint32_t lineTotal = CountLines(data, size);
    int32_t versionFound = 0;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    document.code = vCal_ParseTreeFromStreamGet(&document.tree, &stream, vCal_MemoryNextByte,
                                                &errors, &warnings, ParserProgress, &lineTotal,
                                                &versionFound, version, 0);
    version[VCAL_PARSER_VERSION_SIZE - 1] = '\0';
    if (versionFound != 0) document.version = version;
    TakeLines(errors, &document.errors);
    TakeLines(warnings, &document.warnings);
    std::free(converted);
}

#if VCAL_WEB_REPAIR
void RepairAndParse(Document& document, const char* data, size_t size) {
    vCal_RepairResult result;
    int32_t code = vCal_RepairMemory(data, size, &result);
    if (code != 0) {
        // Said, not hidden: the document is then read as it stands.
        vCal_FreeRepairResult(&result);
        document.repairs.push_back(Note{0, VCAL_REPAIR_CHANGED,
                                        "the repair pass could not run (code " +
                                            std::to_string(code) + "): read as it stands"});
        Parse(document, data, size);
        return;
    }
    document.repaired = result.unchanged == 0;
    document.itemsDropped = result.itemsDropped;
    for (size_t i = 0; i < result.noteCount; ++i) {
        const vCal_RepairNote& note = result.notes[i];
        document.repairs.push_back(
            Note{note.line, note.action, note.text != nullptr ? note.text : ""});
    }
    Parse(document, result.text, result.length);
    vCal_FreeRepairResult(&result);
}
#endif

}  // namespace

Document& Current() { return gDocument; }

void Reset(Document& document) {
    if (document.tree != nullptr) DestroyParseTree(&document.tree);
    document = Document{};
}

}  // namespace vcal_web

using vcal_web::Current;

extern "C" int32_t vCalWeb_Open(const char* data, size_t size, int32_t floatingOffset,
                                int32_t mode) {
    vcal_web::Document& document = Current();
    vcal_web::Reset(document);
    vcal_web::ReportProgress(0);
    static const char kEmpty[] = "";
    if (data == nullptr) size = 0;
    if (size == 0) data = kEmpty;
    document.open = true;
    document.floatingOffset = floatingOffset;
    document.inputSize = size;
#if VCAL_WEB_ICAL
    document.icalendar = vCal_DetectCalendar(data, size) == VCAL_KIND_ICALENDAR;
#endif
#if VCAL_WEB_REPAIR
    document.mode = mode == VCAL_WEB_READ_REPAIR ? VCAL_WEB_READ_REPAIR : VCAL_WEB_READ_STRICT;
    if (document.mode == VCAL_WEB_READ_REPAIR) {
        vcal_web::RepairAndParse(document, data, size);
    } else {
        vcal_web::Parse(document, data, size);
    }
#else
    (void)mode;
    document.mode = VCAL_WEB_READ_STRICT;
    vcal_web::Parse(document, data, size);
#endif
    vcal_web::ListItems(document);
    document.problem = vcal_web::ProblemOf(document);
    vcal_web::ReportProgress(vcal_web::kParsedPercent);
    return document.code;
}

extern "C" void vCalWeb_Close(void) { vcal_web::Reset(Current()); }

extern "C" void vCalWeb_Free(void* text) { std::free(text); }

extern "C" int32_t vCalWeb_HasRepair(void) { return VCAL_WEB_REPAIR ? 1 : 0; }
