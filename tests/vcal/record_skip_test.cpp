// Item records that leave parts out: what each part leaves empty, and that
// everything else is what the whole conversion makes of the same item.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vcal/record_internal.h"
#include "vcal/vcal_record.h"
#include "support/parse_text.h"
#include "support/records.h"

namespace {

using namespace vcal_record;

// One event with a line of every part, texts quoted-printable and escaped
// so that a decoding left out would show.
const char kCalendar[] = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n"
                         "BEGIN:VEVENT\r\n"
                         "UID:item-1@example.com\r\n"
                         "DCREATED:19960301T090000Z\r\n"
                         "SUMMARY;ENCODING=QUOTED-PRINTABLE:Caf=C3=A9 1+1=3D2\r\n"
                         "DESCRIPTION:First\\, second\r\n"
                         "LOCATION:Room 4\r\n"
                         "ATTACH:http://example.com/agenda\r\n"
                         "ATTENDEE;ROLE=ORGANIZER:John Smith <jsmith@host.example>\r\n"
                         "RELATED-TO:item-0@example.com\r\n"
                         "RESOURCES:PROJECTOR;VCR\r\n"
                         "CATEGORIES:BUSINESS\r\n"
                         "CLASS:PRIVATE\r\n"
                         "PRIORITY:2\r\n"
                         "STATUS:CONFIRMED\r\n"
                         "DTSTART:19960401T120000Z\r\n"
                         "DTEND:19960401T130000Z\r\n"
                         "AALARM:19960401T114500Z\r\n"
                         "DALARM:19960401T115000Z\r\n"
                         "RRULE:D1 #5\r\n"
                         "EXRULE:D2 #2\r\n"
                         "EXDATE:19960403T120000Z\r\n"
                         "RDATE:19960410T120000Z;19960411T120000Z\r\n"
                         "END:VEVENT\r\nEND:VCALENDAR\r\n";

struct Converted : vcal_test::Record {
    // Starts at -1, a value no test expects, so a record on which Convert was never called cannot
    // pass as a successful conversion.
    int32_t code = -1;
};

// The code is stored instead of asserted here, because some tests expect a failing conversion. The
// offset of 0 makes no difference to these items: their times end in Z and are universal already.
void Convert(const VEventNode* node, uint32_t skip, Converted* out) {
    out->code = ConvertItem(node, VCAL_ITEM_EVENT, &out->r, nullptr, 0, skip);
}

// Building a std::string from a null pointer is undefined, so null becomes a visible word. That
// also keeps a missing text apart from an empty one in the comparisons.
std::string Text(const char* text) { return text ? text : "<null>"; }

// The fields no part leaves out, and the presence flags, are equal.
void ExpectSameShownFields(const PropertyParam& whole, const PropertyParam& part) {
    // Compared as raw bytes over the whole flag struct: a skipped part must still show as present.
    // With kSkipRuleDates, for example, hasRRule keeps its value although RRuleDates is null.
    EXPECT_EQ(std::memcmp(&whole.PropertyFlags, &part.PropertyFlags, sizeof whole.PropertyFlags),
              0);
    EXPECT_EQ(Text(part.Summary), Text(whole.Summary));
    EXPECT_EQ(Text(part.Description), Text(whole.Description));
    EXPECT_EQ(Text(part.Location), Text(whole.Location));
    EXPECT_EQ(part.DTStart, whole.DTStart);
    EXPECT_EQ(part.DTEnd, whole.DTEnd);
    EXPECT_EQ(part.Categories, whole.Categories);
    EXPECT_EQ(part.Class, whole.Class);
    EXPECT_EQ(part.Priority, whole.Priority);
    EXPECT_STREQ(part.Status, whole.Status);
}

// The item is converted once with nothing skipped, and that record is the reference for each mask.
// The checks run both ways: a skipped field must be empty, and a field outside the mask must equal
// the reference.
TEST(RecordSkip, EachPartIsLeftEmptyAndTheRestIsTheWholeConversion) {
    vcal_test::Parsed parsed = vcal_test::ParseText(kCalendar);
    ASSERT_EQ(parsed.code, 0) << parsed.errors;
    const VEventNode* node = parsed.tree->firstCalendar->events;
    ASSERT_NE(node, nullptr);

    Converted whole;
    Convert(node, kSkipNothing, &whole);
    ASSERT_EQ(whole.code, 0);
    // The item fills every part, so an empty one below is the skip's.
    ASSERT_NE(whole.r.RRuleDates, nullptr);
    ASSERT_NE(whole.r.ExRuleDates, nullptr);
    ASSERT_NE(whole.r.ExDate.Next, nullptr);
    ASSERT_NE(whole.r.RDate.Next, nullptr);
    ASSERT_NE(whole.r.Uid, nullptr);
    ASSERT_NE(whole.r.AAlarm.RunTime, 0u);
    // Traced: =C3=A9 is already a valid UTF-8 pair and stays as those two bytes, and =3D becomes
    // "=", so "1+1=3D2" reads "1+1=2". An undecoded summary would still show the "=" pairs.
    EXPECT_EQ(Text(whole.r.Summary), "Caf\xC3\xA9 1+1=2");

    struct Case {
        const char* id;
        uint32_t skip;
    };
    // Each bit is tried alone to show that it empties its own part and no other, then all four
    // together to show that they combine.
    const Case cases[] = {
        {"rule-dates", kSkipRuleDates},
        {"date-lists", kSkipDateLists},
        {"link-texts", kSkipLinkTexts},
        {"bookkeeping", kSkipBookkeeping},
        {"all", kSkipRuleDates | kSkipDateLists | kSkipLinkTexts | kSkipBookkeeping},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Converted part;
        Convert(node, c.skip, &part);
        EXPECT_EQ(part.code, 0);
        ExpectSameShownFields(whole.r, part.r);
        const PropertyParam& r = part.r;
        const PropertyParam& w = whole.r;
        const bool rules = c.skip & kSkipRuleDates;
        // Comparing the null test with the bool checks both directions in one line: null when the
        // bit is set, not null when it is clear.
        EXPECT_EQ(r.RRuleDates == nullptr, rules);
        EXPECT_EQ(r.ExRuleDates == nullptr, rules);
        const bool lists = c.skip & kSkipDateLists;
        EXPECT_EQ(r.ExDate.Next == nullptr, lists);
        EXPECT_EQ(r.RDate.Next == nullptr, lists);
        const bool links = c.skip & kSkipLinkTexts;
        // Pointers to members let the same check run over the five text fields. A new link text
        // needs its own entry here and a line in kCalendar to fill it.
        for (char* const PropertyParam::*field :
             {&PropertyParam::Uid, &PropertyParam::Attach, &PropertyParam::Attendee,
              &PropertyParam::RelatedTo, &PropertyParam::Resources}) {
            if (links)
                EXPECT_EQ(r.*field, nullptr);
            else
                EXPECT_EQ(Text(r.*field), Text(w.*field));
        }
        const bool bookkeeping = c.skip & kSkipBookkeeping;
        // A time that was not converted stays 0, the value the record is initialised with, so 0
        // stands for "left out" here.
        EXPECT_EQ(r.AAlarm.RunTime, bookkeeping ? 0u : w.AAlarm.RunTime);
        EXPECT_EQ(r.DAlarm.RunTime, bookkeeping ? 0u : w.DAlarm.RunTime);
        EXPECT_EQ(r.DCreated, bookkeeping ? 0u : w.DCreated);
    }
}

// A row of an item list reads its title, categories and status: the
// description only where it is the title (no summary converted).
TEST(RecordSkip, TheRowPartReadsTitleCategoriesAndStatusOnly) {
    struct Case {
        const char* id;
        const char* summaryLine;  // replaces the SUMMARY line; null: removed
        // True where the whole conversion ends without a summary, either because the line is gone
        // or because it has no colon and fails.
        bool descriptionRead;
    };
    const Case cases[] = {
        {"summary", "SUMMARY;ENCODING=QUOTED-PRINTABLE:Caf=C3=A9 1+1=3D2\r\n", false},
        {"no-summary", nullptr, true},
        {"summary-without-value", "SUMMARY\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        vcal_test::Parsed parsed = vcal_test::ParseText(kCalendar);
        ASSERT_EQ(parsed.code, 0) << parsed.errors;
        VEventNode* node = parsed.tree->firstCalendar->events;
        // The walk holds the address of the pointer that leads to each node, not the node itself.
        // The SUMMARY node can then be unlinked in the same way whether it is first in the list or
        // further down.
        for (PropertyNode** link = &node->properties; *link; link = &(*link)->next) {
            PropertyNode* summary = *link;
            if (summary->id != VCAL_PROP_SUMMARY) continue;
            std::free(summary->line);
            if (c.summaryLine) {
                // The line is released with free above, so its replacement has to come from
                // malloc, with one byte more for the terminating zero. The tree then owns it like
                // any other line.
                summary->line = static_cast<char*>(std::malloc(std::strlen(c.summaryLine) + 1));
                std::strcpy(summary->line, c.summaryLine);
            } else {
                *link = summary->next;
                std::free(summary);
                // Unlinking the node does not touch the presence flag, so it is cleared by hand to
                // match an item that never had a summary. In the "summary-without-value" case the
                // flag stays set and the conversion has to deal with it.
                node->propertyFlags.hasSummary = 0;
            }
            // Leaves the loop at once: after a removal the node is freed, and going on would also
            // change any further SUMMARY.
            break;
        }
        Converted whole, row;
        Convert(node, kSkipNothing, &whole);
        Convert(node, kSkipBeyondRow, &row);
        const PropertyParam& w = whole.r;
        const PropertyParam& r = row.r;
        // Compared with each other and not with 0: "SUMMARY" without a colon fails in both
        // conversions, and skipping parts must not hide that code.
        EXPECT_EQ(row.code, whole.code);
        EXPECT_EQ(std::memcmp(&w.PropertyFlags, &r.PropertyFlags, sizeof w.PropertyFlags), 0);
        EXPECT_EQ(Text(r.Summary), Text(w.Summary));
        EXPECT_EQ(Text(r.Description), c.descriptionRead ? Text(w.Description) : "<null>");
        EXPECT_EQ(r.Categories, w.Categories);
        EXPECT_STREQ(r.Status, w.Status);
        EXPECT_EQ(r.Location, nullptr);
        EXPECT_EQ(r.Uid, nullptr);
        EXPECT_EQ(r.DTStart, 0u);
        EXPECT_EQ(r.DTEnd, 0u);
        // The zeros here do come from skipping: read in full, CLASS:PRIVATE gives an event 2 and
        // PRIORITY:2 gives it 1.
        EXPECT_EQ(r.Class, 0);
        EXPECT_EQ(r.Priority, 0);
        EXPECT_EQ(r.RRuleDates, nullptr);
        EXPECT_EQ(r.ExDate.Next, nullptr);
    }
}

// A part left out is not read: a fault in it (one the parser only warns
// of) does not fail the conversion, as it does where the part is read.
TEST(RecordSkip, FaultsOfALeftOutPartAreNotSeen) {
    struct Case {
        const char* id;
        const char* line;
        // Both rows hold the same bad line, month 13 and day 40. Only the mask differs:
        // kSkipBookkeeping covers DCREATED, kSkipDateLists does not.
        uint32_t skip;
        bool fails;
    };
    const Case cases[] = {
        {"bad-dcreated-skipped", "DCREATED:19961340T120000Z", kSkipBookkeeping, false},
        {"bad-dcreated-read", "DCREATED:19961340T120000Z", kSkipDateLists, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The parser refuses such a line: it is put into a parsed item.
        vcal_test::Parsed parsed = vcal_test::ParseText(
            "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nDTSTART:19960401T120000Z\r\n"
            "DTEND:19960401T130000Z\r\nSUMMARY:x\r\nDCREATED:19960301T090000Z\r\nEND:VEVENT\r\nEND:"
            "VCALENDAR\r\n");
        ASSERT_EQ(parsed.code, 0) << parsed.errors;
        const VEventNode* node = parsed.tree->firstCalendar->events;
        PropertyNode* dcreated = node->properties;
        while (dcreated && dcreated->id != VCAL_PROP_DCREATED) dcreated = dcreated->next;
        // The search ends with null if the item has no DCREATED, so this must stop the test before
        // the node is dereferenced below.
        ASSERT_NE(dcreated, nullptr);
        const std::string line = std::string(c.line) + "\r\n";
        std::free(dcreated->line);
        dcreated->line = static_cast<char*>(std::malloc(line.size() + 1));
        // Copies size() + 1 bytes so that the terminating zero comes along; the conversion is
        // given the line as a C string without a length.
        std::memcpy(dcreated->line, line.c_str(), line.size() + 1);
        Converted part;
        Convert(node, c.skip, &part);
        EXPECT_EQ(part.code != 0, c.fails);
        // Holds in the failing case too: a bad DCREATED costs its own property and leaves the
        // summary converted.
        EXPECT_EQ(Text(part.r.Summary), "x");
    }
}

}  // namespace
