// hostile_test.cpp - the parser, the item conversion and the writer on
// input no well-behaved program writes: bytes that end the stream, lines
// without end, structure that never closes, sizes far past any buffer, and
// values just at and just over every fixed-size field.
//
// Every case has one defined result: the parser's code and what it kept.
// Each tree that comes back is also converted item by item and written
// again, so the later stages meet the same input. The sanitizer build runs
// these cases with leak detection.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kvlib/kv_list.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_writer.h"
#include "support/byte_source.h"
#include "support/parse_text.h"
#include "support/calendar_text.h"
#include "support/records.h"

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr char kHeader[] = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
constexpr char kTrailer[] = "END:VCALENDAR\r\n";
constexpr size_t kMiB = 1024 * 1024;

using vcal_test::Calendar;
using vcal_test::HourEvent;
using vcal_test::Repeat;

using vcal_test::ByteSource;
using vcal_test::Pull;
constexpr auto Push = vcal_test::PutChar;

struct Parsed {
    int32_t code = -1;
    PTree* tree = nullptr;
    std::string errors;
    std::string warnings;
    int32_t versionFound = -1;
    char version[VCAL_PARSER_VERSION_SIZE] = {};

    Parsed() = default;
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    ~Parsed() {
        if (tree) DestroyParseTree(&tree);
    }
};

void Parse(const std::string& text, Parsed* out) {
    // The plug-in's byte source: the bytes, one 0 byte, then end.
    ByteSource source{vcal_test::WithStreamEnd(text)};
    char* errors = nullptr;
    char* warnings = nullptr;
    out->code = vCal_ParseTreeFromStreamGet(&out->tree, &source, Pull, &errors, &warnings, nullptr,
                                            nullptr, &out->versionFound, out->version, 0);
    out->errors = errors ? errors : "";
    out->warnings = warnings ? warnings : "";
    free(errors);
    free(warnings);
}

size_t CountEvents(const VCalendarNode* calendar) {
    size_t n = 0;
    for (const VEventNode* e = calendar->events; e; e = e->next) ++n;
    return n;
}

size_t CountProperties(const PropertyNode* p) {
    size_t n = 0;
    for (; p; p = p->next) ++n;
    return n;
}

// Converts every kept item of every calendar and writes the whole tree:
// none of it may fail on what the parser let through.
void ConvertAndWrite(PTree* tree) {
    if (!tree) return;
    for (VCalendarNode* c = tree->firstCalendar; c; c = c->next) {
        for (VEventNode* e = c->events; e; e = e->next) {
            PropertyParam record;
            vCal_InitializePropertyParam(&record);
            ChangeFormatPTreeToCTime(e, VCAL_ITEM_EVENT, &record, nullptr, -300);
            vcal_test::ReleaseRecord(&record);
        }
        for (VTodoNode* t = c->todos; t; t = t->next) {
            PropertyParam record;
            vCal_InitializePropertyParam(&record);
            ChangeFormatPTreeToCTime(t, VCAL_ITEM_TODO, &record, nullptr, 60);
            vcal_test::ReleaseRecord(&record);
        }
    }
    std::string out;
    int32_t code = vCal_ParseTreeToStreamPut(tree, &out, Push, "1.0", nullptr);
    EXPECT_EQ(code, tree->firstCalendar ? 0 : VCAL_ERR_NO_CALENDAR);
}

struct Case {
    const char* id;
    std::string text;
    int32_t code;
    bool tree;           // a tree comes back
    uint16_t calendars;  // keptCalendarCount
    uint16_t events;     // keptEventCount
    uint16_t todos;      // keptTodoCount
};

TEST(HostileParse, EveryStreamHasItsDefinedResult) {
    const std::string event = HourEvent();
    const std::string good = Calendar(event);
    const Case cases[] = {
        {"empty", "", VCAL_ERR_NO_BEGIN_VCALENDAR, false, 0, 0, 0},
        {"only-nul", std::string(64, '\0'), VCAL_ERR_NO_BEGIN_VCALENDAR, false, 0, 0, 0},
        {"only-ff", std::string(64, '\xFF'), VCAL_ERR_NO_BEGIN_VCALENDAR, false, 0, 0, 0},
        {"nul-before-calendar", std::string(1, '\0') + good, VCAL_ERR_NO_BEGIN_VCALENDAR, false, 0,
         0, 0},
        {"good", good, 0, true, 1, 1, 0},
        // 0xFF at a line start ends the stream: the calendar stays open.
        {"ff-at-line-start", kHeader + event + "\xFF" + kTrailer, VCAL_ERR_UNCLOSED_CALENDAR, true,
         0, 1, 0},
        // ... and inside a line too, so the event never closes.
        {"ff-inside-line",
         Calendar(HourEvent("SUMMARY:a\xFF"
                            "b\r\n")),
         VCAL_ERR_UNCLOSED_CALENDAR, true, 0, 0, 0},
        // A 0 byte inside a line ends the line; "b" is an unknown property.
        {"nul-inside-line", Calendar(HourEvent(std::string("SUMMARY:a\0b\r\n", 13))), 0, true, 1, 1,
         0},
        {"lone-cr",
         "BEGIN:VCALENDAR\rVERSION:1.0\rBEGIN:VEVENT\rDTSTART:19960401T090000Z\r"
         "DTEND:19960401T100000Z\rEND:VEVENT\rEND:VCALENDAR\r",
         0, true, 1, 1, 0},
        {"lf-only", "BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VTODO\nEND:VTODO\nEND:VCALENDAR\n", 0,
         true, 1, 0, 1},
        // CR CR LF is a line and an empty line; an empty line between
        // items is an unknown BEGIN, which ends the parse.
        {"cr-cr-lf",
         "BEGIN:VCALENDAR\r\r\nVERSION:1.0\r\r\nBEGIN:VTODO\r\r\nEND:VTODO\r\r\n"
         "END:VCALENDAR\r\r\n",
         VCAL_ERR_BROKEN_BLOCK, true, 0, 0, 1},
        {"no-final-line-end", kHeader + event + "END:VCALENDAR", 0, true, 1, 1, 0},
        {"ends-inside-event", kHeader + event + "BEGIN:VEVENT\r\nDTSTART:19960401T090000Z\r\n",
         VCAL_ERR_UNCLOSED_CALENDAR, true, 0, 1, 0},
        // BEGIN without END, nested deeply: read flat, given up at once.
        {"begin-calendar-forever", Repeat("BEGIN:VCALENDAR\r\n", 10000), VCAL_ERR_BROKEN_BLOCK,
         true, 0, 0, 0},
        {"begin-event-forever", kHeader + Repeat("BEGIN:VEVENT\r\n", 10000), VCAL_ERR_BROKEN_BLOCK,
         true, 0, 0, 0},
        {"begin-alarm-forever",
         kHeader + event + "BEGIN:VEVENT\r\n" + Repeat("BEGIN:VALARM\r\n", 10000),
         VCAL_ERR_BROKEN_BLOCK, true, 0, 1, 0},
        // Quoted-printable: a soft break joins the next line, whatever it is.
        {"qp-equals-at-stream-end",
         kHeader + HourEvent("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:abc=").substr(0, 100),
         VCAL_ERR_UNCLOSED_CALENDAR, true, 0, 0, 0},
        {"qp-equals-swallows-end",
         Calendar(event + HourEvent("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:abc=\r\n")),
         VCAL_ERR_BROKEN_BLOCK, true, 0, 1, 0},
        {"qp-half-escape", Calendar(HourEvent("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:abc=4\r\n")),
         0, true, 1, 1, 0},
        {"qp-equals-alone", Calendar(HourEvent("SUMMARY;ENCODING=QUOTED-PRINTABLE:=\r\n")),
         VCAL_ERR_BROKEN_BLOCK, true, 0, 0, 0},
        // Bytes of any value in texts and names.
        {"8bit-values",
         Calendar(HourEvent("SUMMARY:\xC3\x28\xA0\xA1\x80\xBF\xFE\r\n"
                            "LOCATION;CHARSET=ISO-8859-1:M\xFCnchen\r\n")),
         0, true, 1, 1, 0},
        {"8bit-name", Calendar(HourEvent("S\xDCMMARY:x\r\n\xE9:y\r\n")), 0, true, 1, 1, 0},
        {"8bit-begin", "BEGIN:VCALEND\xC1R\r\n" + good, 0, true, 1, 1, 0},
        // Dates at and beyond the ends of the time base drop their event.
        {"year-1991",
         Calendar(HourEvent() + "BEGIN:VTODO\r\nDUE:19910101T000000Z\r\nEND:VTODO\r\n"), 0, true, 1,
         1, 1},
        {"year-1990", Calendar(event + "BEGIN:VTODO\r\nDUE:19901231T235959Z\r\nEND:VTODO\r\n"),
         VCAL_ERR_PARSE_ERRORS, true, 1, 1, 0},
        {"year-2036", Calendar(event + "BEGIN:VTODO\r\nDUE:20361231T235900Z\r\nEND:VTODO\r\n"), 0,
         true, 1, 1, 1},
        {"year-2037", Calendar(event + "BEGIN:VTODO\r\nDUE:20370101T000000Z\r\nEND:VTODO\r\n"), 0,
         true, 1, 1, 1},
        {"year-2099", Calendar(event + "BEGIN:VTODO\r\nDUE:20991231T235900Z\r\nEND:VTODO\r\n"), 0,
         true, 1, 1, 1},
        {"year-2100", Calendar(event + "BEGIN:VTODO\r\nDUE:21000101T000000Z\r\nEND:VTODO\r\n"),
         VCAL_ERR_PARSE_ERRORS, true, 1, 1, 0},
        {"year-9999", Calendar(event + "BEGIN:VTODO\r\nDUE:99991231T235959Z\r\nEND:VTODO\r\n"),
         VCAL_ERR_PARSE_ERRORS, true, 1, 1, 0},
        {"rule-end-2036", Calendar(HourEvent("RRULE:D1 20361231T235900Z\r\n")), 0, true, 1, 1, 0},
        {"rule-end-2099", Calendar(HourEvent("RRULE:D1 20991231T235900Z\r\n")), 0, true, 1, 1, 0},
        {"rule-end-2100", Calendar(event + HourEvent("RRULE:D1 21000101T000000Z\r\n")),
         VCAL_ERR_PARSE_ERRORS, true, 1, 1, 0},
        // Fixed-size fields, at and just over their size.
        {"version-7-chars", "BEGIN:VCALENDAR\r\nVERSION:1.00000\r\n" + event + kTrailer,
         VCAL_ERR_BAD_VERSION, false, 0, 0, 0},
        {"version-8-chars", "BEGIN:VCALENDAR\r\nVERSION:1.000000\r\n" + event + kTrailer,
         VCAL_ERR_BAD_VERSION, false, 0, 0, 0},
        {"version-1.0-and-more",
         "BEGIN:VCALENDAR\r\nVERSION:1.0" + std::string(200, '0') + "\r\n" + event + kTrailer,
         VCAL_ERR_BAD_VERSION, false, 0, 0, 0},
        // A BEGIN or END word past its 14 letters is only a warning.
        {"begin-word-14", "BEGIN:VCALENDARXXXXX\r\n" + event + kTrailer, 0, true, 1, 1, 0},
        {"begin-word-long", "BEGIN:VCALENDAR" + std::string(300, 'X') + "\r\n" + event + kTrailer,
         0, true, 1, 1, 0},
        {"end-word-long",
         Calendar("BEGIN:VEVENT\r\nDTSTART:19960401T090000Z\r\n"
                  "DTEND:19960401T100000Z\r\nEND:VEVENT" +
                  std::string(300, 'T') + "\r\n"),
         0, true, 1, 1, 0},
        {"date-16", Calendar(HourEvent("DCREATED:19960401T090000Z\r\n")), 0, true, 1, 1, 0},
        // A date token is its first 16 letters and digits: the 17th digit
        // makes a local time of the first 16, the rest is not looked at.
        {"date-17", Calendar(event + HourEvent("DCREATED:19960401T0900000Z\r\n")), 0, true, 1, 2,
         0},
        {"date-300",
         Calendar(event + HourEvent("DCREATED:19960401T" + std::string(300, '0') + "\r\n")), 0,
         true, 1, 2, 0},
        {"word-39", Calendar(event + HourEvent("CATEGORIES:" + std::string(39, 'A') + "\r\n")),
         VCAL_ERR_PARSE_ERRORS, true, 1, 1, 0},
        {"word-300", Calendar(event + HourEvent("CATEGORIES:" + std::string(300, 'A') + "\r\n")),
         VCAL_ERR_PARSE_ERRORS, true, 1, 1, 0},
        {"status-300", Calendar(event + HourEvent("STATUS:" + std::string(300, 'S') + "\r\n")),
         VCAL_ERR_PARSE_ERRORS, true, 1, 1, 0},
        {"alarm-300",
         Calendar(event + HourEvent("AALARM:19960401T080000Z;" + std::string(300, 'P') + "\r\n")),
         VCAL_ERR_PARSE_ERRORS, true, 1, 1, 0},
        {"tz-digits-300",
         "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nTZ:-" + std::string(300, '5') + "\r\n" + event +
             kTrailer,
         VCAL_ERR_PARSE_ERRORS, true, 1, 1, 0},
        {"daylight-300",
         "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nDAYLIGHT:TRUE;-04;19960407T025959;"
         "19961027T010000;" +
             std::string(300, 'E') + ";EDT\r\n" + event + kTrailer,
         0, true, 1, 1, 0},
        {"rule-300", Calendar(event + HourEvent("RRULE:MD1 " + Repeat("1 ", 150) + "\r\n")), 0,
         true, 1, 2, 0},
        {"rule-end-long", Calendar(event + HourEvent("RRULE:D1 19960409T0000000000000Z\r\n")),
         VCAL_ERR_PARSE_ERRORS, true, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Parsed p;
        Parse(c.text, &p);
        EXPECT_EQ(p.code, c.code) << p.errors;
        ASSERT_EQ(p.tree != nullptr, c.tree);
        EXPECT_NE(memchr(p.version, 0, sizeof p.version), nullptr);
        if (!p.tree) continue;
        EXPECT_EQ(p.tree->keptCalendarCount, c.calendars);
        EXPECT_EQ(p.tree->keptEventCount, c.events);
        EXPECT_EQ(p.tree->keptTodoCount, c.todos);
        ConvertAndWrite(p.tree);
    }
}

// Converts the first event of the first calendar into *record.
int32_t ConvertFirstEvent(const Parsed& p, PropertyParam* record) {
    vCal_InitializePropertyParam(record);
    if (!p.tree || !p.tree->firstCalendar || !p.tree->firstCalendar->events) return -1;
    return ChangeFormatPTreeToCTime(p.tree->firstCalendar->events, VCAL_ITEM_EVENT, record, nullptr,
                                    0);
}

constexpr auto Release = vcal_test::ReleaseRecord;

TEST(HostileParse, LargeStreamsAreKeptWhole) {
    const std::string mib(kMiB, 'a');
    {
        SCOPED_TRACE("line of 1 MiB");
        Parsed p;
        Parse(Calendar(HourEvent("SUMMARY:" + mib + kCrLf)), &p);
        ASSERT_EQ(p.code, 0);
        PropertyParam record;
        EXPECT_EQ(ConvertFirstEvent(p, &record), 0);
        ASSERT_NE(record.Summary, nullptr);
        EXPECT_EQ(strlen(record.Summary), kMiB);
        Release(&record);
    }
    {
        SCOPED_TRACE("1 MiB folded and in quoted-printable soft breaks");
        std::string folded, soft;
        for (size_t i = 0; i < kMiB / 64; ++i) {
            folded += std::string(63, 'b') + "\r\n ";
            soft += std::string(64, 'c') + "=\r\n";
        }
        Parsed p;
        Parse(Calendar(HourEvent("DESCRIPTION:" + folded +
                                 "end\r\nLOCATION;ENCODING=QUOTED-PRINTABLE:" + soft + "end\r\n")),
              &p);
        ASSERT_EQ(p.code, 0);
        PropertyParam record;
        EXPECT_EQ(ConvertFirstEvent(p, &record), 0);
        ASSERT_NE(record.Description, nullptr);
        ASSERT_NE(record.Location, nullptr);
        EXPECT_EQ(strlen(record.Description), kMiB + 3);  // each fold keeps its blank
        EXPECT_EQ(strlen(record.Location), kMiB + 3);
        Release(&record);
    }
    {
        SCOPED_TRACE("1 MiB without any line end");
        Parsed p;
        Parse(mib, &p);
        EXPECT_EQ(p.code, VCAL_ERR_NO_BEGIN_VCALENDAR);
    }
    {
        SCOPED_TRACE("100,000 properties in one event");
        Parsed p;
        Parse(Calendar(HourEvent(Repeat("X-A:1\r\n", 100000))), &p);
        EXPECT_EQ(p.code, 0);
        ASSERT_EQ(p.tree->keptEventCount, 1);
        const VEventNode* e = p.tree->firstCalendar->events;
        EXPECT_EQ(CountProperties(e->properties), 100002u);
        EXPECT_EQ(e->propertyCount, UINT16_MAX);  // saturates, never wraps
    }
    {
        SCOPED_TRACE("10,000 calendars");
        Parsed p;
        Parse(Repeat(Calendar(HourEvent()), 10000), &p);
        EXPECT_EQ(p.code, 0);
        EXPECT_EQ(p.tree->calendarCount, 10000);
        EXPECT_EQ(p.tree->keptCalendarCount, 10000);
        EXPECT_EQ(p.tree->keptEventCount, 10000);
        size_t calendars = 0;
        for (const VCalendarNode* c = p.tree->firstCalendar; c; c = c->next)
            calendars += CountEvents(c) == 1;
        EXPECT_EQ(calendars, 10000u);
        ConvertAndWrite(p.tree);
    }
    {
        SCOPED_TRACE("70,000 events: counts saturate, the list is whole");
        Parsed p;
        Parse(Calendar(Repeat(HourEvent(), 70000)), &p);
        EXPECT_EQ(p.code, 0);
        EXPECT_EQ(p.tree->eventCount, UINT16_MAX);
        EXPECT_EQ(p.tree->keptEventCount, UINT16_MAX);
        EXPECT_EQ(p.tree->firstCalendar->eventCount, UINT16_MAX);
        EXPECT_EQ(CountEvents(p.tree->firstCalendar), 70000u);
    }
}

// Texts of any byte value, half escapes and fields of a fixed size, as the
// conversion and the writers see them.
TEST(HostileParse, FixedSizeFieldsStopAtTheirSize) {
    {
        SCOPED_TRACE("8-bit bytes that are not UTF-8 are read as Windows-1252");
        Parsed p;
        Parse(Calendar(HourEvent("SUMMARY:\xC3\x28\xA0\x80\xBF\xFE\r\n"
                                 "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:abc=4\r\n"
                                 "LOCATION;ENCODING=QUOTED-PRINTABLE:=3D=41=ZZ=4\r\n")),
              &p);
        ASSERT_EQ(p.code, VCAL_OK);
        PropertyParam record;
        EXPECT_EQ(ConvertFirstEvent(p, &record), 0);
        // C3 "(" A0 80 BF FE: "Ã(", no-break space, "€", "¿", "þ".
        EXPECT_STREQ(record.Summary, "\xC3\x83(\xC2\xA0\xE2\x82\xAC\xC2\xBF\xC3\xBE");
        EXPECT_STREQ(record.Description, "abc4");
        EXPECT_STREQ(record.Location, "=A=ZZ4");  // a pair that is no escape stays as written
        Release(&record);
    }
    struct StatusCase {
        const char* id;
        size_t length;
        size_t kept;
    };
    constexpr StatusCase kStatus[] = {
        {"status-15", VCAL_STATUS_SIZE - 1, VCAL_STATUS_SIZE - 1},
        {"status-16", VCAL_STATUS_SIZE, VCAL_STATUS_SIZE - 1},
        {"status-300", 300, VCAL_STATUS_SIZE - 1},
    };
    for (const StatusCase& c : kStatus) {
        SCOPED_TRACE(c.id);
        // Built by hand: the parser's check refuses such a word, other
        // callers of the conversion need not.
        VEventNode* event = nullptr;
        PropertyNode* status = nullptr;
        ASSERT_EQ(vCal_CreateVEventNode(&event), 0);
        ASSERT_EQ(vCal_CreatePropertyNode(&status), 0);
        status->id = VCAL_PROP_STATUS;
        status->line = strdup(("STATUS:" + std::string(c.length, 'S') + kCrLf).c_str());
        event->properties = status;
        event->propertyFlags.hasStatus = 1;
        PropertyParam record;
        vCal_InitializePropertyParam(&record);
        EXPECT_EQ(ChangeFormatPTreeToCTime(event, VCAL_ITEM_EVENT, &record, nullptr, 0), 0);
        EXPECT_EQ(std::string(record.Status), std::string(c.kept, 'S'));
        Release(&record);
        vCal_DestroyVEventList(&event);
    }
    {
        SCOPED_TRACE("daylight rule text of 300 characters");
        PropertyNode daylight{VCAL_PROP_DAYLIGHT, nullptr, nullptr};
        std::string line = "DAYLIGHT:TRUE;-04;19960407T025959;19961027T010000;" +
                           std::string(300, 'E') + ";EDT\r\n";
        daylight.line = &line[0];
        char* rule = nullptr;
        int32_t offset = 0;
        EXPECT_EQ(GetDayLightTZ(&daylight, &rule, &offset), 0);
        ASSERT_NE(rule, nullptr);
        EXPECT_LE(strlen(rule), 80u);
        free(rule);
    }
    struct WriterCase {
        const char* id;
        size_t version;
        size_t product;
        int32_t code;
    };
    constexpr WriterCase kWriter[] = {
        {"version-31", VCAL_WRITER_MAX_VERSION_TEXT, 1, 0},
        {"version-32", VCAL_WRITER_MAX_VERSION_TEXT + 1, 1, VCAL_ERR_NULL_VERSION},
        {"product-69", 3, VCAL_WRITER_MAX_PRODUCT_TEXT, 0},
        {"product-70", 3, VCAL_WRITER_MAX_PRODUCT_TEXT + 1, VCAL_ERR_NULL_VERSION},
    };
    Parsed p;
    Parse(Calendar(HourEvent()), &p);
    ASSERT_EQ(p.code, 0);
    for (const WriterCase& c : kWriter) {
        SCOPED_TRACE(c.id);
        std::string out;
        std::string version(c.version, '1');
        std::string product(c.product, 'P');
        EXPECT_EQ(vCal_ParseTreeToStreamPutEx(p.tree, &out, Push, version.c_str(), product.c_str(),
                                              nullptr),
                  c.code);
        if (c.code == 0) {
            EXPECT_NE(out.find("VERSION:" + version + kCrLf), std::string::npos);
            EXPECT_NE(out.find(product), std::string::npos);
        } else {
            EXPECT_TRUE(out.empty());
        }
    }
}

}  // namespace
