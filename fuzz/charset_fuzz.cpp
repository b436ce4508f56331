// charset_fuzz.cpp - text in any character set, any bytes, with and
// without quoted-printable.
//
// The first input byte picks a CHARSET label (known, unknown, stateful,
// malformed or none), the second the form of the line (quoted-printable
// or not, RESOURCES or SUMMARY), the rest are the value's bytes. Checked:
// the value conversion always gives well-formed UTF-8 without a 0 byte;
// a property line with those bytes gives a record text that is UTF-8; a
// record holding that text exported, written and read again gives it back
// unchanged; the whole input read as a file in memory, through the
// converting byte source and run by run in front of a chunk stream gives
// the same bytes all three ways, and UTF-8 wherever it was UTF-16.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "vcal/vcal_charset.h"
#include "vcal/vcal_export.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_writer.h"

namespace {

constexpr const char* kLabels[] = {
    nullptr,  "UTF-8",       "utf-8",         "ISO-8859-1",  "WINDOWS-1252", "Shift_JIS",
    "SJIS",   "EUC-JP",      "ISO-2022-JP",   "GB18030",     "BIG5",         "KOI8-R",
    "UTF-16", "UTF-16LE",    "UTF-16BE",      "UTF-7",       "UTF-32",       "X-NO-SUCH-SET",
    "",       " \"utf-8\" ", "UTF-8//IGNORE", "ISO-8859-15", "CP1251",       "TIS-620",
};
constexpr size_t kLabelCount = sizeof kLabels / sizeof kLabels[0];
constexpr uint8_t kQuotedFlag = 1;
constexpr uint8_t kResourcesFlag = 2;
constexpr size_t kMostRunLength = 17;

bool IsUtf8Text(const char* text, size_t size) {
    return vCal_IsUtf8(text, size) != 0 && std::memchr(text, 0, size) == nullptr;
}

void CheckValue(const std::string& bytes, const char* label) {
    char* out = nullptr;
    size_t size = 0;
    int32_t how = -1;
    fuzz::Require(vCal_TextToUtf8(bytes.data(), bytes.size(), label, nullptr, &out, &size, &how) ==
                      0,
                  "value conversion failed");
    fuzz::Require(out != nullptr && out[size] == '\0', "value result not terminated");
    fuzz::Require(IsUtf8Text(out, size), "value result is not UTF-8");
    const int32_t kind = how & ~VCAL_TEXT_REPLACED;
    fuzz::Require(kind >= VCAL_TEXT_ASCII && kind <= VCAL_TEXT_FALLBACK, "how outside its list");
    std::free(out);
}

// The line's record text must be UTF-8; returns it.
std::string CheckLine(const std::string& bytes, const char* label, uint8_t flags) {
    std::string line = flags & kResourcesFlag ? "RESOURCES" : "SUMMARY";
    if (label != nullptr) line += std::string(";CHARSET=") + label;
    if (flags & kQuotedFlag) line += ";ENCODING=QUOTED-PRINTABLE";
    line += ":";
    for (char c : bytes)
        if (c != '\0') line += c;  // a 0 byte would end the stored line
    line += "\r\n";
    char* field = nullptr;
    fuzz::Require(vCal_mallocCopy2ndStrValueInFirst_QP(&field, line.c_str()) == 0,
                  "text step failed");
    fuzz::Require(field != nullptr, "text step gave no text");
    std::string text = field;
    fuzz::Require(IsUtf8Text(text.data(), text.size()), "record text is not UTF-8");
    std::free(field);
    return text;
}

// Line breaks of any form as line feeds, without the last one.
std::string Canonical(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i] == '\r' ? '\n' : text[i];
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The text without line breaks and leading blanks.
std::string Plain(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n' && !(out.empty() && (c == ' ' || c == '\t'))) out += c;
    return out;
}

// A record with text in its title exported, written and read back.
void CheckExport(const std::string& text) {
    PropertyParam record;
    std::memset(&record, 0, sizeof record);
    vCal_InitializePropertyParam(&record);
    record.ItemType = VCAL_ITEM_EVENT;
    record.PropertyFlags.hasDtStart = record.PropertyFlags.hasDtEnd = 1;
    record.PropertyFlags.hasSummary = record.PropertyFlags.hasDescription = 1;
    record.DTStart = 2761200;
    record.DTEnd = 2761260;
    record.Summary = strdup(text.c_str());
    record.Description = strdup(text.c_str());
    PTree* tree = nullptr;
    fuzz::Require(vCal_AddxItemInfoToPTree(&tree, &record, VCAL_ITEM_EVENT, 0) == 0,
                  "export failed");
    std::string written;
    fuzz::Require(vCal_ParseTreeToStreamPut(tree, &written, fuzz::PushByte, "1.0", nullptr) == 0,
                  "write failed");
    DestroyParseTree(&tree);
    fuzz::ReleaseRecord(&record);

    PTree* again = nullptr;
    const int32_t code = fuzz::Parse(written, &again);
    fuzz::Require(code == 0 && again != nullptr, "exported text does not parse");
    PropertyParam reread;
    std::memset(&reread, 0, sizeof reread);
    fuzz::Require(ChangeFormatPTreeToCTime(again->firstCalendar->events, VCAL_ITEM_EVENT, &reread,
                                           nullptr, 0) == 0,
                  "exported item does not convert");
    // Quoted-printable keeps every character; a line break comes back as
    // a line feed whatever its form, and a last one only ended the text.
    // A plain ASCII title loses its line breaks (a plain line cannot hold
    // them) and the blanks it begins with.
    bool ascii = true;
    for (unsigned char c : text) ascii = ascii && c < 0x80;
    fuzz::Require(reread.Description != nullptr && Canonical(text) == reread.Description,
                  "description changed on the way out and back");
    std::string title = ascii ? Plain(text) : Canonical(text);
    const bool empty = title.empty() && (reread.Summary == nullptr || *reread.Summary == '\0');
    fuzz::Require(empty || (reread.Summary != nullptr && title == reread.Summary),
                  "title changed on the way out and back");
    fuzz::ReleaseRecord(&reread);
    DestroyParseTree(&again);
}

struct Runs {
    const char* data;
    size_t size;
    size_t length;
    size_t at = 0;
    static int32_t Refill(void* self, const char** next, const char** end) {
        auto* r = static_cast<Runs*>(self);
        if (r->at >= r->size) return VCAL_ERR_END_OF_STREAM;
        const size_t take = r->size - r->at < r->length ? r->size - r->at : r->length;
        *next = r->data + r->at;
        *end = *next + take;
        r->at += take;
        return 0;
    }
};

struct Feed {
    const char* data;
    size_t size;
    size_t at = 0;
    static int32_t Next(void* self, char* byte) {
        auto* f = static_cast<Feed*>(self);
        if (f->at >= f->size) return VCAL_ERR_END_OF_STREAM;
        *byte = f->data[f->at++];
        return 0;
    }
};

void CheckInput(const uint8_t* data, size_t size, size_t runLength) {
    const char* bytes = reinterpret_cast<const char*>(data);
    char* out = nullptr;
    size_t outSize = 0;
    int32_t encoding = -1;
    fuzz::Require(vCal_InputToUtf8(bytes, size, &out, &outSize, &encoding) == 0,
                  "input conversion failed");
    const std::string whole = out != nullptr ? std::string(out, outSize) : std::string(bytes, size);
    if (encoding == VCAL_INPUT_UTF16LE || encoding == VCAL_INPUT_UTF16BE)
        fuzz::Require(IsUtf8Text(out, outSize), "UTF-16 input did not become UTF-8");
    std::free(out);

    Feed feed{bytes, size};
    vCal_Utf8Stream stream;
    vCal_Utf8StreamOpen(&stream, &feed, Feed::Next);
    std::string streamed;
    char byte = 0;
    while (vCal_Utf8NextByte(&stream, &byte) == 0) streamed += byte;
    fuzz::Require(streamed == whole, "byte source differs from the memory conversion");
    vCal_Utf8StreamClose(&stream);

    Runs runs{bytes, size, runLength};
    vCal_ChunkStream source{{nullptr, nullptr}, Runs::Refill, &runs};
    vCal_Utf8Chunks chunks;
    vCal_Utf8ChunksOpen(&chunks, &source);
    std::string chunked;
    while (vCal_ChunkNextByte(&chunks.stream, &byte) == 0) chunked += byte;
    fuzz::Require(chunked == whole, "run source differs from the memory conversion");
    vCal_Utf8ChunksClose(&chunks);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckInput(data, size, size > 0 ? 1 + data[0] % kMostRunLength : 1);
    if (size < 2) return 0;
    const char* label = kLabels[data[0] % kLabelCount];
    const uint8_t flags = data[1];
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    CheckValue(bytes, label);
    const std::string text = CheckLine(bytes, label, flags);
    if (!(flags & kResourcesFlag)) CheckExport(text);
    return 0;
}
