// Alarms (AALARM, DALARM): only the run time is converted; snooze time,
// repeat count and the alarm's content are not kept in the record.
//
// The run time is the first value word, read into a 40-byte word buffer;
// a longer word is cut to its first 39 characters, which still hold any
// date-time that starts the word (the conversion ignores what follows it).
#include "vcal/record_internal.h"

using namespace vcal_record;

extern "C" int32_t GetAlarmFromStr(AlarmRecord* alarm, const char* line, const char* dayLightRule,
                                   int32_t utcOffset) {
    if (alarm == nullptr || line == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "GetAlarmFromStr (null pointer)");
    int32_t pos = ValuePos(line);
    if (pos < 0) return Fail(VCAL_ERR_BAD_PROPERTY_STR, "GetAlarmFromStr (property str)");
    char word[kWordSize];
    vCal_GetOneWordFromLine(word, sizeof word, line, &pos);
    uint32_t time = 0;
    const int32_t code = ConvertTime(word, &time, dayLightRule, utcOffset);
    if (code != 0) return Fail(code, "GetAlarmFromStr: vCal_ConvertDateStrToMinute");
    alarm->RunTime = time;
    return 0;
}
