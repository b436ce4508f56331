/*
 * repair_check.cpp - the strict parser's verdict on one repaired block.
 *
 * A block (or a calendar header) is put into a calendar of its own and
 * read by vCal_CheckStream, so the repair pass never keeps a rule of its
 * own about what the strict parser accepts. The error text names lines
 * by number; they are mapped back to the block's lines.
 */
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kvlib/alloc.h"
#include "vcal/repair_internal.h"
#include "vcal/vcal_parser.h"

namespace vcal_repair {
namespace {

constexpr const char* kErrorLine = "Error, line ";

// Checks text and maps the lines of its errors: line numbers first..last
// of the text are the lines 0..count-1 of the caller.
StrictVerdict Check(const std::string& text, uint32_t first, size_t count) {
    StrictVerdict verdict;
    std::string errorText;
    const int32_t code = StrictCheck(text.data(), text.size(), &errorText);
    verdict.clean = code == VCAL_OK;
    size_t at = 0;
    while ((at = errorText.find(kErrorLine, at)) != std::string::npos) {
        at += std::strlen(kErrorLine);
        const unsigned long number = std::strtoul(errorText.c_str() + at, nullptr, 10);
        const size_t lineEnd = errorText.find('\n', at);
        if (verdict.firstError.empty())
            verdict.firstError = errorText.substr(
                at, lineEnd == std::string::npos ? std::string::npos : lineEnd - at);
        if (number >= first && number - first < count)
            verdict.badLines.push_back(static_cast<uint32_t>(number - first));
    }
    if (!verdict.clean && verdict.firstError.empty()) {
        verdict.firstError =
            code == VCAL_ERR_BAD_VERSION ? "VERSION is not 1.0" : "the strict parser refuses it";
    }
    return verdict;
}

}  // namespace

int32_t StrictCheck(const char* text, size_t size, std::string* errorsOut) {
    vCal_MemoryStream source{text, text + size};
    char* errors = nullptr;
    char* warnings = nullptr;
    int32_t versionFound = 0;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    vCal_StreamCounts counts{};
    const int32_t code = vCal_CheckStream(&source, vCal_MemoryNextByte, &errors, &warnings, nullptr,
                                          nullptr, &versionFound, version, &counts);
    bool copied = true;
    if (errorsOut != nullptr) {
        try {
            errorsOut->assign(errors != nullptr ? errors : "");
        } catch (const std::bad_alloc&) {
            copied = false;
        }
    }
    kv_alloc::Free(errors);
    kv_alloc::Free(warnings);
    if (code == VCAL_ERR_NO_MEMORY || !copied) throw std::bad_alloc();
    return code;
}

StrictVerdict CheckBlock(const std::string& blockName, const std::vector<std::string>& lines) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:" + blockName + "\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    text += "END:" + blockName + "\r\nEND:VCALENDAR\r\n";
    constexpr uint32_t kFirstBlockLine = 4;  // after the calendar's two lines and BEGIN
    return Check(text, kFirstBlockLine, lines.size());
}

StrictVerdict CheckHeader(const std::vector<std::string>& lines) {
    std::string text = "BEGIN:VCALENDAR\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    text += "END:VCALENDAR\r\n";
    constexpr uint32_t kFirstHeaderLine = 2;
    return Check(text, kFirstHeaderLine, lines.size());
}

}  // namespace vcal_repair
