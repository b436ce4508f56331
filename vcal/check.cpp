/*
 * check.cpp - provisional value checks: every value is accepted until the
 * real checks land.
 */
#include "vcal/vcal_check.h"

extern "C" {
int32_t vCal_VerifyProperty(PropertyNode*, PropertyFlags*, char* buffer, uint32_t) {
    if (buffer) buffer[0] = '\0';
    return 1;
}
int32_t vCal_VerifySyntax(const char*, char*, uint32_t) { return 1; }
int32_t vCal_VerifyDateTime(const char*, char*, uint32_t) { return 1; }
int32_t vCal_VerifyDateTimeString(const char*, char*, uint32_t) { return 1; }
int32_t vCal_VerifyDateList(const char*, char*, uint32_t) { return 1; }
int32_t vCal_VerifyAlarm(const char*, char*, uint32_t) { return 1; }
int32_t vCal_VerifyDuration(const char*) { return 1; }
int32_t vCal_VerifyCategories(const char*, char*, uint32_t) { return 1; }
int32_t vCal_VerifyClass(const char*, char*, uint32_t) { return 1; }
int32_t vCal_VerifyStatus(const char*, char*, uint32_t) { return 1; }
int32_t vCal_VerifySingleWord(const char*, char*, uint32_t) { return 1; }
int32_t vCal_VerifyNumber(const char*, char*, uint32_t) { return 1; }
int32_t vCal_VerifyTimeZone(const char*, char*, uint32_t) { return 1; }
int32_t vCal_VerifyDayLight(const char*, char*, uint32_t) { return 1; }
int32_t vCal_VerifyVersion(const char*, char* buffer, uint32_t, char* version) {
    if (buffer) buffer[0] = '\0';
    if (version) version[0] = '\0';
    return 0;
}
int32_t vCal_VerifyRecurrenceRule(const char*, char*, uint32_t) { return 1; }
int32_t vCal_VerifyWeekdayList(const char*, int32_t*) { return 1; }
int32_t vCal_VerifyRuleEnd(const char*, char* endDate) {
    if (endDate) endDate[0] = '\0';
    return 1;
}
}
