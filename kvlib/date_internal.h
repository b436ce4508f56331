/*
 * date_internal.h - the wide day count shared by the date modules.
 *
 * A serial is the DayId without its 16-bit limit (1 January 1991 = 1,
 * earlier days zero or negative), defined for every year 0..65535.
 */
#ifndef KVLIB_DATE_INTERNAL_H
#define KVLIB_DATE_INTERNAL_H

#include <stdint.h>

#include "kvlib/kv_date.h"

namespace kvdate {

// Serial of 1 January of year.
int32_t SerialOfYearStart(int32_t year);
// Serial of a record; KV_DATE_ERR_NULL_DATE null, KV_DATE_ERR_MONTH_RANGE month above 11.
int32_t ReadSerial(const KV_Date* date, int32_t* serial);
// Stores the day of serial through KV_DateSet; KV_DATE_ERR_RANGE outside years 0..65535.
int32_t SetFromSerial(KV_Date* date, int64_t serial);
// 0 = Sunday .. 6 = Saturday, for any serial.
int32_t WeekDayOfSerial(int32_t serial);
// Stores day (cut to the month's length) of the month monthIndex, counted
// from January of year 0; KV_DATE_ERR_RANGE outside years 0..65535.
int32_t SetMonthCut(KV_Date* date, uint16_t day, int64_t monthIndex);

}  // namespace kvdate

#endif
