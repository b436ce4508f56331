// What the expansion and the conversion report: each failed step under
// its own name, then each caller under its own; ordinary outcomes
// (unusable rules, the end of a list, a TZ without digits) report nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "errlog/errlog.h"
#include "kvlib/kv_list.h"
#include "vcal/record_internal.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_recur.h"
#include "support/capture_log.h"
#include "support/records.h"

namespace {

using Report = vcal_test::LogReport;
using vcal_test::ClearLog;
using vcal_test::LoggedReports;

// A whole property line with its name and line end, because vCal_GenerateDateFromRrule is given
// lines and not bare values.
constexpr const char* kStart = "DTSTART:19960401T090000\r\n";

// Converts an event made of lines and releases everything.
int32_t Convert(const std::vector<std::string>& lines, uint16_t type = VCAL_ITEM_EVENT) {
    VEventNode* node = nullptr;
    vCal_CreateVEventNode(&node);
    // tail points at the link to fill next, first the head and then the last node's next, so the
    // properties keep the order of lines.
    PropertyNode** tail = &node->properties;
    for (const std::string& text : lines) {
        // The line end is added here, so the cases that use Convert leave it out, while those that
        // use ExpandRule write it themselves.
        const std::string line = text + "\r\n";
        PropertyNode* p = nullptr;
        vCal_CreatePropertyNode(&p);
        p->id = static_cast<uint16_t>(vCal_GetToken(vCal_PropertyNames, line.c_str()));
        // The text is copied to the heap because the node owns its line and outlives this turn of
        // the loop.
        p->line = static_cast<char*>(std::malloc(line.size() + 1));
        std::memcpy(p->line, line.c_str(), line.size() + 1);
        // The flags have to agree with the list, so each property sets its own; an id without a
        // flag gives null and is skipped.
        if (int32_t* flag = vCal_PropertyFlagOf(&node->propertyFlags, p->id)) *flag = 1;
        *tail = p;
        tail = &p->next;
    }
    PropertyParam r;
    std::memset(&r, 0, sizeof r);
    // The code is kept while the record and the node are released, so the cleanup runs after a
    // failed conversion too. It also runs before the reports are read, so anything it logged would
    // show up in the comparison.
    const int32_t code = ChangeFormatPTreeToCTime(node, type, &r, nullptr, 0);
    vcal_test::ReleaseRecord(&r);
    vCal_DestroyVEventList(&node);
    return code;
}

// Calls the expansion without a conversion around it, so the reports end at
// vCal_GenerateDateFromRrule. Whether the rule was usable is not passed on; only the code matters
// here.
int32_t ExpandRule(const char* rule, const char* start = kStart) {
    HList dates = nullptr;
    int32_t usable = 0;
    const int32_t code = vCal_GenerateDateFromRrule(&dates, rule, start, &usable);
    if (dates != nullptr) KV_ListDestroy(&dates);
    return code;
}

constexpr uint32_t kVcal = ERRLOG_ID_VCAL;

// The reports are listed from the innermost step outwards, each with the same code. A weekly rule
// without days gives three: the weekly generator, vCal_GenerateDateFromRrule, then
// ChangeFormatPTreeToCTime. The texts are compared exactly, including "(null)" and "GetCLass", so
// rewording a message in the library means changing its row here. In february-31 the rule names
// month 2 while the start falls on day 31. In exdate-list the first date is good, but the short
// second one fails the whole conversion.
TEST(RecordLog, FailuresAreReportedByEveryStepOnTheWay) {
    struct Case {
        const char* id;
        // Stored as a function so that nothing runs while the table is being built; each case runs
        // only after the log has been cleared.
        std::function<int32_t()> run;
        int32_t code;
        std::vector<Report> reports;
    } cases[] = {
        {"weekly-without-days",
         [] {
             return Convert({"DTSTART:19960401T090000", "RRULE:W1 #2"});
         },
         KV_RECUR_ERR_NO_INCLUDE_LIST,
         {{kVcal, KV_RECUR_ERR_NO_INCLUDE_LIST, "GenerateDateFromWeeklyRule: KV_DateGenRecur"},
          {kVcal, KV_RECUR_ERR_NO_INCLUDE_LIST,
           "vCal_GenerateDateFromRrule: GenerateDateFromWeeklyRule"},
          {kVcal, KV_RECUR_ERR_NO_INCLUDE_LIST,
           "ChangeFormatPTreeToCTime: vCal_GenerateDateFromRrule 1"}}},
        {"february-31",
         [] { return ExpandRule("RRULE:YM1 2 #2\r\n", "DTSTART:19960131T090000\r\n"); },
         KV_DATE_ERR_DAY_PAST_MONTH,
         {{kVcal, KV_DATE_ERR_DAY_PAST_MONTH, "(null)"},
          {kVcal, KV_DATE_ERR_DAY_PAST_MONTH,
           "vCal_GenerateDateFromRrule: GenerateDateFromYearlybymonth"}}},
        {"class",
         [] { return Convert({"CLASS:SECRET"}); },
         VCAL_ERR_BAD_CLASS,
         {{kVcal, VCAL_ERR_BAD_CLASS, "GetClass"},
          {kVcal, VCAL_ERR_BAD_CLASS, "ChangeFormatPTreeToCTime: GetCLass"}}},
        {"start-date",
         [] { return Convert({"DTSTART:19960230T090000"}); },
         VCAL_ERR_BAD_DAY,
         {{kVcal, VCAL_ERR_BAD_DAY, "vCal_ConvertDateStrToMinute (day)"},
          {kVcal, VCAL_ERR_BAD_DAY, "GetTarvapiTimeFromStr: vCal_ConvertDateStrToMinute"},
          {kVcal, VCAL_ERR_BAD_DAY, "ChangeFormatPTreeToCTime: GetTarvapiTimeFromStr 5"}}},
        {"exdate-list",
         [] { return Convert({"EXDATE:19960401T090000;1996"}); },
         VCAL_ERR_BAD_DATETIME,
         {{kVcal, VCAL_ERR_BAD_DATETIME, "vCal_ConvertDateStrToMinute (date 3)"},
          {kVcal, VCAL_ERR_BAD_DATETIME, "GetMultiTarvapiTimeFromStr: vCal_ConvertDateStrToMinute"},
          {kVcal, VCAL_ERR_BAD_DATETIME,
           "ChangeFormatPTreeToCTime: GetMultiTarvapiTimeFromStr 1"}}},
        {"priority",
         [] { return Convert({"PRIORITY:"}); },
         VCAL_ERR_BAD_PROPERTY_STR,
         {{kVcal, VCAL_ERR_BAD_PROPERTY_STR, "GetPriorityFromStr (property str)"},
          {kVcal, VCAL_ERR_BAD_PROPERTY_STR, "ChangeFormatPTreeToCTime: GetPriorityFromStr"}}},
        {"no-type",
         [] { return Convert({"SUMMARY:x"}, 7); },
         VCAL_ERR_BAD_ITEM_TYPE,
         {{kVcal, VCAL_ERR_BAD_ITEM_TYPE, "ChangeFormatPTreeToCTime (no type)"}}},
        {"unusable-rule-is-silent",
         [] {
             // A rule that cannot be used is no error: the conversion returns 0 and logs nothing.
             return Convert({"DTSTART:19960401T090000", "RRULE:Q1 #5"});
         },
         0,
         {}},
        {"expansion-is-silent",
         [] {
             // Runs a rule and an exclusion rule through normal expansion, where reaching the end
             // of a list must not be logged as a failure.
             return Convert({"DTSTART:19960401T090000", "RRULE:MP1 1+ MO #3", "EXRULE:YD1 100 #2"});
         },
         0,
         {}},
        {"tz-without-digits-is-silent",
         [] {
             // This node lives on the stack and points at a literal, so it must not be given to a
             // destroy function. The call returns an error code, yet the log has to stay empty.
             PropertyNode tz{VCAL_PROP_TZ, const_cast<char*>("TZ:EST\r\n"), nullptr};
             char* rule = nullptr;
             int32_t offset = 0;
             return GetDayLightTZ(&tz, &rule, &offset);
         },
         VCAL_ERR_BAD_PROPERTY_STR,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Reports pile up across calls, so without this a case would also see those of the cases
        // before it.
        ClearLog();
        EXPECT_EQ(c.run(), c.code);
        // The whole list is compared, so an extra report fails the case just as a missing one
        // does. The case must have run before this line.
        EXPECT_EQ(LoggedReports(), c.reports);
    }
}

}  // namespace
