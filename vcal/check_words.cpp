/*
 * check_words.cpp - checks of enumerated words (CATEGORIES, CLASS,
 * STATUS) and of the single-run values PRIORITY and RNUM.
 *
 * Enumerated words are compared after vCal_GetOneWordFromLine has
 * upper-cased them and folded inner blank runs to one blank, so
 * "phone   call" is the table's "PHONE CALL". No table word comes near the
 * word buffer's size, so a word too long for the buffer is simply not in
 * the table: it is rejected as an invalid value.
 */
#include <string_view>

#include "vcal/check_internal.h"

namespace {

using namespace vcal_check;

constexpr std::string_view kCategories[] = {
    "APPOINTMENT", "BUSINESS",   "EDUCATION", "HOLIDAY",          "MEETING", "MISCELLANEOUS",
    "PERSONAL",    "PHONE CALL", "SICK DAY",  "SPECIAL OCCASION", "TRAVEL",  "VACATION",
};

constexpr std::string_view kClasses[] = {"PUBLIC", "PRIVATE", "CONFIDENTIAL", "X-"};

constexpr std::string_view kStatuses[] = {
    "ACCEPTED", "NEEDS ACTION", "SENT",      "TENTATIVE", "CONFIRMED",
    "DECLINED", "COMPLETED",    "DELEGATED", "X-",
};

template <size_t N>
bool InTable(const std::string_view (&table)[N], const char* word) {
    for (std::string_view entry : table)
        if (entry == word) return true;
    return false;
}

// CLASS and STATUS: exactly one word of the table.
template <size_t N>
int32_t VerifyOneOf(const std::string_view (&table)[N], const char* line, int32_t value,
                    char* buffer, uint32_t lineNumber) {
    if (line == nullptr || buffer == nullptr) return 0;
    int32_t pos = value;
    if (!LocateValue(line, buffer, lineNumber, &pos)) return 0;
    char word[VCAL_WORD_BUFFER_SIZE] = {};
    const WordEnd end = TakeWord(word, line, &pos);
    if (end == WordEnd::TooLong) return Reject(buffer, VCAL_MSG_INVALID_VALUE, lineNumber);
    if (word[0] == kNul) return RejectAt(buffer, VCAL_MSG_MISSING_VALUE, lineNumber, pos);
    if (!InTable(table, word)) return Reject(buffer, VCAL_MSG_INVALID_VALUE, lineNumber);
    if (end == WordEnd::Semicolon)
        return RejectAt(buffer, VCAL_MSG_ILLEGAL_CHARACTER, lineNumber, pos);
    return 1;
}

// PRIORITY and RNUM: one run of accepted characters right up to the line end.
int32_t VerifyRun(bool (*accepted)(char), const char* line, int32_t value, char* buffer,
                  uint32_t lineNumber) {
    if (line == nullptr || buffer == nullptr) return 0;
    int32_t pos = value;
    if (!LocateValue(line, buffer, lineNumber, &pos)) return 0;
    pos = SkipBlanks(line, pos);
    const int32_t start = pos;
    while (accepted(line[pos])) ++pos;
    if (pos == start) return RejectAt(buffer, VCAL_MSG_MISSING_VALUE, lineNumber, pos);
    if (line[pos] != kCR) return RejectAt(buffer, VCAL_MSG_ILLEGAL_CHARACTER, lineNumber, pos);
    return 1;
}

bool IsLetterOrDigit(char c) { return IsLetter(c) || IsDigit(c); }
bool IsDecimalDigit(char c) { return IsDigit(c); }

}  // namespace

namespace vcal_check {

int32_t CategoriesAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber) {
    if (line == nullptr || buffer == nullptr) return 0;
    int32_t pos = value;
    if (!LocateValue(line, buffer, lineNumber, &pos)) return 0;
    for (;;) {
        char word[VCAL_WORD_BUFFER_SIZE] = {};
        const WordEnd end = TakeWord(word, line, &pos);
        if (end == WordEnd::TooLong) return Reject(buffer, VCAL_MSG_INVALID_VALUE, lineNumber);
        if (word[0] == kNul) return RejectAt(buffer, VCAL_MSG_MISSING_VALUE, lineNumber, pos);
        if (!InTable(kCategories, word)) return Reject(buffer, VCAL_MSG_INVALID_VALUE, lineNumber);
        if (end == WordEnd::Line) return 1;
        ++pos;  // the semicolon
    }
}

int32_t ClassAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber) {
    return VerifyOneOf(kClasses, line, value, buffer, lineNumber);
}

int32_t StatusAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber) {
    return VerifyOneOf(kStatuses, line, value, buffer, lineNumber);
}

int32_t SingleWordAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber) {
    return VerifyRun(IsLetterOrDigit, line, value, buffer, lineNumber);
}

int32_t NumberAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber) {
    return VerifyRun(IsDecimalDigit, line, value, buffer, lineNumber);
}

}  // namespace vcal_check

extern "C" int32_t vCal_VerifyCategories(const char* line, char* buffer, uint32_t lineNumber) {
    return vcal_check::CategoriesAt(line, vcal_check::kValueUnknown, buffer, lineNumber);
}

extern "C" int32_t vCal_VerifyClass(const char* line, char* buffer, uint32_t lineNumber) {
    return vcal_check::ClassAt(line, vcal_check::kValueUnknown, buffer, lineNumber);
}

extern "C" int32_t vCal_VerifyStatus(const char* line, char* buffer, uint32_t lineNumber) {
    return vcal_check::StatusAt(line, vcal_check::kValueUnknown, buffer, lineNumber);
}

extern "C" int32_t vCal_VerifySingleWord(const char* line, char* buffer, uint32_t lineNumber) {
    return vcal_check::SingleWordAt(line, vcal_check::kValueUnknown, buffer, lineNumber);
}

extern "C" int32_t vCal_VerifyNumber(const char* line, char* buffer, uint32_t lineNumber) {
    return vcal_check::NumberAt(line, vcal_check::kValueUnknown, buffer, lineNumber);
}
