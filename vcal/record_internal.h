/*
 * record_internal.h - the property steps of the item record conversion,
 * one per kind of property, shared by the conversion walk and visible to
 * the tests.
 *
 * Every step reads the property's whole stored line (name, parameters,
 * ":", value, CR LF), finds the value after the first ":" and fills one
 * field. A failing step logs under its own name and leaves the field as it
 * was, except where its comment says otherwise.
 */
#ifndef VCAL_RECORD_INTERNAL_H
#define VCAL_RECORD_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "vcal/chars.h"
#include "vcal/fail.h"
#include "vcal/reader_internal.h"
#include "vcal/vcal_record.h"

namespace vcal_record {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kNul = '\0';

// Word buffers of the alarm and category steps: 39 characters and a 0
// byte. A longer word is cut to its first 39 characters.
constexpr size_t kWordSize = VCAL_WORD_BUFFER_SIZE;
// vCal_GetOneDateFromLine copies at most 16 characters and a 0 byte.
constexpr size_t kDateTokenSize = 17;
// The daylight rule text holds at most 80 characters; more are cut.
constexpr size_t kDayLightRuleSize = 81;
// A daylight rule text shorter than this is not usable.
constexpr size_t kDayLightRuleMin = 3;

using vcal_chars::IsAlnum;
using vcal_chars::IsDigit;
using vcal_chars::IsLetter;
using vcal_chars::Upper;
inline bool IsBlank(char c) { return vcal_chars::IsBlankOrTab(c); }

// A text field being collected during one conversion: it knows its
// length and room, so a field collected from many lines is never measured
// or copied again as values are appended.
struct TextField {
    vcal_words::GrowingText text;
};

TextField OpenTextField(char** text);

// Appends the value of line to the field as vCal_mallocCopy2ndStrValueInFirst_QP
// does (that value alone decoded: quoted-printable, CHARSET to UTF-8, the
// escapes "\;", "\,", "\\") and, with multiValue, turns every unescaped
// ";" of the value into a line feed. Codes: 0, VCAL_ERR_BAD_PROPERTY_STR, VCAL_ERR_NO_MEMORY (field
// unchanged).
int32_t AppendTextValue(TextField& field, const char* line, bool multiValue);

using vcal_fail::Fail;

// Index just after the first ":" of line, or -1 when it has none.
int32_t ValuePos(const char* line);

// A signed 32-bit number from a run of digits; a run too long for it
// gives the largest value instead of wrapping.
int32_t SaturatedNumber(const char* digits, size_t length);

// vCal_ConvertDateStrToMinute with the item's offset (held in 16 bits
// there; larger magnitudes are limited to what fits).
int32_t ConvertTime(const char* text, uint32_t* result, const char* dayLightRule,
                    int32_t utcOffset);

// Parts of a record a conversion can leave out for a reader that never
// looks at them. What is left out is neither read nor allocated: the
// presence flags still say what the item has, the fields stay as
// vCal_InitializePropertyParam leaves them (null, zero, empty chain).
enum RecordSkip : uint32_t {
    kSkipNothing = 0,
    // RRULE and EXRULE are not expanded: RRuleDates and ExRuleDates stay
    // null and the rule flags are the node's, even for a rule that cannot
    // be read.
    kSkipRuleDates = 1u << 0,
    // The EXDATE and RDATE chains stay empty.
    kSkipDateLists = 1u << 1,
    // ATTACH, ATTENDEE, RELATED-TO, RESOURCES and UID stay null.
    kSkipLinkTexts = 1u << 2,
    // The alarms, DCREATED and COMPLETED stay zero.
    kSkipBookkeeping = 1u << 3,
    // Only what a row of an item list shows is read: SUMMARY, CATEGORIES,
    // STATUS, and DESCRIPTION where no SUMMARY converted (the row's title
    // then); every other field stays as initialised.
    kSkipBeyondRow = 1u << 4,
};

// ChangeFormatPTreeToCTime leaving out the parts skip names (a
// combination of RecordSkip bits); with kSkipNothing it is that function.
int32_t ConvertItem(const void* itemNode, uint16_t itemType, PropertyParam* record,
                    const char* dayLightRule, int32_t utcOffset, uint32_t skip);

}  // namespace vcal_record

extern "C" {

// The offset is local time minus UTC in minutes (applied to local times).
int32_t GetTarvapiTimeFromStr(uint32_t* field, const char* line, const char* dayLightRule,
                              int32_t utcOffset);
// EXDATE, RDATE: the chain hangs behind head; it is replaced only when the
// whole list converted.
int32_t GetMultiTarvapiTimeFromStr(MultiDate* head, const char* line, const char* dayLightRule,
                                   int32_t utcOffset);
// AALARM, DALARM: the run time only.
int32_t GetAlarmFromStr(AlarmRecord* alarm, const char* line, const char* dayLightRule,
                        int32_t utcOffset);

int32_t GetCategories(uint16_t* field, const char* line);
int32_t GetClass(int32_t* field, const char* line, uint16_t itemType);
int32_t GetPriorityFromStr(int32_t* field, const char* line, uint16_t itemType);
int32_t GetNumberFromStr(int32_t* field, const char* line);
// field holds VCAL_STATUS_SIZE bytes.
int32_t GetStatus(char* field, const char* line);
// Accepted and not converted.
int32_t GetTransp(const char* line);
int32_t Get_X_(const char* line);

// Replaces every ";" of *field by a line feed.
int32_t FormatMultiValueProperty(char** field);
// The byte an "=XY" pair stands for (hex digits of either case, every
// value from 00 to FF); two characters that are not hex digits give "^".
char QPHexPairToChar(char first, char second);

}  // extern "C"

#endif
