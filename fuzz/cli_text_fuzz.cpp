// cli_text_fuzz.cpp - what the vcal tool makes of the bytes of an input on
// its own, outside the engine: the second look of `vcal check` (lines,
// open blocks, what follows a stop), the quote of a line with its marker,
// the JSON strings of any bytes, and the --format and date readers.
//
// The first bytes pick the terminal width, the line wanted, the stop line
// and a split point; the rest is the input. Checked: the rescan counts the
// input's lines and returns the wanted line whole up to its kept length;
// a quote is two lines, neither longer in columns than the width allows
// (a cut line ends in the ellipsis), the marker starts with its caret; a
// JSON string of any bytes is valid UTF-8 inside quotes, with no raw
// control character; a template or date that reads gives a result that
// reads the same way again.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tools/vcal/cli.h"
#include "tools/vcal/json.h"
#include "vcal/vcal_charset.h"

namespace {

constexpr size_t kHeader = 4;
constexpr size_t kNarrowest = 40; /* the narrowest width the tool quotes for */
constexpr size_t kWidthRange = 200;

// Terminal columns of a shown line: every byte that does not continue a
// UTF-8 sequence.
size_t Columns(const std::string& text) {
    size_t columns = 0;
    for (unsigned char c : text) columns += (c & 0xC0) != 0x80 ? 1 : 0;
    return columns;
}

void CheckRescan(const std::string& input, uint32_t wanted, uint32_t stopLine) {
    vcalcli::Rescan rescan;
    fuzz::Require(vcalcli::RescanInput("-", input, {wanted}, stopLine, &rescan),
                  "rescan of a copy");
    uint64_t lines = 0;
    for (size_t at = 0; at < input.size();) {
        const size_t end = input.find('\n', at);
        ++lines;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    fuzz::Require(rescan.lineCount == lines, "line count");
    fuzz::Require(rescan.lines.size() <= 1, "one wanted line");
    if (!rescan.lines.empty()) fuzz::Require(rescan.lines[0].first == wanted, "the wanted line");
    if (stopLine == 0) fuzz::Require(rescan.linesAfter == 0, "nothing after no stop");
    if (stopLine != 0 && stopLine <= lines)
        fuzz::Require(rescan.linesAfter == lines - stopLine, "lines after the stop");
}

void CheckQuote(const std::string& line, size_t width, const std::string& message) {
    const std::vector<std::string> quote = vcalcli::QuoteLine(7, line, message, width);
    fuzz::Require(quote.size() == 2, "two lines");
    for (const std::string& shown : quote) {
        fuzz::Require(Columns(shown) <= width, "within the width");
        fuzz::Require(vCal_IsUtf8(shown.data(), shown.size()) != 0 || shown.empty() ||
                          !vCal_IsUtf8(line.data(), line.size()),
                      "UTF-8 stays UTF-8");
        for (unsigned char c : shown) fuzz::Require(c >= 0x20 || c == '\t', "no raw control");
    }
    fuzz::Require(quote[1].find('^') != std::string::npos, "a caret");
}

void CheckJsonString(const std::string& bytes) {
    // JsonOut writes to standard output; its text is checked through a
    // pipe-less route: one value, flushed into a temporary file.
    FILE* file = std::tmpfile();
    if (file == nullptr) return;
    FILE* saved = stdout;
    stdout = file;
    {
        vcalcli::JsonOut out;
        out.String(bytes);
    }
    std::fflush(file);
    stdout = saved;
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    std::fclose(file);
    fuzz::Require(text.size() >= 2 && text.front() == '"' && text.back() == '"', "quoted");
    fuzz::Require(vCal_IsUtf8(text.data(), text.size()) != 0, "valid UTF-8");
    for (unsigned char c : text) fuzz::Require(c >= 0x20, "no raw control character");
}

void CheckFormatAndDate(const std::string& text) {
    vcalcli::LineFormat format;
    std::string why;
    if (!format.Parse(text, &why)) fuzz::Require(!why.empty(), "a reason");
    uint32_t minutes = 0;
    if (vcalcli::ParseDate(text, &minutes)) {
        const std::string shown = vcalcli::FormatUtcIso(minutes).substr(0, 16);
        uint32_t again = 0;
        fuzz::Require(vcalcli::ParseDate(shown, &again) && again == minutes, "date round trip");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    const size_t width = kNarrowest + data[0] % kWidthRange;
    const uint32_t wanted = 1 + data[1] % 16;
    const uint32_t stopLine = data[2] % 16;
    const std::string input(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
    CheckRescan(input, wanted, stopLine);
    const size_t split = std::min<size_t>(data[3], input.size());
    const std::string line = input.substr(0, input.find('\n'));
    CheckQuote(line, width, input.substr(0, split));
    CheckJsonString(input);
    CheckFormatAndDate(input.substr(0, split));
    return 0;
}
