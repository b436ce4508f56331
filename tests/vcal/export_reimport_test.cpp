// An imported record exported, written and read again gives back the
// same values: the export is the inverse of the item record conversion.
#include "vcal/vcal_export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vcal/vcal_parser.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_writer.h"

#include "support/parse_text.h"

namespace {

// The first event fills many properties, while the second has only its dates, class and priority,
// so that absent values are carried through the round trip too. The description holds encoded line
// breaks and an encoded "=", which the writer has to protect again.
const char kStream[] =
    "BEGIN:VCALENDAR\r\n"
    "VERSION:1.0\r\n"
    "BEGIN:VEVENT\r\n"
    "DTSTART:19960401T120000Z\r\n"
    "DTEND:19960401T133000Z\r\n"
    "DCREATED:19960301T080000Z\r\n"
    "AALARM:19960401T114500Z\r\n"
    "DALARM:19960401T115500Z\r\n"
    "SUMMARY:Project review with the whole team, the customer and a long list of guests "
    "who all need a seat\r\n"
    "LOCATION:Room 1\r\n"
    "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:Agenda=0D=0A1. intro=0D=0A2. a=3Db\r\n"
    "RESOURCES:CHAIR;PROJECTOR\r\n"
    "ATTACH:http://example.com/agenda\r\n"
    "ATTACH:http://example.com/minutes\r\n"
    "ATTENDEE;ROLE=OWNER:mailto:ann@example.com\r\n"
    "CATEGORIES:MEETING;HOLIDAY\r\n"
    "CLASS:PRIVATE\r\n"
    "PRIORITY:3\r\n"
    "STATUS:CONFIRMED\r\n"
    "EXDATE:19960408T120000Z;19960415T120000Z\r\n"
    "UID:review-1996-04@example.com\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\n"
    "DTSTART:19960402T120000Z\r\n"
    "DTEND:19960402T130000Z\r\n"
    "CLASS:PUBLIC\r\n"
    "PRIORITY:1\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VTODO\r\n"
    "DTSTART:19960401T090000Z\r\n"
    "DUE:19960402T170000Z\r\n"
    "COMPLETED:19960402T100000Z\r\n"
    "SUMMARY:Send minutes\r\n"
    "CLASS:CONFIDENTIAL\r\n"
    "PRIORITY:2\r\n"
    "STATUS:COMPLETED\r\n"
    "CATEGORIES:TRAVEL\r\n"
    "END:VTODO\r\n"
    "END:VCALENDAR\r\n";

using vcal_test::PutChar;
using vcal_test::TreePtr;

// Parses the text, hands the error text out through errors and gives the tree to the caller. The
// checks are EXPECT because an ASSERT cannot return from a function with a result, so callers test
// the tree for null themselves.
TreePtr Parse(const std::string& text, std::string* errors) {
    vcal_test::Parsed parsed = vcal_test::ParseText(text);
    EXPECT_EQ(parsed.code, 0) << parsed.errors;
    *errors = parsed.errors;
    // A member of a local object is not moved implicitly on return, so the move has to be spelled
    // out.
    return std::move(parsed.tree);
}

// Owns one item record. Zeroing it first leaves each flag clear and each pointer null, so the
// destructor can hand over a record that was never or only partly filled. Convert keeps these
// behind unique_ptr because a copied Record would release the same contents twice.
struct Record {
    PropertyParam r;
    Record() { std::memset(&r, 0, sizeof r); }
    ~Record() { vCal_FreePropertyParam(&r); }
};

// Every item of the first calendar as records, events first.
std::vector<std::unique_ptr<Record>> Convert(const PTree& tree) {
    // The tree must hold at least one calendar, as firstCalendar is followed without a check;
    // later calendars are not read. A record is added before its conversion runs, so the size of
    // the result counts items, not successes.
    std::vector<std::unique_ptr<Record>> out;
    for (const VEventNode* e = tree.firstCalendar->events; e != nullptr; e = e->next) {
        out.push_back(std::make_unique<Record>());
        EXPECT_EQ(ChangeFormatPTreeToCTime(e, VCAL_ITEM_EVENT, &out.back()->r, nullptr, 0), 0);
    }
    for (const VTodoNode* t = tree.firstCalendar->todos; t != nullptr; t = t->next) {
        out.push_back(std::make_unique<Record>());
        EXPECT_EQ(ChangeFormatPTreeToCTime(t, VCAL_ITEM_TODO, &out.back()->r, nullptr, 0), 0);
    }
    return out;
}

// Null gets a text of its own, so a property that was absent and came back as an empty string
// counts as a difference.
std::string TextOf(const char* text) { return text != nullptr ? text : "<null>"; }

// The head is only an anchor and carries no date; the dates start at Next. That is why
// ExpectSameValues separately requires the head's Time to be 0.
std::vector<uint32_t> Dates(const MultiDate& head) {
    std::vector<uint32_t> out;
    for (const MultiDate* d = head.Next; d != nullptr; d = d->Next) out.push_back(d->Time);
    return out;
}

// Here a is the imported record and b the one read back. Alarms are compared by run time alone,
// and a flag or field not named here can change without the test noticing.
void ExpectSameValues(const PropertyParam& a, const PropertyParam& b) {
    const PropertyFlags& fa = a.PropertyFlags;
    const PropertyFlags& fb = b.PropertyFlags;
    // Pointers to members let one loop compare the flags. A failure names the position in this
    // list, counted from 0: "flag 3" is hasCategories.
    int32_t PropertyFlags::*const written[] = {
        &PropertyFlags::hasAttach,     &PropertyFlags::hasAttendee,  &PropertyFlags::hasAAlarm,
        &PropertyFlags::hasCategories, &PropertyFlags::hasClass,     &PropertyFlags::hasDAlarm,
        &PropertyFlags::hasDCreated,   &PropertyFlags::hasDtStart,   &PropertyFlags::hasDtEnd,
        &PropertyFlags::hasDue,        &PropertyFlags::hasCompleted, &PropertyFlags::hasSummary,
        &PropertyFlags::hasLocation,   &PropertyFlags::hasResources, &PropertyFlags::hasDescription,
        &PropertyFlags::hasPriority,   &PropertyFlags::hasStatus,    &PropertyFlags::hasExDate,
        &PropertyFlags::hasUid,
    };
    for (size_t i = 0; i < sizeof written / sizeof written[0]; ++i) {
        EXPECT_EQ(fb.*written[i], fa.*written[i]) << "flag " << i;
    }
    EXPECT_EQ(b.ItemType, a.ItemType);
    EXPECT_EQ(b.DTStart, a.DTStart);
    EXPECT_EQ(b.DTEnd, a.DTEnd);
    EXPECT_EQ(b.Due, a.Due);
    EXPECT_EQ(b.Completed, a.Completed);
    EXPECT_EQ(b.DCreated, a.DCreated);
    EXPECT_EQ(b.AAlarm.RunTime, a.AAlarm.RunTime);
    EXPECT_EQ(b.DAlarm.RunTime, a.DAlarm.RunTime);
    EXPECT_EQ(TextOf(b.Summary), TextOf(a.Summary));
    EXPECT_EQ(TextOf(b.Location), TextOf(a.Location));
    EXPECT_EQ(TextOf(b.Description), TextOf(a.Description));
    EXPECT_EQ(TextOf(b.Resources), TextOf(a.Resources));
    EXPECT_EQ(TextOf(b.Attach), TextOf(a.Attach));
    EXPECT_EQ(TextOf(b.Attendee), TextOf(a.Attendee));
    EXPECT_EQ(TextOf(b.Uid), TextOf(a.Uid));
    EXPECT_EQ(b.Categories, a.Categories);
    EXPECT_EQ(b.Class, a.Class);
    EXPECT_EQ(b.Priority, a.Priority);
    EXPECT_STREQ(b.Status, a.Status);
    EXPECT_EQ(Dates(b.ExDate), Dates(a.ExDate));
    EXPECT_EQ(b.ExDate.Time, 0u);
}

TEST(ExportReimport, ImportedRecordsReadBackUnchanged) {
    std::string errors;
    TreePtr first = Parse(kStream, &errors);
    // The checks up to the export stop the test at once, since Convert follows the tree's pointers
    // and the lines after it index the records.
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(errors, "");
    std::vector<std::unique_ptr<Record>> imported = Convert(*first);
    ASSERT_EQ(imported.size(), 3u);
    // The import as this test relies on it.
    EXPECT_EQ(TextOf(imported[0]->r.Description), "Agenda\n1. intro\n2. a=b");
    EXPECT_EQ(TextOf(imported[0]->r.Resources), "CHAIR\nPROJECTOR");
    // The record holds 2 for the stream's PRIORITY:3, so the export has to undo a shift and not
    // just print the field.
    EXPECT_EQ(imported[0]->r.Priority, 2);
    EXPECT_EQ(Dates(imported[0]->r.ExDate).size(), 2u);
    EXPECT_EQ(TextOf(imported[0]->r.Uid), "review-1996-04@example.com");

    // Starting from null, the first call has to create the tree and the later ones add to it. The
    // three items must end up in one calendar, because Convert looks only at the first.
    PTree* exported = nullptr;
    for (const auto& record : imported) {
        ASSERT_EQ(vCal_AddxItemInfoToPTree(&exported, &record->r, record->r.ItemType, 0), 0);
    }
    // The guard takes over only after the last call, since each of them works through the address
    // of the raw pointer.
    TreePtr guard(exported);
    std::string text;
    ASSERT_EQ(vCal_ParseTreeToStreamPut(exported, &text, PutChar, "1.0", nullptr), 0);
    // This text is minute 0 of the time base. It would appear if the export wrote a date field
    // that is still zero because its property was absent, such as DCREATED in the second event.
    EXPECT_EQ(text.find("19910101T000000Z"), std::string::npos) << text;

    TreePtr second = Parse(text, &errors);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(errors, "") << text;
    std::vector<std::unique_ptr<Record>> reread = Convert(*second);
    // The sizes must agree before the loop, which uses the same index for both lists.
    ASSERT_EQ(reread.size(), imported.size()) << text;
    for (size_t i = 0; i < imported.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "item " << i);
        ExpectSameValues(imported[i]->r, reread[i]->r);
    }
}

// An ATTENDEE value that carries its own parameters is written after the
// bare prefix; when it declares quoted-printable and ends in "=", the
// written line must not read back as a soft break that takes the next
// line (and with it the item's start) in.
TEST(ExportReimport, ValueEndingLikeASoftBreakKeepsTheItemsWhole) {
    Record record;
    record.r.ItemType = VCAL_ITEM_EVENT;
    // The flags say which fields hold a value, so they are set by hand along with the fields.
    // 2761200 is 19960401T120000Z, and the end lies 60 minutes later.
    record.r.PropertyFlags.hasDtStart = record.r.PropertyFlags.hasDtEnd = 1;
    record.r.DTStart = 2761200;
    record.r.DTEnd = 2761260;
    record.r.PropertyFlags.hasAttendee = 1;
    // The text has to come from the heap, because the record's destructor releases it with the
    // rest of the record.
    record.r.Attendee = strdup(";ENCODING=QUOTED-PRINTABLE:abc=");
    PTree* exported = nullptr;
    ASSERT_EQ(vCal_AddxItemInfoToPTree(&exported, &record.r, VCAL_ITEM_EVENT, 0), 0);
    // The same record is added twice so that another item follows the risky line. If the final "="
    // joined lines, the damage would show in the item count, the error text or the second item.
    ASSERT_EQ(vCal_AddxItemInfoToPTree(&exported, &record.r, VCAL_ITEM_EVENT, 0), 0);
    TreePtr guard(exported);
    std::string text;
    ASSERT_EQ(vCal_ParseTreeToStreamPut(exported, &text, PutChar, "1.0", nullptr), 0);

    std::string errors;
    TreePtr reread = Parse(text, &errors);
    ASSERT_NE(reread, nullptr) << text;
    EXPECT_EQ(errors, "") << text;
    std::vector<std::unique_ptr<Record>> items = Convert(*reread);
    ASSERT_EQ(items.size(), 2u) << text;
    EXPECT_EQ(items[1]->r.DTStart, 2761200u);
    // The parameters are read as parameters again and are not part of the value, and the trailing
    // "=" is gone: the value comes back as "abc", not "abc=".
    EXPECT_EQ(TextOf(items[1]->r.Attendee), "abc");
}

}  // namespace
