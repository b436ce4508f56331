/*
 * check_internal.h - scanning helpers shared by the value checks.
 *
 * Every check walks one content line by index, so that an offending
 * character can be reported by its position in the whole line. Character
 * classes are ASCII only: a value check must not change its verdict with
 * the process locale, and bytes above 0x7F are never letters or digits.
 */
#ifndef VCAL_CHECK_INTERNAL_H
#define VCAL_CHECK_INTERNAL_H

#include <cstdint>

#include "vcal/chars.h"
#include "vcal/vcal_check.h"
#include "vcal/vcal_messages.h"
#include "vcal/vcal_tree.h"

namespace vcal_check {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kNul = '\0';
constexpr char kSemicolon = ';';
constexpr char kColon = ':';

// Room for the longest date token vCal_GetOneDateFromLine copies (16) and
// its 0 byte.
constexpr int kDateTokenSize = 17;

using vcal_chars::IsDigit;
using vcal_chars::IsLetter;
using vcal_chars::Upper;
inline bool IsBlank(char c) { return vcal_chars::IsBlankOrTab(c); }
inline bool IsLineEnd(char c) { return c == kCR || c == kLF || c == kNul; }

inline int32_t SkipBlanks(const char* text, int32_t pos) {
    while (IsBlank(text[pos])) ++pos;
    return pos;
}

// Case-insensitive test that text starts with the upper-case word.
bool StartsWithWord(const char* text, const char* upperWord);

// The message a date-time token earns (VCAL_MSG_BAD_DATETIME or
// VCAL_MSG_YEAR_OUT_OF_RANGE), or 0 when it is valid.
int32_t DateTimeProblem(const char* token);

// Formats message into buffer and returns 0, the verdict of a rejecting
// check. The *At forms carry a position.
int32_t Reject(char* buffer, int32_t message, uint32_t lineNumber);
int32_t RejectAt(char* buffer, int32_t message, uint32_t lineNumber, int32_t position);
// Same messages for values that are still accepted.
void Note(char* buffer, int32_t message, uint32_t lineNumber);
void NoteAt(char* buffer, int32_t message, uint32_t lineNumber, int32_t position);

// A value position nobody has worked out yet. The parser, which has just
// recognised the property name, often knows where the value starts and
// hands that to the checks instead (just after the colon); the public
// check functions always start from kValueUnknown.
constexpr int32_t kValueUnknown = -1;

// Finds the value behind name, parameters and colon, unless *pos already
// holds it (anything but kValueUnknown). On failure writes message 17 and
// returns false.
bool LocateValue(const char* line, char* buffer, uint32_t lineNumber, int32_t* pos);

// Checks the date-time that opens line's value, leaving *pos behind it
// (*pos in as for LocateValue).
// False, with the message in buffer, when the value cannot be found, is
// empty, or is not a valid date-time.
bool LeadingDateTime(const char* line, char* buffer, uint32_t lineNumber, int32_t* pos);

// How a value word taken by TakeWord ended.
enum class WordEnd { Line, Semicolon, TooLong };

// One upper-cased value word into a VCAL_WORD_BUFFER_SIZE-byte buffer.
WordEnd TakeWord(char* word, const char* line, int32_t* pos);

// The value checks of the property dispatch, starting from a known value
// position (or kValueUnknown); each vCal_VerifyX is XAt with kValueUnknown.
int32_t SyntaxAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber);
int32_t DateTimeAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber);
int32_t DateListAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber);
int32_t CategoriesAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber);
int32_t ClassAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber);
int32_t StatusAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber);
int32_t SingleWordAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber);
int32_t NumberAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber);
int32_t TimeZoneAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber);
int32_t DayLightAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber);
int32_t AlarmAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber);

// vCal_VerifyProperty with the value position of node's line when the
// caller knows it (else kValueUnknown).
int32_t VerifyPropertyAt(PropertyNode* node, PropertyFlags* flags, char* buffer,
                         uint32_t lineNumber, int32_t value);

}  // namespace vcal_check

#endif
