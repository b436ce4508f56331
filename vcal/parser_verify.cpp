/*
 * parser_verify.cpp - the parser's whole-block checks (required and
 * misplaced properties) and the BEGIN/END line check.
 *
 * Which property belongs where is read from the PropertyFlags layout: the
 * calendar group is the run DAYLIGHT..VERSION, the entity group the run
 * ATTACH..DUE, so a flag added in the wrong place shows up here at once.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vcal/chars.h"
#include "vcal/fail.h"
#include "vcal/check_internal.h"
#include "vcal/parser_internal.h"

namespace vcal_parser {

namespace {

// BEGIN and END name at most this many letters of the block name.
constexpr int32_t kBlockNameMax = 14;

using vcal_chars::IsBlankOrTab;
using vcal_chars::IsLetter;
using vcal_chars::Upper;

bool AnySet(const int32_t* first, const int32_t* last) {
    for (; first <= last; ++first)
        if (*first != 0) return true;
    return false;
}

}  // namespace

int32_t VerifyAllProperty(const PropertyFlags& flags, Messages* msgs, uint32_t line, int32_t kind) {
    static constexpr const char* kSelf = "vCal_VerifyAllProperty";
    static constexpr const char* kStep = "vCal_AppendErrMesg";
    int32_t rc = VCAL_OK;
    if (kind == VCAL_BLOCK_CALENDAR) {
        if (flags.hasVersion == 0) {
            char buffer[VCAL_MESSAGE_BUFFER_SIZE] = {};
            rc = vCal_MakeErrMesg(buffer, VCAL_MSG_VERSION_MISSING, nullptr, nullptr);
            if (rc == VCAL_OK) rc = msgs->Append(VCAL_PROP_VERSION, buffer);
            if (rc != VCAL_OK) return FailStep(rc, kSelf, kStep, 1);
        }
        if (AnySet(&flags.hasAttach, &flags.hasDue)) {
            rc = msgs->Add(VCAL_MSG_ENTITY_IN_CALENDAR, VCAL_KIND_MISPLACED, line, nullptr, false);
            if (rc != VCAL_OK) return FailStep(rc, kSelf, kStep, 2);
        }
        return VCAL_OK;
    }
    if (kind != VCAL_BLOCK_EVENT && kind != VCAL_BLOCK_TODO) return VCAL_OK;
    if (AnySet(&flags.hasDaylight, &flags.hasVersion)) {
        const int32_t number =
            kind == VCAL_BLOCK_EVENT ? VCAL_MSG_CALENDAR_IN_EVENT : VCAL_MSG_CALENDAR_IN_TODO;
        rc = msgs->Add(number, VCAL_KIND_MISPLACED, line, nullptr, false);
        if (rc != VCAL_OK) return FailStep(rc, kSelf, kStep, 3);
    }
    if (kind == VCAL_BLOCK_EVENT) {
        if (flags.hasDtStart == 0) {
            rc = msgs->Add(VCAL_MSG_START_MISSING, VCAL_KIND_MISSING_START_END, line, nullptr,
                           false);
            if (rc != VCAL_OK) return FailStep(rc, kSelf, kStep, 4);
        }
        if (flags.hasDtEnd == 0) {
            rc = msgs->Add(VCAL_MSG_END_MISSING, VCAL_KIND_MISSING_START_END, line, nullptr, false);
            if (rc != VCAL_OK) return FailStep(rc, kSelf, kStep, 5);
        }
    }
    return VCAL_OK;
}

}  // namespace vcal_parser

extern "C" {

int32_t vCal_VerifyAllProperty(const PropertyFlags* flags, char** errmesg, char** warning,
                               uint32_t line, int32_t kind) {
    if (flags == nullptr || errmesg == nullptr)
        return vcal_parser::Fail(VCAL_ERR_NULL_ARG, "vCal_VerifyAllProperty (nullptr)");
    vcal_parser::Messages msgs{errmesg, warning};
    return vcal_parser::VerifyAllProperty(*flags, &msgs, line, kind);
}

int32_t vCal_VerifyBeginEndLine(const char* line, char* buffer, uint32_t lineNumber) {
    if (buffer == nullptr) return 0;
    buffer[0] = '\0';
    if (line == nullptr) return 0;
    if (vcal_parser::IsPlainBlockLine(line)) return 1;
    int failed = 0;  // message of the last failed step
    int32_t failedAt = 0;
    int32_t i = 0;

    // The keyword: letters only, up to the separator.
    while (line[i] != '\0' && line[i] != ':' && !vcal_parser::IsBlankOrTab(line[i])) {
        if (!vcal_parser::IsLetter(line[i])) failed = VCAL_MSG_MISSING_COLON;
        ++i;
    }
    while (vcal_parser::IsBlankOrTab(line[i])) ++i;
    if (line[i] == ':') {
        ++i;
    } else {
        failed = VCAL_MSG_MISSING_COLON;
    }
    while (vcal_parser::IsBlankOrTab(line[i])) ++i;

    char name[vcal_parser::kBlockNameMax + 1];
    int32_t n = 0;
    while (n < vcal_parser::kBlockNameMax && vcal_parser::IsLetter(line[i]))
        name[n++] = vcal_parser::Upper(line[i++]);
    name[n] = '\0';
    // The length picks the one block name that can match, so at most one
    // comparison runs.
    const auto is = [&](const char* block, std::size_t size) {
        return static_cast<std::size_t>(n) == size && std::memcmp(name, block, size) == 0;
    };
    if (!is("VCALENDAR", 9) && !is("VEVENT", 6) && !is("VTODO", 5)) failed = VCAL_MSG_INVALID_VALUE;

    while (vcal_parser::IsBlankOrTab(line[i])) ++i;
    if (line[i] != '\r' && line[i] != '\0') {
        failed = VCAL_MSG_ILLEGAL_CHARACTER;
        failedAt = i;
    }
    if (failed == 0) return 1;
    vCal_MakeErrMesg(buffer, failed, &lineNumber,
                     failed == VCAL_MSG_ILLEGAL_CHARACTER ? &failedAt : nullptr);
    return 0;
}

}  // extern "C"
