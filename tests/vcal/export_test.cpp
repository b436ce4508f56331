// Item export: record fields into property lines, folding and
// quoted-printable forms, multi-value pieces, tree building.
#include "vcal/vcal_export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "vcal/export_internal.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_writer.h"
#include "support/capture_log.h"

namespace {

using Report = vcal_test::LogReport;
using vcal_test::ClearLog;
using vcal_test::LoggedReports;

// Times in the records are minutes counted from 1991-01-01 00:00. This date is 1917 days later:
// 1917 * 1440 = 2760480, plus 720 minutes for noon gives 2761200. The tests derive nearby times by
// adding minutes, so +90 is 13:30 and +1440 is noon on the next day.
constexpr uint32_t k19960401T1200 = 2761200;

// A record that borrows its texts: the export only reads them.
struct Record {
    PropertyParam r;
    Record(uint16_t type = VCAL_ITEM_EVENT) {
        // Zeroing clears the flags and sets the pointers to null, so a test sets just the fields
        // it is about. A flag raised without its text therefore meets a null pointer, which
        // several tests rely on.
        std::memset(&r, 0, sizeof r);
        r.ItemType = type;
    }
};

// The record fields are plain char pointers, so the const has to be cast away. The texts are
// mostly string literals: writing to one is undefined behaviour, and a record filled this way must
// not be handed to a function that frees its fields.
char* Borrow(const char* text) { return const_cast<char*>(text); }

// A null list gives an empty vector. A node without text shows up as "<no line>" instead of being
// skipped, so the expected lists also pin down how many nodes there are.
std::vector<std::string> LinesOf(const PropertyNode* node) {
    std::vector<std::string> out;
    for (; node != nullptr; node = node->next) {
        EXPECT_EQ(node->id, 0) << "export nodes carry id 0";
        out.push_back(node->line != nullptr ? node->line : "<no line>");
    }
    return out;
}

// Runs one export and copies the lines out before the chain is released, so the result outlives
// the nodes. The code is optional. A failed export is expected to leave the chain null, which the
// callers see as an empty vector.
std::vector<std::string> Export(const PropertyParam& r, uint16_t type, int32_t* code = nullptr) {
    PropertyNode* chain = nullptr;
    int32_t rc = vCal_ChangeFormatCTimeToPTree(&chain, type, &r, 0);
    if (code != nullptr) *code = rc;
    std::vector<std::string> lines = LinesOf(chain);
    vCal_DestroyPropertyList(&chain);
    return lines;
}

// Both text builders share this signature, so one helper drives them. The builder allocates the
// line and the caller owns it, hence the free here. "<null>" keeps a failed build apart from a
// successful one that returned an empty string.
std::string Build(int32_t (*builder)(char**, const char*, const char*), const char* text,
                  const char* prefix, int32_t* code = nullptr) {
    char* line = nullptr;
    int32_t rc = builder(&line, text, prefix);
    if (code != nullptr) *code = rc;
    std::string out = line != nullptr ? line : "<null>";
    std::free(line);
    return out;
}

// Undoes the reader's joining: a line end followed by a blank or tab.
std::string Unfold(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 2, "\r\n") == 0 && i + 2 < s.size() &&
            (s[i + 2] == ' ' || s[i + 2] == '\t')) {
            // Together with the loop's own increment this steps over the CR and the LF but not
            // over the blank, which is copied in the next round. "ab\r\n cd" becomes "ab cd":
            // folding inserts a line end before a blank that already belonged to the text.
            ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

std::vector<std::string> PhysicalLines(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    // Splits at CR LF, so a string with n line ends gives n + 1 pieces. Text without a line end is
    // one piece, and text that finishes with a line end has an empty last piece.
    for (size_t at; (at = s.find("\r\n", start)) != std::string::npos; start = at + 2) {
        out.push_back(s.substr(start, at - start));
    }
    out.push_back(s.substr(start));
    return out;
}

TEST(ItemExport, EverySupportedPropertyInItsOrder) {
    Record rec;
    PropertyParam& r = rec.r;
    PropertyFlags& f = r.PropertyFlags;
    // The flags decide what is exported. They are raised together so that the comparison below
    // fixes the order of the lines as well as their text.
    f.hasAttach = f.hasAttendee = f.hasAAlarm = f.hasCategories = f.hasClass = f.hasDAlarm = 1;
    f.hasDCreated = f.hasDtStart = f.hasDtEnd = f.hasDue = f.hasCompleted = f.hasSummary = 1;
    f.hasLocation = f.hasResources = f.hasDescription = f.hasPriority = f.hasStatus = 1;
    f.hasExDate = f.hasUid = 1;
    // Present but never written.
    f.hasRDate = f.hasRRule = f.hasExRule = f.hasRelatedTo = f.hasRNum = f.hasX = 1;
    r.Attach = Borrow("http://a/x*^?ftp://b/y");
    r.Attendee = Borrow(";ROLE=OWNER:mailto:o@x\nmailto:p@x");
    r.AAlarm.RunTime = k19960401T1200 - 15;
    r.Categories = 2;
    r.Class = 1;
    r.DAlarm.RunTime = k19960401T1200 - 5;
    r.DCreated = 0;
    r.DTStart = k19960401T1200;
    r.DTEnd = k19960401T1200 + 90;
    // The value is 36325 full days plus 510 minutes. 36325 is above 32767, so a day number kept in
    // a signed 16-bit integer would overflow here.
    r.Due = 52308510;  // 2090-06-15 08:30: beyond a 16-bit day count
    r.Completed = 2715839;
    // The line break is removed without a blank in its place, which is why "Lunchwith Ann" is
    // expected. Description takes the quoted-printable form instead and keeps its inner break.
    r.Summary = Borrow("Lunch\r\nwith Ann");
    r.Location = Borrow("Room 1");
    r.Resources = Borrow("CHAIR\nTABLE");
    r.Description = Borrow("Line1\nLine2\n");
    // For an event a nonzero priority is written one higher, so 2 becomes PRIORITY:3.
    r.Priority = 2;
    // Status is an array inside the record, so its text is copied in, while the other texts are
    // pointers to borrowed strings.
    std::strcpy(r.Status, "CONFIRMED");
    // The later date is declared first so that the earlier node can point to it. The head inside
    // the record keeps time 0, which stands for no date of its own, so EXDATE lists just these
    // two.
    MultiDate second{k19960401T1200 + 2 * 1440, nullptr};
    MultiDate first{k19960401T1200 + 1440, &second};
    r.ExDate.Next = &first;
    r.Uid = Borrow("uid-1@example");
    MultiDate rdate{k19960401T1200, nullptr};
    r.RDate.Next = &rdate;
    r.RelatedTo = Borrow("other");

    int32_t rc = -1;
    EXPECT_EQ(Export(r, VCAL_ITEM_EVENT, &rc),
              (std::vector<std::string>{
                  "ATTACH:http://a/x",
                  "ATTACH:ftp://b/y",
                  "ATTENDEE;ROLE=OWNER:mailto:o@x",
                  "ATTENDEE:mailto:p@x",
                  "AALARM:19960401T114500Z",
                  "CATEGORIES:HOLIDAY",
                  "CLASS:CONFIDENTIAL",
                  "DALARM:19960401T115500Z",
                  "DCREATED:19910101T000000Z",
                  "DTSTART:19960401T120000Z",
                  "DTEND:19960401T133000Z",
                  "DUE:20900615T083000Z",
                  "COMPLETED:19960229T235900Z",
                  "SUMMARY:Lunchwith Ann",
                  "LOCATION:Room 1",
                  "RESOURCES:CHAIR;TABLE",
                  "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:Line1=0D=0A=\r\nLine2",
                  "PRIORITY:3",
                  "STATUS:CONFIRMED",
                  "EXDATE:19960402T120000Z;19960403T120000Z",
                  "UID:uid-1@example",
              }));
    EXPECT_EQ(rc, 0);

    // With no flag raised the export succeeds and yields an empty chain; having nothing to write
    // is not an error.
    Record none;
    EXPECT_TRUE(Export(none.r, VCAL_ITEM_TODO, &rc).empty());
    EXPECT_EQ(rc, 0);
}

TEST(ItemExport, EnumeratedValuesByItemType) {
    struct Case {
        const char* id;
        uint16_t type;
        uint16_t categories;
        int32_t classNumber;
        int32_t priority;
        const char* category;
        const char* className;
        const char* priorityLine;
    };
    // Categories map alike for both types. Class numbers 1 and 3 change places: 1 is CONFIDENTIAL
    // for an event but PUBLIC for a to-do, and 3 the reverse. Event priorities above 0 are written
    // one higher, to-do priorities as they are. Number 9 has no name of its own, so category and
    // class fall back to APPOINTMENT and PUBLIC, while the priority is still computed and gives
    // 10.
    const Case cases[] = {
        {"event 0", VCAL_ITEM_EVENT, 0, 0, 0, "APPOINTMENT", "PUBLIC", "PRIORITY:0"},
        {"event 1", VCAL_ITEM_EVENT, 1, 1, 1, "HOLIDAY", "CONFIDENTIAL", "PRIORITY:2"},
        {"event 2", VCAL_ITEM_EVENT, 2, 2, 2, "HOLIDAY", "PRIVATE", "PRIORITY:3"},
        {"event 3", VCAL_ITEM_EVENT, 3, 3, 3, "MISCELLANEOUS", "PUBLIC", "PRIORITY:4"},
        {"event 4", VCAL_ITEM_EVENT, 4, 4, 4, "SPECIAL OCCASION", "PRIVATE", "PRIORITY:5"},
        {"event 9", VCAL_ITEM_EVENT, 9, 9, 9, "APPOINTMENT", "PUBLIC", "PRIORITY:10"},
        {"to-do 0", VCAL_ITEM_TODO, 0, 0, 0, "APPOINTMENT", "PUBLIC", "PRIORITY:0"},
        {"to-do 1", VCAL_ITEM_TODO, 1, 1, 1, "HOLIDAY", "PUBLIC", "PRIORITY:1"},
        {"to-do 2", VCAL_ITEM_TODO, 2, 2, 2, "HOLIDAY", "PRIVATE", "PRIORITY:2"},
        {"to-do 3", VCAL_ITEM_TODO, 3, 3, 3, "MISCELLANEOUS", "CONFIDENTIAL", "PRIORITY:3"},
        {"to-do 4", VCAL_ITEM_TODO, 4, 4, 4, "SPECIAL OCCASION", "PRIVATE", "PRIORITY:4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Record rec(c.type);
        rec.r.PropertyFlags.hasCategories = rec.r.PropertyFlags.hasClass = 1;
        rec.r.PropertyFlags.hasPriority = 1;
        rec.r.Categories = c.categories;
        rec.r.Class = c.classNumber;
        rec.r.Priority = c.priority;
        EXPECT_EQ(Export(rec.r, c.type),
                  (std::vector<std::string>{std::string("CATEGORIES:") + c.category,
                                            std::string("CLASS:") + c.className, c.priorityLine}));
    }
}

TEST(ItemExport, UniversalDateText) {
    struct Case {
        const char* id;
        uint32_t time;
        int32_t code;
        const char* text;
    };
    // The leap day row is the last minute of day 1885: 1886 * 1440 - 1 = 2715839. The largest
    // 32-bit minute count reaches past the year 9999, which four digits cannot hold, so it has to
    // fail and leave the buffer empty.
    const Case cases[] = {
        {"epoch", 0, 0, "19910101T000000Z"},
        {"noon", k19960401T1200, 0, "19960401T120000Z"},
        {"leap day, last minute", 2715839, 0, "19960229T235900Z"},
        {"year end", 4733279, 0, "19991231T235900Z"},
        {"past a 16-bit day count", 52308510, 0, "20900615T083000Z"},
        {"past the four-digit year", UINT32_MAX, VCAL_ERR_YEAR_OUT_OF_RANGE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        char buffer[VCAL_EXPORT_DATE_TEXT_SIZE] = "";
        EXPECT_EQ(LocalTimeToUTCDateStr(c.time, buffer), c.code);
        EXPECT_STREQ(buffer, c.text);
    }

    // A date that cannot be written fails the item and hands out nothing.
    Record rec;
    // DTSTART comes before SUMMARY in the output order, so the export fails at the date although
    // the summary is valid. The whole item is refused; no shortened list comes back.
    rec.r.PropertyFlags.hasSummary = rec.r.PropertyFlags.hasDtStart = 1;
    rec.r.Summary = Borrow("x");
    rec.r.DTStart = UINT32_MAX;
    int32_t rc = 0;
    EXPECT_TRUE(Export(rec.r, VCAL_ITEM_EVENT, &rc).empty());
    EXPECT_EQ(rc, VCAL_ERR_YEAR_OUT_OF_RANGE);
}

TEST(ItemExport, ExceptionDatesWithoutSpuriousHead) {
    struct Case {
        const char* id;
        uint32_t head;
        int chained;
        const char* line;  // null: no EXDATE line at all
    };
    // A head time of 0 means that the head carries no date, so it must not appear as
    // 19910101T000000Z. A nonzero head is written before the chain. Equal dates are not merged:
    // the third row has the same noon in the head and in the first node and expects it twice.
    const Case cases[] = {
        {"imported: head 0, dates behind", 0, 2, "EXDATE:19960401T120000Z;19960402T120000Z"},
        {"head's own date alone", k19960401T1200, 0, "EXDATE:19960401T120000Z"},
        {"head's date then the chain", k19960401T1200, 1,
         "EXDATE:19960401T120000Z;19960401T120000Z"},
        {"no date at all", 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The first node takes the address of the second within the same initializer, which is
        // valid because the array's storage already exists. The count then picks the shape: 2
        // keeps the link, 1 cuts it on the next line, and 0 leaves both nodes unattached.
        MultiDate nodes[2] = {{k19960401T1200, &nodes[1]}, {k19960401T1200 + 1440, nullptr}};
        if (c.chained == 1) nodes[0].Next = nullptr;
        Record rec;
        rec.r.PropertyFlags.hasExDate = 1;
        rec.r.ExDate.Time = c.head;
        rec.r.ExDate.Next = c.chained > 0 ? &nodes[0] : nullptr;
        std::vector<std::string> expected;
        if (c.line != nullptr) expected.push_back(c.line);
        EXPECT_EQ(Export(rec.r, VCAL_ITEM_EVENT), expected);
    }
}

TEST(ItemExport, MultiValuePieces) {
    struct Case {
        const char* id;
        const char* text;
        std::vector<std::string> lines;
    };
    // A separator divides values only when text stands before it: at the very start it stays part
    // of the value, and at the end it is dropped without adding an empty piece. CR LF counts as
    // one break, so "A\r\nB" has no empty value in the middle.
    const Case cases[] = {
        {"two", "A*^?B", {"ATTACH:A", "ATTACH:B"}},
        {"three", "one*^?two*^?three", {"ATTACH:one", "ATTACH:two", "ATTACH:three"}},
        {"separator at the start is text", "*^?B", {"ATTACH:*^?B"}},
        {"separator at the end", "A*^?", {"ATTACH:A"}},
        {"other order is text", "A?^*B", {"ATTACH:A?^*B"}},
        {"line breaks of repeated values",
         "A\r\nB\rC\nD\n",
         {"ATTACH:A", "ATTACH:B", "ATTACH:C", "ATTACH:D"}},
        {"empty", "", {}},
        {"null", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        PropertyNode* chain = nullptr;
        // Null and empty text succeed with an empty list here. This differs from the single-line
        // builders, which return VCAL_ERR_NULL_STREAM for null text.
        EXPECT_EQ(CreateMultiInstanceProperty(&chain, c.text, "ATTACH:"), 0);
        EXPECT_EQ(LinesOf(chain), c.lines);
        vCal_DestroyPropertyList(&chain);
    }

    // ATTENDEE has no colon in its prefix: the value's own parameters
    // supply it, an imported bare value gets one.
    PropertyNode* chain = nullptr;
    // The three pieces begin differently. ";ROLE=OWNER:a@x" and ":b@x" follow the prefix directly,
    // while "c@x" has neither mark and gets a colon inserted. Without it the result would be the
    // unreadable "ATTENDEEc@x".
    ASSERT_EQ(CreateMultiInstanceProperty(&chain, ";ROLE=OWNER:a@x*^?:b@x*^?c@x", "ATTENDEE"), 0);
    EXPECT_EQ(LinesOf(chain), (std::vector<std::string>{"ATTENDEE;ROLE=OWNER:a@x", "ATTENDEE:b@x",
                                                        "ATTENDEE:c@x"}));
    vCal_DestroyPropertyList(&chain);
}

TEST(ExportForm, FoldsAtTheLastBlankPastColumn75) {
    // 100 characters with blanks: "word00 word01 ..." (7 per word).
    std::string words;
    // Counting from 10 keeps the numbers at two digits, so each word with its blank takes exactly
    // 7 characters and the blanks stand at indexes 6, 13, 20 and so on. Fifteen words give 105
    // characters, which the resize cuts to 100.
    for (int i = 0; words.size() < 100; ++i) words += "word" + std::to_string(10 + i) + " ";
    words.resize(100);
    const std::string solid(100, 'x');

    struct Case {
        const char* id;
        std::string text;
        std::string joined;  // what unfolding gives back, without the prefix
        size_t physicalLines;
    };
    // The prefix counts towards the width. In the restart case "SUMMARY:" and 70 letters fill 78
    // columns before the first blank, too late for a fold; counting begins again and the short
    // rest needs none. In the long-run case the fold comes right after "SUMMARY:a", and the 200
    // letters behind the blank stay in one piece, however wide.
    const Case cases[] = {
        {"100 characters with blanks", words, words, 2},
        {"100 characters without a blank", solid, solid, 1},
        {"tab as the blank", std::string(40, 'a') + "\t" + std::string(50, 'b'),
         std::string(40, 'a') + "\t" + std::string(50, 'b'), 2},
        {"no blank in the first 76 columns: the count restarts",
         std::string(70, 'a') + " " + std::string(20, 'b'),
         std::string(70, 'a') + " " + std::string(20, 'b'), 1},
        {"line breaks are dropped", "one\r\ntwo\rthree\nfour\r\n", "onetwothreefour", 1},
        {"short", "Lunch", "Lunch", 1},
        {"long run after a blank", "a " + std::string(200, 'z'), "a " + std::string(200, 'z'), 2},
        {"empty", "", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        int32_t rc = -1;
        const std::string line = Build(ConvertPutStrInExportForm, c.text.c_str(), "SUMMARY:", &rc);
        ASSERT_EQ(rc, 0);
        // Unfolding must give back the text exactly, apart from the line breaks the builder drops.
        // This catches a fold that loses or doubles the blank it breaks at.
        EXPECT_EQ(Unfold(line), "SUMMARY:" + c.joined);
        std::vector<std::string> lines = PhysicalLines(line);
        EXPECT_EQ(lines.size(), c.physicalLines) << line;
        if (c.physicalLines > 1) {
            EXPECT_LE(lines[0].size(), 76u);
            // The fold is at the last blank that still fitted.
            const std::string rest = Unfold(line).substr(lines[0].size());
            EXPECT_TRUE(rest[0] == ' ' || rest[0] == '\t');
            // Looks for the blank after the one folded at, to show that a later fold would not
            // have fitted. For the word text the first line has 70 characters and the next blank
            // is 7 further on, and 77 is over the limit of 76.
            const size_t next = rest.find_first_of(" \t", 1);
            if (next != std::string::npos) {
                EXPECT_GT(lines[0].size() + next, 76u);
            }
        }
    }

    // The exact fold of the 100-character text.
    EXPECT_EQ(Build(ConvertPutStrInExportForm, words.c_str(), "SUMMARY:"),
              "SUMMARY:" + words.substr(0, 62) + "\r\n" + words.substr(62));

    // Null text and null prefix share one error code, and in both cases no line is handed out.
    int32_t rc = 0;
    EXPECT_EQ(Build(ConvertPutStrInExportForm, nullptr, "SUMMARY:", &rc), "<null>");
    EXPECT_EQ(rc, VCAL_ERR_NULL_STREAM);
    EXPECT_EQ(Build(ConvertPutStrInExportForm, "x", nullptr, &rc), "<null>");
    EXPECT_EQ(rc, VCAL_ERR_NULL_STREAM);
}

TEST(ExportForm, QuotedPrintableDescription) {
    // The builder adds the encoding parameter itself; callers pass just the bare property name.
    // This head is 38 characters long, which the soft break cases depend on.
    const std::string head = "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:";
    struct Case {
        const char* id;
        std::string text;
        std::string line;
    };
    // A soft break falls after 67 characters when more text follows. The head takes 38 of them,
    // leaving 29 on the first line, and later lines hold 67 before their "=". Exactly 29
    // characters therefore need no break. A break in the text becomes "=0D=0A=" and a real line
    // end, but the last one is dropped, so three line feeds give two encoded breaks.
    const Case cases[] = {
        {"inner line feed", "Line1\nLine2", head + "Line1=0D=0A=\r\nLine2"},
        {"CR LF and lone CR", "a\r\nb\rc", head + "a=0D=0A=\r\nb=0D=0A=\r\nc"},
        {"trailing break dropped", "Line1\r\n", head + "Line1"},
        {"only the last break is dropped", "a\n\n", head + "a=0D=0A=\r\n"},
        {"equals sign encoded", "1+1=2", head + "1+1=3D2"},
        {"soft break past column 66", std::string(60, 'x'),
         head + std::string(29, 'x') + "=\r\n" + std::string(31, 'x')},
        {"soft break restarts the count", std::string(29 + 67 + 5, 'y'),
         head + std::string(29, 'y') + "=\r\n" + std::string(67, 'y') + "=\r\n" +
             std::string(5, 'y')},
        {"no soft break at the very end", std::string(29, 'z'), head + std::string(29, 'z')},
        {"every character a break", "\n\n\n", head + "=0D=0A=\r\n=0D=0A=\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        int32_t rc = -1;
        EXPECT_EQ(Build(ConvertPutQPStrInExportForm, c.text.c_str(), "DESCRIPTION", &rc), c.line);
        EXPECT_EQ(rc, 0);
    }

    // The worst case, a text of nothing but lone line breaks, fits the
    // room the builder sized (checked by the sanitizer builds).
    const std::string breaks(1000, '\r');
    const std::string line = Build(ConvertPutQPStrInExportForm, breaks.c_str(), "DESCRIPTION");
    // One input character grows to nine: six for the encoded CR LF, one for "=" and two for the
    // real line end. The last of the 1000 breaks is dropped, which leaves 999.
    EXPECT_EQ(line.size(), head.size() + 999 * 9);

    int32_t rc = 0;
    Build(ConvertPutQPStrInExportForm, nullptr, "DESCRIPTION", &rc);
    EXPECT_EQ(rc, VCAL_ERR_NULL_STREAM);
}

TEST(ItemExport, StatusIsReadWithinItsArray) {
    Record rec;
    rec.r.PropertyFlags.hasStatus = 1;
    // With the array full there is no terminator to stop at, so the export has to bound its read
    // by the array size. Reading it as an ordinary string would run on into whatever follows the
    // field.
    std::memset(rec.r.Status, 'S', sizeof rec.r.Status);  // no 0 byte
    // A text without its flag must be ignored, just as a flag without its text must fail.
    rec.r.Summary = Borrow("not written: no flag");
    EXPECT_EQ(Export(rec.r, VCAL_ITEM_TODO),
              (std::vector<std::string>{"STATUS:" + std::string(sizeof rec.r.Status, 'S')}));
}

TEST(ItemExport, NullFlaggedTextFailsTheItem) {
    Record rec;
    // The valid DTSTART comes first in the output order and SUMMARY then fails on its null text.
    // The caller must still get an empty chain, not the part that was valid.
    rec.r.PropertyFlags.hasDtStart = rec.r.PropertyFlags.hasSummary = 1;
    rec.r.DTStart = k19960401T1200;
    int32_t rc = 0;
    EXPECT_TRUE(Export(rec.r, VCAL_ITEM_EVENT, &rc).empty());
    EXPECT_EQ(rc, VCAL_ERR_NULL_STREAM);

    // A marker address that is never dereferenced. It shows that a refused item type leaves the
    // caller's pointer as it was, which a null start value could not tell from a pointer reset to
    // null.
    PropertyNode* untouched = reinterpret_cast<PropertyNode*>(0x1);
    EXPECT_EQ(vCal_ChangeFormatCTimeToPTree(&untouched, 4, &rec.r, 0), VCAL_ERR_BAD_ITEM_TYPE);
    EXPECT_EQ(untouched, reinterpret_cast<PropertyNode*>(0x1));
    EXPECT_EQ(vCal_ChangeFormatCTimeToPTree(nullptr, 2, &rec.r, 0), VCAL_ERR_NULL_ARG);
    EXPECT_EQ(vCal_ChangeFormatCTimeToPTree(&untouched, 2, nullptr, 0), VCAL_ERR_NULL_ARG);
}

// Lets unique_ptr release a tree when an assertion leaves the test early. DestroyParseTree gets
// the address of the parameter, so the test's own tree variable is not cleared. The guard stays
// valid as long as later adds keep the same tree.
struct TreeDeleter {
    void operator()(PTree* tree) const { DestroyParseTree(&tree); }
};

size_t CountEvents(const VCalendarNode* c) {
    size_t n = 0;
    for (const VEventNode* e = c->events; e != nullptr; e = e->next) ++n;
    return n;
}

TEST(AddItem, FirstCallMakesTheTreeLaterCallsAppend) {
    Record event;
    event.r.PropertyFlags.hasSummary = 1;
    event.r.Summary = Borrow("first");
    PTree* tree = nullptr;
    ASSERT_EQ(vCal_AddxItemInfoToPTree(&tree, &event.r, VCAL_ITEM_EVENT, 0), 0);
    std::unique_ptr<PTree, TreeDeleter> guard(tree);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->keptCalendarCount, 1);
    // One sum stands for five counters that adding an item does not touch. Code that needs the
    // number of items in such a tree has to walk the lists, as CountEvents does.
    EXPECT_EQ(tree->calendarCount + tree->eventCount + tree->keptEventCount + tree->todoCount +
                  tree->keptTodoCount,
              0);
    ASSERT_NE(tree->firstCalendar, nullptr);
    EXPECT_EQ(tree->firstCalendar->next, nullptr);
    EXPECT_EQ(tree->nextCalendar, nullptr);
    EXPECT_EQ(CountEvents(tree->firstCalendar), 1u);

    event.r.Summary = Borrow("second");
    ASSERT_EQ(vCal_AddxItemInfoToPTree(&tree, &event.r, VCAL_ITEM_EVENT, 0), 0);
    Record todo(VCAL_ITEM_TODO);
    todo.r.PropertyFlags.hasClass = 1;
    // 1 is PUBLIC for a to-do; the same number in an event would be CONFIDENTIAL. The line
    // expected below therefore also proves that the item type reaches the conversion.
    todo.r.Class = 1;
    ASSERT_EQ(vCal_AddxItemInfoToPTree(&tree, &todo.r, VCAL_ITEM_TODO, 0), 0);
    // Later calls must append to the existing tree and not replace it, otherwise the guard would
    // own a different tree from the one in use.
    EXPECT_EQ(guard.get(), tree);
    EXPECT_EQ(CountEvents(tree->firstCalendar), 2u);
    EXPECT_EQ(tree->firstCalendar->eventCount, 0) << "counts are left alone";

    // Export lines have no line end: the writer gives each exactly one.
    std::string text;
    // The writer hands over one character at a time together with the stream pointer it was given,
    // here the string. Returning 0 reports success.
    auto put = [](void* s, char c) -> int32_t {
        static_cast<std::string*>(s)->push_back(c);
        return 0;
    };
    ASSERT_EQ(vCal_ParseTreeToStreamPutEx(tree, &text, put, "1.0", "Corvanta Calendar", nullptr),
              0);
    EXPECT_EQ(text, "BEGIN:VCALENDAR\r\nPRODID:-//Corvanta Calendar\r\nVERSION:1.0\r\n"
                    "BEGIN:VEVENT\r\nSUMMARY:first\r\nEND:VEVENT\r\n"
                    "BEGIN:VEVENT\r\nSUMMARY:second\r\nEND:VEVENT\r\n"
                    "BEGIN:VTODO\r\nCLASS:PUBLIC\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
}

TEST(AddItem, CalendarLevelZoneNodesDoNotStopTheWriter) {
    Record event;
    // These two flags belong to the calendar, not the event: they produce two property nodes on
    // the calendar, both without text. The writer has to pass over them, so neither a TZ nor a
    // DAYLIGHT line is expected in the output.
    event.r.PropertyFlags.hasDaylight = event.r.PropertyFlags.hasTz = 1;
    event.r.PropertyFlags.hasUid = 1;
    event.r.Uid = Borrow("u1");
    PTree* tree = nullptr;
    ASSERT_EQ(vCal_AddxItemInfoToPTree(&tree, &event.r, VCAL_ITEM_EVENT, 0), 0);
    std::unique_ptr<PTree, TreeDeleter> guard(tree);
    EXPECT_EQ(LinesOf(tree->firstCalendar->properties),
              (std::vector<std::string>{"<no line>", "<no line>"}));

    std::string text;
    auto put = [](void* s, char c) -> int32_t {
        static_cast<std::string*>(s)->push_back(c);
        return 0;
    };
    ASSERT_EQ(vCal_ParseTreeToStreamPut(tree, &text, put, "1.0", nullptr), 0);
    EXPECT_EQ(text, "BEGIN:VCALENDAR\r\nPRODID:-//Corvanta Calendar\r\nVERSION:1.0\r\n"
                    "BEGIN:VEVENT\r\nUID:u1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
}

// Appending one call at a time must stay right whatever the caller did to
// the tree between calls: lists released, replaced or lengthened by hand,
// other trees filled in between, a tree destroyed and a new one made.
TEST(AddItem, AppendsBehindWhateverTheListEndsWithNow) {
    Record event;
    event.r.PropertyFlags.hasUid = 1;
    // One record serves all the adds, with its Uid changed in between, so a node must own its
    // finished line and not refer back to the record. The ASSERT leaves just this lambda when it
    // fails; the test itself goes on.
    auto add = [&event](PTree** tree, const char* uid) {
        event.r.Uid = Borrow(uid);
        ASSERT_EQ(vCal_AddxItemInfoToPTree(tree, &event.r, VCAL_ITEM_EVENT, 0), 0);
    };
    auto uids = [](const PTree* tree) {
        std::string out;
        for (const VEventNode* e = tree->firstCalendar->events; e != nullptr; e = e->next) {
            // Skips the four characters of "UID:" to leave the bare id. An event without
            // properties prints as "-", which makes the node linked in by hand visible.
            out += e->properties != nullptr ? e->properties->line + 4 : "-";
            out += ' ';
        }
        return out;
    };

    PTree* a = nullptr;
    PTree* b = nullptr;
    // The calls alternate between two trees. An end-of-list position remembered from the previous
    // call would put a3 into the other tree.
    add(&a, "a1");
    add(&a, "a2");
    add(&b, "b1");
    add(&a, "a3");
    add(&b, "b2");
    EXPECT_EQ(uids(a), "a1 a2 a3 ");
    EXPECT_EQ(uids(b), "b1 b2 ");

    // Releasing the list empties it while the tree lives on. The next add has to start a new list;
    // a remembered last node would now point to freed memory.
    ASSERT_EQ(vCal_DestroyVEventList(&a->firstCalendar->events), 0);
    add(&a, "a4");
    add(&a, "a5");
    EXPECT_EQ(uids(a), "a4 a5 ");

    VEventNode* own = nullptr;  // a node the caller links in itself
    ASSERT_EQ(vCal_CreateVEventNode(&own), 0);
    // Hangs the node behind a5 without telling the export code. The next add must find it by
    // following the links, or a6 would overwrite the link and lose the node.
    a->firstCalendar->events->next->next = own;
    add(&a, "a6");
    EXPECT_EQ(uids(a), "a4 a5 - a6 ");

    // Exchanges the lists of the two calendars. Both remain valid, but their ends now belong to
    // the other tree, so the end has to be looked up from the calendar given in the call.
    VEventNode* moved = a->firstCalendar->events;  // the list handed to another calendar
    a->firstCalendar->events = b->firstCalendar->events;
    b->firstCalendar->events = moved;
    add(&a, "a7");
    add(&b, "b3");
    EXPECT_EQ(uids(a), "b1 b2 a7 ");
    EXPECT_EQ(uids(b), "a4 a5 - a6 b3 ");

    for (int round = 0; round < 3; ++round) {  // fresh trees may reuse the old addresses
        // The add that follows makes a new tree only if the pointer is null, so the loop depends
        // on DestroyParseTree clearing it. A new calendar at a recycled address must not be taken
        // for the old one.
        ASSERT_EQ(DestroyParseTree(&a), 0);
        add(&a, "c1");
        add(&a, "c2");
        EXPECT_EQ(uids(a), "c1 c2 ");
    }
    EXPECT_EQ(DestroyParseTree(&a), 0);
    EXPECT_EQ(DestroyParseTree(&b), 0);
}

TEST(AddItem, ArgumentsAndFailedItems) {
    Record good;
    good.r.PropertyFlags.hasDtStart = 1;
    Record bad;
    // DTSTART is valid and converted first, so the failure comes in the middle of the item, after
    // work has been done.
    bad.r.PropertyFlags.hasDtStart = bad.r.PropertyFlags.hasLocation = 1;  // Location is null

    PTree* tree = nullptr;
    EXPECT_EQ(vCal_AddxItemInfoToPTree(nullptr, &good.r, VCAL_ITEM_EVENT, 0), VCAL_ERR_NULL_TREE);
    EXPECT_EQ(vCal_AddxItemInfoToPTree(&tree, nullptr, VCAL_ITEM_EVENT, 0), VCAL_ERR_NULL_ARG);
    // The calendar type is a defined constant, but a calendar is not an item that can be added to
    // one, so it is refused like the unknown number 4.
    EXPECT_EQ(vCal_AddxItemInfoToPTree(&tree, &good.r, VCAL_ITEM_CALENDAR, 0),
              VCAL_ERR_BAD_ITEM_TYPE);
    EXPECT_EQ(vCal_AddxItemInfoToPTree(&tree, &good.r, 4, 0), VCAL_ERR_BAD_ITEM_TYPE);
    EXPECT_EQ(tree, nullptr);

    // A new tree whose first item fails is not handed out.
    EXPECT_EQ(vCal_AddxItemInfoToPTree(&tree, &bad.r, VCAL_ITEM_EVENT, 0), VCAL_ERR_NULL_STREAM);
    EXPECT_EQ(tree, nullptr);

    // In an existing tree the failed item stays, without properties.
    ASSERT_EQ(vCal_AddxItemInfoToPTree(&tree, &good.r, VCAL_ITEM_EVENT, 0), 0);
    std::unique_ptr<PTree, TreeDeleter> guard(tree);
    // The to-do node is linked in before its fields are converted, so the failure leaves it in the
    // list with null properties. The event added earlier keeps its line. Callers that walk a tree
    // after an error must expect such empty items.
    EXPECT_EQ(vCal_AddxItemInfoToPTree(&tree, &bad.r, VCAL_ITEM_TODO, 0), VCAL_ERR_NULL_STREAM);
    ASSERT_NE(tree->firstCalendar->todos, nullptr);
    EXPECT_EQ(tree->firstCalendar->todos->properties, nullptr);
    EXPECT_EQ(LinesOf(tree->firstCalendar->events->properties),
              (std::vector<std::string>{"DTSTART:19910101T000000Z"}));
}

TEST(AddItem, ReportsNameEachFailedStep) {
    Record good;
    good.r.PropertyFlags.hasDtStart = 1;
    PTree* tree = nullptr;
    // The log is shared between tests, so it is emptied first. The return codes are ignored here
    // because the test above already checks them.
    ClearLog();
    vCal_AddxItemInfoToPTree(nullptr, &good.r, VCAL_ITEM_EVENT, 0);
    vCal_AddxItemInfoToPTree(&tree, nullptr, VCAL_ITEM_EVENT, 0);
    vCal_AddxItemInfoToPTree(&tree, &good.r, 7, 0);
    EXPECT_EQ(LoggedReports(),
              (std::vector<Report>{{VCAL_ERR_NULL_TREE, "vCal_AddxItemInfoToPTree (phandle)"},
                                   {VCAL_ERR_NULL_ARG, "vCal_AddxItemInfoToPTree (baptr)"},
                                   {VCAL_ERR_BAD_ITEM_TYPE, "vCal_AddxItemInfoToPTree (type)"}}));

    struct Case {
        const char* id;
        // A plain function pointer is enough because the lambdas capture nothing. Each one damages
        // a single field of a fresh record, so the reports can be traced to that field.
        void (*spoil)(PropertyParam&);
        std::vector<Report> reports;
    };
    // The reports come innermost first, and the outer levels add their own with the same code. A
    // bad date passes four levels and a missing text three. The number at the end of a message
    // tells apart calls to the same helper: a missing uid reports 6 and a missing description 4.
    const Case cases[] = {
        {"date past the form",
         [](PropertyParam& r) {
             r.PropertyFlags.hasDue = 1;
             r.Due = UINT32_MAX;
         },
         {{VCAL_ERR_YEAR_OUT_OF_RANGE, "(null)"},
          {VCAL_ERR_YEAR_OUT_OF_RANGE, "ConvertSingleDate: (LocalTimeToUTCDateStr)"},
          {VCAL_ERR_YEAR_OUT_OF_RANGE, "vCal_ChangeFormatCTimeToPTree (ConvertSingleDate) 4"},
          {VCAL_ERR_YEAR_OUT_OF_RANGE,
           "vCal_AddxItemInfoToPTree: (vCal_ChangeFormatCTimeToPTree) 2"}}},
        {"alarm past the form",
         [](PropertyParam& r) {
             r.PropertyFlags.hasDAlarm = 1;
             r.DAlarm.RunTime = UINT32_MAX;
         },
         {{VCAL_ERR_YEAR_OUT_OF_RANGE, "(null)"},
          {VCAL_ERR_YEAR_OUT_OF_RANGE, "ConvertAlarm (LocalTimeToUTCDateStr)"},
          {VCAL_ERR_YEAR_OUT_OF_RANGE, "vCal_ChangeFormatCTimeToPTree (ConvertAlarm) 2"},
          {VCAL_ERR_YEAR_OUT_OF_RANGE,
           "vCal_AddxItemInfoToPTree: (vCal_ChangeFormatCTimeToPTree) 2"}}},
        {"exception date past the form",
         [](PropertyParam& r) {
             r.PropertyFlags.hasExDate = 1;
             r.ExDate.Time = UINT32_MAX;
         },
         {{VCAL_ERR_YEAR_OUT_OF_RANGE, "(null)"},
          {VCAL_ERR_YEAR_OUT_OF_RANGE, "ConvertMultiDate: (LocalTimeToUTCDateStr)"},
          {VCAL_ERR_YEAR_OUT_OF_RANGE, "vCal_ChangeFormatCTimeToPTree (ConvertMultiDate) 1"},
          {VCAL_ERR_YEAR_OUT_OF_RANGE,
           "vCal_AddxItemInfoToPTree: (vCal_ChangeFormatCTimeToPTree) 2"}}},
        {"flagged uid without text",
         [](PropertyParam& r) { r.PropertyFlags.hasUid = 1; },
         {{VCAL_ERR_NULL_STREAM, "ConvertPutStrInExportForm (string)"},
          {VCAL_ERR_NULL_STREAM, "vCal_ChangeFormatCTimeToPTree (ConvertPutStrInExportForm) 6"},
          {VCAL_ERR_NULL_STREAM, "vCal_AddxItemInfoToPTree: (vCal_ChangeFormatCTimeToPTree) 2"}}},
        {"flagged description without text",
         [](PropertyParam& r) { r.PropertyFlags.hasDescription = 1; },
         {{VCAL_ERR_NULL_STREAM, "ConvertPutStrInExportForm (string)"},
          {VCAL_ERR_NULL_STREAM, "vCal_ChangeFormatCTimeToPTree (ConvertPutStrInExportForm) 4"},
          {VCAL_ERR_NULL_STREAM, "vCal_AddxItemInfoToPTree: (vCal_ChangeFormatCTimeToPTree) 2"}}},
    };
    // A good item goes in first, so the bad ones below are added to an existing tree and do not
    // take the path that creates one.
    ASSERT_EQ(vCal_AddxItemInfoToPTree(&tree, &good.r, VCAL_ITEM_EVENT, 0), 0);
    std::unique_ptr<PTree, TreeDeleter> guard(tree);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Record bad;
        c.spoil(bad.r);
        // Emptied directly before the call, so the comparison sees the reports of this one add and
        // nothing from the previous case.
        ClearLog();
        EXPECT_NE(vCal_AddxItemInfoToPTree(&tree, &bad.r, VCAL_ITEM_EVENT, 0), 0);
        EXPECT_EQ(LoggedReports(), c.reports);
    }
}

}  // namespace
