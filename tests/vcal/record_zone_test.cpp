// A calendar's TZ and DAYLIGHT readings, and the plausibility pass over
// converted records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vcal/vcal_record.h"
#include "vcal/vcal_tree.h"

namespace {

// A calendar's own property list (CR LF added to each line).
class Properties {
public:
    // Appends through a pointer to the last link, so the nodes keep the order of lines; the
    // last-tz-wins and last-daylight-wins cases depend on that order. Each id is looked up from
    // the line's own text, and the malloc'ed copy takes one byte more than line.size() for the
    // terminating zero.
    explicit Properties(const std::vector<std::string>& lines) {
        PropertyNode** tail = &first_;
        for (const std::string& text : lines) {
            const std::string line = text + "\r\n";
            PropertyNode* node = nullptr;
            vCal_CreatePropertyNode(&node);
            node->id = static_cast<uint16_t>(vCal_GetToken(vCal_PropertyNames, line.c_str()));
            node->line = static_cast<char*>(std::malloc(line.size() + 1));
            std::memcpy(node->line, line.c_str(), line.size() + 1);
            *tail = node;
            tail = &node->next;
        }
    }
    ~Properties() { vCal_DestroyPropertyList(&first_); }
    // The destructor destroys the whole list, so a copy would make two objects destroy the same
    // nodes.
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;
    const PropertyNode* first() const { return first_; }

private:
    PropertyNode* first_ = nullptr;
};

constexpr const char* kEastern = "DAYLIGHT:TRUE;-06;19960407T025959;19961027T010000;EST;EDT";

TEST(CalendarZone, TimeZoneAndDaylightReadings) {
    // Uncut, the rule text would be 70 + 2 + 70 = 142 characters: the two names with "-5" between
    // them.
    const std::string longNames = "DAYLIGHT:TRUE;-05;19960407T025959;19961027T010000;" +
                                  std::string(70, 'S') + ";" + std::string(70, 'D');
    // Offsets are in minutes. Without a colon all the digits are hours, so +0530 gives 530 * 60 =
    // 31800, while +01:30 gives 90. The huge value stops at one million hours, -1000000 * 60 =
    // -60000000. The offset comes from TZ lines alone: a DAYLIGHT line puts its own offset into
    // the rule text and leaves this one at 0.
    struct Case {
        const char* id;
        std::vector<std::string> lines;
        int32_t code;
        int32_t offset;
        const char* rule;  // null: no rule text
    } cases[] = {
        {"hours-and-minutes", {"TZ:-05:00"}, 0, -300, nullptr},
        {"hours", {"TZ:-05"}, 0, -300, nullptr},
        {"positive", {"TZ:+01:30"}, 0, 90, nullptr},
        {"four-digits-are-hours", {"TZ:+0530"}, 0, 530 * 60, nullptr},
        {"no-digits", {"TZ:EST"}, VCAL_ERR_BAD_PROPERTY_STR, 0, nullptr},
        {"empty-minutes", {"TZ:+01:"}, VCAL_ERR_BAD_PROPERTY_STR, 0, nullptr},
        {"last-tz-wins", {"TZ:-05", "TZ:+02"}, 0, 120, nullptr},
        {"huge-hours-saturate", {"TZ:-99999999999999"}, 0, -60000000, nullptr},
        {"eastern", {kEastern}, 0, 0, "EST-6EDT"},
        {"half-hour",
         {"DAYLIGHT:TRUE;-00:30;19960407T025959;19961027T010000;AB;CD"},
         0,
         0,
         "AB-0:30CD"},
        {"positive-offset",
         {"DAYLIGHT:TRUE;+10;19961027T020000;19970330T020000;EST;EDT"},
         0,
         0,
         "EST10EDT"},
        {"false", {"DAYLIGHT:FALSE"}, 0, 0, nullptr},
        {"too-short", {"DAYLIGHT:TRUE;+0;19961027T020000;19970330T020000;;"}, 0, 0, nullptr},
        {"no-names-phone",
         {"DAYLIGHT:TRUE;+01;20080330T010000;20081026T020000;;", "TZ:+01"},
         0,
         60,
         nullptr},
        {"fails-its-check", {"DAYLIGHT:TRUE;-06;tomorrow;19961027T010000;EST;EDT"}, 0, 0, nullptr},
        {"cut-to-80", {longNames}, 0, 0, nullptr},
        {"last-daylight-wins",
         {kEastern, "TZ:-06", "DAYLIGHT:TRUE;-07;19960407T025959;19961027T010000;MST;MDT"},
         0,
         -360,
         "MST-7MDT"},
        {"others-ignored", {"VERSION:1.0", "PRODID:-//x//y"}, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Properties properties(c.lines);
        // Pointing at itself makes the start value non-null, so the cases that expect a null rule
        // fail if the call leaves it alone; 12345 does the same for the offset.
        char* rule = reinterpret_cast<char*>(&rule);  // must be overwritten
        int32_t offset = 12345;
        EXPECT_EQ(GetDayLightTZ(properties.first(), &rule, &offset), c.code);
        EXPECT_EQ(offset, c.offset);
        // This row has a null rule in the table but does expect text, so it has to be tested
        // before the null branch. Only the length and the first letters are compared.
        if (std::string(c.id) == "cut-to-80") {
            ASSERT_NE(rule, nullptr);
            EXPECT_EQ(std::strlen(rule), 80u);
            EXPECT_EQ(std::string(rule, 3), "SSS");
        } else if (c.rule == nullptr) {
            EXPECT_EQ(rule, nullptr);
        } else {
            ASSERT_NE(rule, nullptr);
            EXPECT_STREQ(rule, c.rule);
        }
        // The caller owns the rule text and frees it; for the cases without a rule this frees
        // null, which does nothing.
        std::free(rule);
    }
}

TEST(Plausibility, EventsNeedAnEndAfterTheirStart) {
    constexpr uint32_t kStart = 1000000;
    // The times are the input and shown is the expected verdict. All five flags go in as 1, so an
    // expected 0 means that the call cleared the flag. An event with no end after its start is
    // refused with its flags untouched. A to-do stays shown and loses just the flags of times
    // before its start: Due at kStart - 1 goes, Completed at kStart stays. An alarm has to come
    // before the start, so kStart - 15 stays and kStart goes.
    struct Case {
        const char* id;
        uint16_t type;
        bool hasStart;
        uint32_t end, due, completed, aalarm, dalarm;
        int32_t shown;
        int32_t hasDtEnd, hasDue, hasCompleted, hasAAlarm, hasDAlarm;
    } cases[] = {
        {"event-ok", VCAL_ITEM_EVENT, true, kStart + 60, 0, 0, kStart - 15, kStart, 1, 1, 1, 1, 1,
         0},
        {"event-no-end", VCAL_ITEM_EVENT, true, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1},
        {"event-end-equals-start", VCAL_ITEM_EVENT, true, kStart, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1},
        {"todo-due-before", VCAL_ITEM_TODO, true, kStart + 60, kStart - 1, kStart, kStart + 5, 0, 1,
         1, 0, 1, 0, 1},
        {"todo-end-and-completed-before", VCAL_ITEM_TODO, true, kStart - 1, kStart, kStart - 1, 0,
         0, 1, 0, 1, 0, 1, 1},
        {"no-start-nothing-changes", VCAL_ITEM_EVENT, false, 0, 0, 0, kStart, kStart, 1, 1, 1, 1, 1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        PropertyParam r;
        std::memset(&r, 0, sizeof r);
        PropertyFlags& f = r.PropertyFlags;
        f.hasDtStart = c.hasStart ? 1 : 0;
        f.hasDtEnd = f.hasDue = f.hasCompleted = f.hasAAlarm = f.hasDAlarm = 1;
        // In the case without a start both the flag and the time are 0, and even alarms at kStart
        // then keep their flags.
        r.DTStart = c.hasStart ? kStart : 0;
        r.DTEnd = c.end;
        r.Due = c.due;
        r.Completed = c.completed;
        r.AAlarm.RunTime = c.aalarm;
        r.DAlarm.RunTime = c.dalarm;
        // The counter drops by one for a refused item, from 5 to 4, and stays at 5 for one that is
        // shown.
        uint16_t counter = 5;
        EXPECT_EQ(VerifyPropertyForCTimeCompatibility(&r, &counter, c.type), c.shown);
        EXPECT_EQ(counter, c.shown ? 5 : 4);
        EXPECT_EQ(f.hasDtEnd, c.hasDtEnd);
        EXPECT_EQ(f.hasDue, c.hasDue);
        EXPECT_EQ(f.hasCompleted, c.hasCompleted);
        EXPECT_EQ(f.hasAAlarm, c.hasAAlarm);
        EXPECT_EQ(f.hasDAlarm, c.hasDAlarm);
    }
    // Without a counter the verdict is the same; a counter at 0 stays 0.
    PropertyParam r;
    std::memset(&r, 0, sizeof r);
    r.PropertyFlags.hasDtStart = 1;
    // With a start and a DTEnd of 0 this is the event-no-end case again.
    r.DTStart = kStart;
    EXPECT_EQ(VerifyPropertyForCTimeCompatibility(&r, nullptr, VCAL_ITEM_EVENT), 0);
    // Counting down from 0 in a uint16_t would wrap to 65535.
    uint16_t zero = 0;
    EXPECT_EQ(VerifyPropertyForCTimeCompatibility(&r, &zero, VCAL_ITEM_EVENT), 0);
    EXPECT_EQ(zero, 0);
}

}  // namespace
