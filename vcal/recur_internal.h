/*
 * recur_internal.h - the steps of the recurrence rule expansion, shared by
 * the rule dispatcher and the form files, and visible to the tests.
 *
 * Each form step takes the rule body (the text after the frequency
 * letters), the DTSTART date token and the usable flag. It leaves its
 * list in *out only when it returns 0; a failed step logs its own failed
 * call and destroys what it built.
 */
#ifndef VCAL_RECUR_INTERNAL_H
#define VCAL_RECUR_INTERNAL_H

#include <cstdint>

#include "vcal/chars.h"
#include "vcal/fail.h"
#include "kvlib/kv_date.h"
#include "kvlib/kv_daterecur.h"
#include "kvlib/kv_list.h"
#include "vcal/vcal_recur.h"

namespace vcal_recur {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kNul = '\0';

// Longest interval: more digits make the rule unusable.
constexpr int kMaxIntervalDigits = 4;
// Count after "#": one or two digits; more give the form's maximum.
constexpr int kMaxCountDigits = 2;
// An end date token is 15 (local) or 16 (UTC) characters.
constexpr int kEndDateShort = 15;
constexpr int kEndDateLong = 16;
constexpr int kEndDateBufferSize = kEndDateLong + 1;
// Room for the DTSTART date token (vCal_GetOneDateFromLine copies 16).
constexpr int kDateTokenSize = 17;

// Day selections. Monthly by day: days 1..31, and from the end 1-..31-
// plus one slot for LD. Monthly by position: five occurrences of seven
// week days, counted from the start or from the end of the month.
constexpr int kMonthDaySlots = 31;
constexpr int kMonthEndSlots = 32;
constexpr int kLastDaySlot = kMonthEndSlots - 1;
constexpr int kMaxPosition = 5;
constexpr int kDaysPerWeek = 7;
constexpr int kMonthPosSlots = kMaxPosition * kDaysPerWeek;
constexpr int kYearDaySlots = 366;
constexpr int kYearMonthSlots = 12;

// Id and data sizes of the lists made here.
constexpr uint32_t kWeekDayIdSize = 2;
constexpr uint32_t kMonthStartIdSize = 2;
constexpr uint32_t kMonthDayIdSize = 1;
constexpr uint32_t kSlotIdSize = 2;
constexpr uint32_t kDateDataSize = KV_DATE_RECORD_SIZE;

using vcal_chars::IsAlnum;
using vcal_chars::IsDigit;
using vcal_chars::IsLetter;
inline bool IsBlank(char c) { return vcal_chars::IsBlankOrTab(c); }
inline bool IsLineEnd(char c) { return c == kCR || c == kLF || c == kNul; }

using vcal_fail::Fail;

// Where a date lies against the start and the end date of a rule (both
// belong to it). Codes of KV_DateCompare.
enum class Placement { Before, Inside, After };
int32_t PlaceDate(const KV_Date& date, const RecurParam& param, Placement* placement);

// Index of the first character after the interval digits of body.
int32_t SkipInterval(const char* body);

// Day of the year of date, 1 for 1 January. 0 on a bad record.
int32_t DayOfYear(const KV_Date& date);

// The common tail of both monthly forms: the first day of every
// interval-th month from the start's month, at most count of them, in
// *monthStarts. param->start is restored before returning. formName
// prefixes the log texts.
int32_t GenerateMonthStarts(HList* monthStarts, RecurParam* param, uint32_t count,
                            const char* formName);

}  // namespace vcal_recur

extern "C" {

int32_t GenerateDateFromDailyRule(HList* out, const char* body, const char* dtstartToken,
                                  int32_t* usable);
int32_t GenerateDateFromWeeklyRule(HList* out, const char* body, const char* dtstartToken,
                                   int32_t* usable);
int32_t GenerateDateFromMonthlybypos(HList* out, const char* body, const char* dtstartToken,
                                     int32_t* usable);
int32_t GenerateDateFromMonthlybyday(HList* out, const char* body, const char* dtstartToken,
                                     int32_t* usable);
int32_t GenerateDateFromYearlybymonth(HList* out, const char* body, const char* dtstartToken,
                                      int32_t* usable);
int32_t GenerateDateFromYearlybyday(HList* out, const char* body, const char* dtstartToken,
                                    int32_t* usable);

// First day of the start's month, in the start's year plus 10 but not after
// VCAL_RRULE_LAST_YEAR. Codes of KV_DateSet.
int32_t CopyStartIntoEndPlus10Years(const KV_Date* start, KV_Date* end);

// Week days of a weekly rule, each new one at the head of *days (created
// on the first day). A word that is not a week day makes *usable 0 and
// leaves *days null.
int32_t PutWeeklyDayInList(HList* days, const char* body, int32_t* usable);

// Dates of the flagged days of each month start, from the start to the end
// date of param, each put at the head of *out (id: one byte 0).
int32_t GenvCalMonthlyDate(HList* out, HList monthStarts, const RecurParam* param,
                           const uint8_t* dayFlags, const uint8_t* endFlags);
// Dates of the flagged positions of each month start, id the slot.
int32_t GenvCalMonthlyWeekDay(HList* out, HList monthStarts, const RecurParam* param,
                              const uint8_t* startFlags, const uint8_t* endFlags);

// Steps that log nothing. SetDateFromDateStr: YYYYMMDD at the start of
// text into date; 1 when set. FindUntilDateInRule: the first 15- or
// 16-character run of the body into buffer (kEndDateBufferSize bytes);
// 1 when found.
int32_t SetDateFromDateStr(const char* text, KV_Date* date);
int32_t FindUntilDateInRule(const char* body, char* buffer);
// Flag arrays: kMonthDaySlots / kMonthEndSlots, kMonthPosSlots twice,
// and slots (366 or 12) for GetNumberList. 1 when a flag was set.
int32_t GetMonthlyDayList(uint8_t* dayFlags, uint8_t* endFlags, const char* body);
int32_t GetMonthlyPosList(uint8_t* startFlags, uint8_t* endFlags, const char* body);
int32_t GetNumberList(uint8_t* flags, int32_t slots, const char* body);

// Deletes from result every element equal to an element of exclusions.
int32_t RemoveInvalidDataFromList(HList result, HList exclusions);

}  // extern "C"

#endif
