// Item record conversion: the property steps one by one, and the walk over
// a hand-built item node (order, repeats, failures, rule expansion).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kvlib/kv_list.h"
#include "vcal/record_internal.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_recur.h"
#include "vcal/vcal_tree.h"
#include "support/records.h"

namespace {

// Times are minutes since 1 January 1991, 00:00 universal. From there to 1 April 1996 are 1917
// days, and 1917 * 1440 + 720 = 2761200.
constexpr uint32_t kApril1Noon = 2761200;  // 19960401T120000Z
// Minutes in a day, the same unit as the times.
constexpr uint32_t kDay = 1440;

// An event node holding the given property lines (CR LF added), with the
// presence flags the parser would have set.
class Item {
public:
    // Nodes are appended in the order of the given lines, which matters because repeated
    // properties are joined or replaced in that order. Lines are not validated, so tests can build
    // items with values that do not convert.
    explicit Item(const std::vector<std::string>& lines) {
        vCal_CreateVEventNode(&node_);
        PropertyNode** tail = &node_->properties;
        for (const std::string& text : lines) {
            const std::string line = text + "\r\n";
            PropertyNode* property = nullptr;
            vCal_CreatePropertyNode(&property);
            // The id is looked up from the name at the start of the line, so a test only has to
            // write the text and the node gets the matching id.
            property->id = static_cast<uint16_t>(vCal_GetToken(vCal_PropertyNames, line.c_str()));
            property->line = static_cast<char*>(std::malloc(line.size() + 1));
            std::memcpy(property->line, line.c_str(), line.size() + 1);
            *tail = property;
            // Moves on to the new node's own next pointer, where the following line will be hung.
            // This keeps the order without searching for the end of the list.
            tail = &property->next;
            // A null result means the property has no presence flag, and nothing is set. The flag
            // is set for a line such as "RNUM:none" as well: clearing it after a failed step is
            // the conversion's work.
            if (int32_t* flag = vCal_PropertyFlagOf(&node_->propertyFlags, property->id)) *flag = 1;
        }
    }
    ~Item() { vCal_DestroyVEventList(&node_); }
    // A copy would hold the same node pointer, and both destructors would destroy the one list.
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
    const VEventNode* node() const { return node_; }

private:
    VEventNode* node_ = nullptr;
};

// A record converted from an item, released at the end of the test.
struct Record : vcal_test::Record {
    // Stays -1 in a default-built record, so that one is not mistaken for a successful conversion.
    int32_t code = -1;
    Record() = default;
    // With the default offset of 0 a local time such as 19960401T090000 is read as universal,
    // which keeps the expected numbers simple.
    Record(const Item& item, uint16_t type = VCAL_ITEM_EVENT, int32_t offset = 0) {
        code = ChangeFormatPTreeToCTime(item.node(), type, &r, nullptr, offset);
    }
};

// Collects the dates behind the head. The head lies inside the record and only anchors the chain,
// so its own Time is not part of the result.
std::vector<uint32_t> Chain(const MultiDate& head) {
    std::vector<uint32_t> times;
    for (const MultiDate* node = head.Next; node != nullptr; node = node->Next)
        times.push_back(node->Time);
    return times;
}

// A null list counts as 0, so a rule that was never expanded can be checked in the same way as one
// that was.
uint32_t Count(HList list) {
    uint32_t count = 0;
    if (list != nullptr) KV_ListGetElemNum(list, &count);
    return count;
}

// ----------------------------------------------------------------- enumerations

TEST(RecordSteps, Categories) {
    // A word of 50 characters is too long to be a category; the "long-word-passed-over" row shows
    // that reading goes on after it and still finds TRAVEL.
    const std::string longWord(50, 'Q');
    // The order of words matters only for MISCELLANEOUS, which ends reading, so the HOLIDAY behind
    // it is not seen. In "TRAVEL;HOLIDAY" the holiday wins although an away word came first, and
    // in "BUSINESS;VACATION" the away word wins over an ordinary one.
    struct Case {
        const char* id;
        std::string line;
        int32_t code;
        uint16_t value;
    } cases[] = {
        {"misc-ends-reading", "CATEGORIES:MISCELLANEOUS;HOLIDAY\r\n", 0,
         VCAL_CATEGORY_MISCELLANEOUS},
        {"holiday-wins", "CATEGORIES:TRAVEL;HOLIDAY\r\n", 0, VCAL_CATEGORY_HOLIDAY},
        {"away", "CATEGORIES:BUSINESS;VACATION\r\n", 0, VCAL_CATEGORY_AWAY},
        {"two-words-any-case", "CATEGORIES:special   occasion\r\n", 0, VCAL_CATEGORY_AWAY},
        {"sick-day", "CATEGORIES:MEETING;SICK DAY\r\n", 0, VCAL_CATEGORY_AWAY},
        {"other", "CATEGORIES:MEETING\r\n", 0, VCAL_CATEGORY_OTHER},
        {"long-word-passed-over", "CATEGORIES:" + longWord + ";TRAVEL\r\n", 0, VCAL_CATEGORY_AWAY},
        {"no-colon", "CATEGORIES HOLIDAY\r\n", VCAL_ERR_BAD_PROPERTY_STR, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A marker that is none of the expected categories. The "no-colon" row expects it back,
        // which shows that a failing step does not write its output.
        uint16_t value = 77;
        EXPECT_EQ(GetCategories(&value, c.line.c_str()), c.code);
        EXPECT_EQ(value, c.value);
    }
}

// Events and to-dos number the classes in opposite directions: public, private, confidential are
// 3, 2, 1 for an event and 1, 2, 3 for a to-do. Only private is the same in both, so the item type
// has to reach the step.
TEST(RecordSteps, ClassAndPriorityByItemType) {
    struct ClassCase {
        const char* line;
        uint16_t type;
        int32_t code;
        int32_t value;
    } classes[] = {
        {"CLASS:PUBLIC\r\n", VCAL_ITEM_EVENT, 0, 3},
        {"CLASS:PUBLIC\r\n", VCAL_ITEM_TODO, 0, 1},
        {"CLASS:private\r\n", VCAL_ITEM_EVENT, 0, 2},
        {"CLASS:PRIVATE\r\n", VCAL_ITEM_TODO, 0, 2},
        {"CLASS:CONFIDENTIAL\r\n", VCAL_ITEM_EVENT, 0, 1},
        {"CLASS:CONFIDENTIAL\r\n", VCAL_ITEM_TODO, 0, 3},
        {"CLASS:SECRET\r\n", VCAL_ITEM_EVENT, VCAL_ERR_BAD_CLASS, 99},
    };
    for (const ClassCase& c : classes) {
        SCOPED_TRACE(c.line);
        // 99 is not a class value; the unknown class SECRET must leave it in place.
        int32_t value = 99;
        EXPECT_EQ(GetClass(&value, c.line, c.type), c.code);
        EXPECT_EQ(value, c.value);
    }

    // An event's priority is stored one lower than written, so 1 becomes 0 and 3 becomes 2, while
    // 0 stays 0 and does not go negative. A to-do keeps the number as it is. A word gives
    // VCAL_PRIORITY_WORD, and a number too large for the field stops at INT32_MAX.
    struct PriorityCase {
        const char* line;
        uint16_t type;
        int32_t code;
        int32_t value;
    } priorities[] = {
        {"PRIORITY:1\r\n", VCAL_ITEM_EVENT, 0, 0},
        {"PRIORITY:1\r\n", VCAL_ITEM_TODO, 0, 1},
        {"PRIORITY:0\r\n", VCAL_ITEM_EVENT, 0, 0},
        {"PRIORITY:0\r\n", VCAL_ITEM_TODO, 0, 0},
        {"PRIORITY: 3\r\n", VCAL_ITEM_EVENT, 0, 2},
        {"PRIORITY:HIGH\r\n", VCAL_ITEM_TODO, 0, VCAL_PRIORITY_WORD},
        {"PRIORITY:12345678901234567890\r\n", VCAL_ITEM_TODO, 0, INT32_MAX},
        {"PRIORITY:\r\n", VCAL_ITEM_EVENT, VCAL_ERR_BAD_PROPERTY_STR, 99},
        {"PRIORITY 1\r\n", VCAL_ITEM_EVENT, VCAL_ERR_BAD_PROPERTY_STR, 99},
    };
    for (const PriorityCase& c : priorities) {
        SCOPED_TRACE(c.line);
        // Must survive both failing rows, the empty value and the missing colon.
        int32_t value = 99;
        EXPECT_EQ(GetPriorityFromStr(&value, c.line, c.type), c.code);
        EXPECT_EQ(value, c.value);
    }
}

TEST(RecordSteps, NumberAndStatus) {
    int32_t number = 5;
    // The blank and the "#" before the digits are passed over.
    EXPECT_EQ(GetNumberFromStr(&number, "RNUM: #42\r\n"), 0);
    EXPECT_EQ(number, 42);
    // 99999999999 does not fit in 32 bits; it is held at the largest value instead of wrapping
    // round.
    EXPECT_EQ(GetNumberFromStr(&number, "RNUM:99999999999\r\n"), 0);
    EXPECT_EQ(number, INT32_MAX);
    EXPECT_EQ(GetNumberFromStr(&number, "RNUM:none\r\n"), VCAL_ERR_BAD_PROPERTY_STR);
    // The failed call above left the earlier result as it was.
    EXPECT_EQ(number, INT32_MAX);

    // Eight bytes more than a status may use, filled with "#", so that a write past the limit
    // shows as a lost "#".
    char status[VCAL_STATUS_SIZE + 8];
    std::memset(status, '#', sizeof status);
    // The word is put in capitals, and the blank inside it is kept as part of the status.
    EXPECT_EQ(GetStatus(status, "STATUS:needs action\r\n"), 0);
    EXPECT_STREQ(status, "NEEDS ACTION");
    // A longer word is cut to 15 characters; nothing beyond the 16 bytes.
    std::memset(status, '#', sizeof status);
    EXPECT_EQ(GetStatus(status, "STATUS:ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n"), 0);
    EXPECT_STREQ(status, "ABCDEFGHIJKLMNO");
    // Index 16 is the first byte after the status field; 15 characters and the terminating zero
    // fill indexes 0 to 15.
    EXPECT_EQ(status[VCAL_STATUS_SIZE], '#');
    EXPECT_EQ(GetStatus(status, "STATUS\r\n"), VCAL_ERR_BAD_PROPERTY_STR);
}

// ----------------------------------------------------------------- texts

TEST(RecordSteps, QuotedPrintablePairs) {
    // Digits count in either case, so E9 and e9 give the same byte. The byte comes back raw,
    // without conversion to UTF-8, and a pair that is not hexadecimal, such as ZZ or 4G, gives
    // "^".
    struct Case {
        char first, second, value;
    } cases[] = {
        {'0', '9', '\t'},   {'0', 'A', '\n'},   {'0', 'D', '\r'},   {'3', 'D', '='},
        {'7', 'F', '\x7F'}, {'4', '1', 'A'},    {'2', '0', ' '},    {'7', 'E', '~'},
        {'E', '9', '\xE9'}, {'0', '0', '\0'},   {'8', '0', '\x80'}, {'1', 'F', '\x1F'},
        {'f', 'f', '\xFF'}, {'e', '9', '\xE9'}, {'Z', 'Z', '^'},    {'4', 'G', '^'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((std::string{c.first, c.second}));
        EXPECT_EQ(QPHexPairToChar(c.first, c.second), c.value);
    }
    // Only the pair 00 gives a 0 byte (the text decoding shows it as U+FFFD).
    for (int second = 1; second < 128; ++second)
        EXPECT_NE(QPHexPairToChar('2', static_cast<char>(second)), '\0');
}

TEST(RecordSteps, TextsAccumulateAndDecode) {
    const char* qp = "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:";
    // Decoding works on more than single pairs. =0D=0A becomes one line break, but =0D alone stays
    // a carriage return. The lone byte E9 is not valid UTF-8 and is written as C3 A9. A "=" with
    // fewer than two characters after it is dropped, so "abc=4" gives "abc4", while "=ZZ" is kept
    // as written.
    struct Case {
        const char* id;
        std::vector<std::string> lines;
        const char* text;
    } cases[] = {
        {"crlf-is-one-break", {std::string(qp) + "Line1=0D=0ALine2\r\n"}, "Line1\nLine2"},
        {"equals", {std::string(qp) + "a=3Db=3dc\r\n"}, "a=b=c"},
        {"eight-bit-pair", {std::string(qp) + "caf=E9\r\n"}, "caf\xC3\xA9"},
        {"not-a-pair-kept", {std::string(qp) + "a=ZZb\r\n"}, "a=ZZb"},
        {"lone-cr-kept", {std::string(qp) + "a=0Db\r\n"}, "a\rb"},
        {"trailing-equals-and-one", {std::string(qp) + "abc=4\r\n"}, "abc4"},
        {"trailing-equals", {std::string(qp) + "abc=\r\n"}, "abc"},
        {"plain-not-decoded", {"DESCRIPTION:a=3Db\r\n"}, "a=3Db"},
        {"repeated", {"DESCRIPTION:A\r\n", "DESCRIPTION: B\r\n"}, "A\nB"},
        {"earlier-value-not-decoded-again",
         {"DESCRIPTION:x=3D41\r\n", std::string(qp) + "y\r\n"},
         "x=3D41\ny"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The first call finds null and allocates the field; each later call joins its value to
        // what is there, with a line break between. The caller owns the result and frees it.
        char* field = nullptr;
        for (const std::string& line : c.lines)
            ASSERT_EQ(vCal_mallocCopy2ndStrValueInFirst_QP(&field, line.c_str()), 0);
        ASSERT_NE(field, nullptr);
        EXPECT_STREQ(field, c.text);
        std::free(field);
    }
    char* field = nullptr;
    EXPECT_EQ(vCal_mallocCopy2ndStrValueInFirst_QP(&field, "DESCRIPTION\r\n"),
              VCAL_ERR_BAD_PROPERTY_STR);
    // A line without a colon allocates nothing, so there is nothing to free after the failure.
    EXPECT_EQ(field, nullptr);
}

TEST(RecordSteps, TextsOfSixtyFiveThousandCharactersAndMore) {
    // Lengths are not held in 16 bits anywhere: a long value is copied and
    // decoded whole.
    constexpr size_t kLength = 70000;
    std::string line = "SUMMARY;ENCODING=QUOTED-PRINTABLE:";
    // Each =41 is one "A", so 210000 characters of input must give 70000 of text. A length cut to
    // 16 bits would come out as 70000 - 65536 = 4464.
    for (size_t i = 0; i < kLength; ++i) line += "=41";
    line += "\r\n";
    char* field = nullptr;
    ASSERT_EQ(vCal_mallocCopy2ndStrValueInFirst_QP(&field, line.c_str()), 0);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(std::strlen(field), kLength);
    EXPECT_EQ(std::string(field, 3), "AAA");
    std::free(field);
    // Needed before the pointer is used again: the step joins to whatever the field holds, and
    // would otherwise read freed memory.
    field = nullptr;

    std::string resources = "RESOURCES:" + std::string(kLength, 'R') + ";X\r\n";
    ASSERT_EQ(vCal_mallocCopy2ndStrValueInFirst_QP(&field, resources.c_str()), 0);
    ASSERT_EQ(FormatMultiValueProperty(&field), 0);
    // 70000 letters, the line break that replaced the ";" and the final X.
    EXPECT_EQ(std::strlen(field), kLength + 2);
    EXPECT_EQ(field[kLength], '\n');
    std::free(field);
}

// The walk collects a repeated text without decoding it from its start
// again on every line; what it ends with must be what decoding the whole
// field after every quoted-printable line gives, which is what the
// one-line step does.
TEST(RecordConversion, RepeatedTextsAreEachDecodedOnce) {
    // Each value is decoded on its own and then joined: what an earlier
    // line left (an encoded carriage return at its end, an "=" it wrote
    // as text) is never read again as part of a later line.
    const std::string qp = ";ENCODING=QUOTED-PRINTABLE:";
    // Two rows traced: "a=0D" then "=0Ab" gives "a\r", the joining "\n" and "\nb"; the CR and LF
    // that meet there are not folded into one break. "x=3D3D3D41" loses only its first =3D and
    // becomes "x=3D3D41", and the quoted-printable lines after it must not decode that again.
    struct Case {
        const char* id;
        std::vector<std::string> values;  // "q" first: a quoted-printable line
        const char* description;
    } cases[] = {
        {"cr-then-plain-lf", {"qa=0D", "pb", "qc"}, "a\r\nb\nc"},
        {"encoded-cr-lf-across-lines", {"qa=0D", "q=0Ab"}, "a\r\n\nb"},
        {"second-cr-stays", {"qa=0D=0D", "qb", "qc"}, "a\r\r\nb\nc"},
        {"decoded-once", {"qx=3D3D3D41", "qy", "qz"}, "x=3D3D41\ny\nz"},
        {"plain-equals-stays-plain", {"pk=3D", "pv=2", "qw"}, "k=3D\nv=2\nw"},
        {"plain-equals-at-end-stays", {"qa", "pb=", "qc"}, "a\nb=\nc"},
    };
    // The first letter of a value only picks the kind of line, "q" for quoted-printable and "p"
    // for plain, and is cut off before the text is used.
    auto lineOf = [&qp](const std::string& value) {
        return "DESCRIPTION" + (value[0] == 'q' ? qp : std::string(":")) + value.substr(1);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::vector<std::string> lines;
        for (const std::string& v : c.values) lines.push_back(lineOf(v));
        Item item(lines);
        Record rec(item);
        ASSERT_EQ(rec.code, 0);
        EXPECT_STREQ(rec.r.Description, c.description);
    }

    // Many generated sequences against the one-line step, for a plain text
    // and for RESOURCES, whose ";" become line breaks.
    const char alphabet[] = "=0AD3T2;x ";
    // A fixed seed gives the same sequences on every run, so a round number in a failure message
    // can be reproduced.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        // Unsigned arithmetic wraps at 32 bits by definition, which this kind of generator relies
        // on.
        seed = seed * 1103515245u + 12345u;
        // Takes the upper bits, since the low bits of such a generator repeat after a short
        // period. The result lies between 0 and n - 1.
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 2000; ++round) {
        const bool resources = round % 2 == 1;
        const std::string name = resources ? "RESOURCES" : "DESCRIPTION";
        std::vector<std::string> lines;
        char* expected = nullptr;
        // One to six lines a round, so both a single line and repeated ones are covered.
        for (uint32_t n = 1 + next(6); n > 0; --n) {
            std::string value;
            // The "- 1" leaves out the terminating zero of the alphabet, which would cut the value
            // short. A value has 0 to 7 characters, so empty ones occur, as do whole pairs like
            // =0D and broken ones.
            for (uint32_t k = next(8); k > 0; --k) value += alphabet[next(sizeof alphabet - 1)];
            lines.push_back(name + (next(2) != 0 ? qp : std::string(":")) + value);
            // The expected text grows line by line through the one-line step, while the same lines
            // are collected for the walk. The step needs the CR LF added here; Item adds its own.
            ASSERT_EQ(
                vCal_mallocCopy2ndStrValueInFirst_QP(&expected, (lines.back() + "\r\n").c_str()),
                0);
            // Run after every line over the whole field. The ";" of earlier lines are line breaks
            // by then, so only the new value changes.
            if (resources) {
                ASSERT_EQ(FormatMultiValueProperty(&expected), 0);
            }
        }
        Item item(lines);
        Record rec(item);
        ASSERT_EQ(rec.code, 0);
        const char* got = resources ? rec.r.Resources : rec.r.Description;
        // Stops at the first round that differs, since later rounds would only repeat the same
        // fault.
        ASSERT_STREQ(got, expected) << "round " << round;
        std::free(expected);
    }
}

// ----------------------------------------------------------------- times

TEST(RecordSteps, TimesAndAlarms) {
    // The offset is local time minus universal time in minutes. With -300, local noon is 300
    // minutes later in universal time, hence kApril1Noon + 300. A time ending in Z ignores the
    // offset.
    struct Case {
        const char* id;
        std::string line;
        int32_t offset;
        int32_t code;
        uint32_t value;
    } cases[] = {
        {"utc", "DTSTART:19960401T120000Z\r\n", -300, 0, kApril1Noon},
        {"local", "DTSTART:19960401T120000\r\n", -300, 0, kApril1Noon + 300},
        {"params-and-blanks", "DTSTART;VALUE=DATE-TIME: 19960401T120000Z\r\n", 0, 0, kApril1Noon},
        {"bad-day", "DTSTART:19960230T100000Z\r\n", 0, VCAL_ERR_BAD_DAY, 7},
        {"bad-year", "DTSTART:21000101T000000Z\r\n", 0, VCAL_ERR_YEAR_OUT_OF_RANGE, 7},
        {"no-colon", "DTSTART 19960401T120000Z\r\n", 0, VCAL_ERR_BAD_PROPERTY_STR, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // 7 is the value the failing rows expect back: a bad date, a year out of range or a
        // missing colon must not change the time.
        uint32_t time = 7;
        EXPECT_EQ(GetTarvapiTimeFromStr(&time, c.line.c_str(), nullptr, c.offset), c.code);
        EXPECT_EQ(time, c.value);
    }

    // The first word is 76 characters, of which the time itself takes 16. It is cut to fit the
    // buffer, and the time at its start must still be read without an error.
    const std::string longWord =
        "AALARM:19960401T120000Z" + std::string(60, 'X') + ";PT5M;2;Wake up\r\n";
    struct AlarmCase {
        const char* id;
        std::string line;
        int32_t code;
        uint32_t value;
    } alarms[] = {
        {"full-value", "AALARM:19960401T120000Z;PT5M;2;Wake up\r\n", 0, kApril1Noon},
        {"word-cut-to-buffer", longWord, 0, kApril1Noon},
        {"not-a-time", "DALARM:soon;PT5M\r\n", VCAL_ERR_BAD_DATETIME, 7},
        {"no-colon", "DALARM\r\n", VCAL_ERR_BAD_PROPERTY_STR, 7},
    };
    for (const AlarmCase& c : alarms) {
        SCOPED_TRACE(c.id);
        // Sets RunTime to the marker 7. The time is taken from the first word of the value, so in
        // "soon;PT5M" the word "soon" fails the step and the marker stays.
        AlarmRecord alarm{7, 0, 0, nullptr};
        EXPECT_EQ(GetAlarmFromStr(&alarm, c.line.c_str(), nullptr, 0), c.code);
        EXPECT_EQ(alarm.RunTime, c.value);
    }
}

TEST(RecordSteps, DateListsBuildAndReplaceChains) {
    const uint32_t t1 = kApril1Noon;
    const uint32_t t2 = kApril1Noon + kDay;
    // The new dates replace the old chain only when the whole line has converted. In
    // "bad-date-keeps-earlier" the first date is good and the second has month 13, and the result
    // is the earlier {t2}, not {t1}. A comma ends the list without an error, so the date after it
    // is left out.
    struct Case {
        const char* id;
        const char* line;
        int32_t code;
        std::vector<uint32_t> chain;  // after the line, over an earlier chain {t2}
    } cases[] = {
        {"two-in-order", "EXDATE:19960401T120000Z;19960402T120000Z\r\n", 0, {t1, t2}},
        {"blanks-before-semicolon", "EXDATE:19960401T120000Z  ;19960402T120000Z\r\n", 0, {t1, t2}},
        {"comma-ends-list", "EXDATE:19960401T120000Z,19960402T120000Z\r\n", 0, {t1}},
        {"empty-entries-skipped", "RDATE:;;19960402T120000Z;\r\n", 0, {t2}},
        {"bad-date-keeps-earlier",
         "EXDATE:19960401T120000Z;19961301T120000Z\r\n",
         VCAL_ERR_BAD_MONTH,
         {t2}},
        {"no-colon", "EXDATE 19960401T120000Z\r\n", VCAL_ERR_BAD_PROPERTY_STR, {t2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        MultiDate head{0, nullptr};
        // Puts the earlier chain {t2} in place, so that each row shows whether its line replaced
        // it or left it.
        ASSERT_EQ(GetMultiTarvapiTimeFromStr(&head, "EXDATE:19960402T120000Z\r\n", nullptr, 0), 0);
        EXPECT_EQ(GetMultiTarvapiTimeFromStr(&head, c.line, nullptr, 0), c.code);
        EXPECT_EQ(Chain(head), c.chain);
        // The head's own Time is not used for the first date; all dates are in the nodes behind
        // it.
        EXPECT_EQ(head.Time, 0u);
        // Frees the nodes only, as the head is a local variable here, and sets Next to null so
        // that the head can be used again.
        vCal_FreeMultiDate(&head);
        EXPECT_EQ(head.Next, nullptr);
    }
}

// ----------------------------------------------------------------- the walk

TEST(RecordConversion, FillsTheRecordFromEveryKindOfProperty) {
    // Properties that appear twice are treated by kind: texts such as RESOURCES and ATTENDEE are
    // joined, a date list such as EXDATE is replaced. TRANSP, X-CUSTOM and GEO are there to show
    // that they do not make the walk fail.
    Item item({"DTSTART:19960401T120000Z",
               "DTEND:19960401T130000Z",
               "SUMMARY:Review",
               "LOCATION:Room 4",
               "CATEGORIES:MEETING;TRAVEL",
               "CLASS:PRIVATE",
               "PRIORITY:2",
               "STATUS:confirmed",
               "RNUM:3",
               "AALARM:19960401T114500Z",
               "DCREATED:19960301T000000Z",
               "RESOURCES:CHAIR;TABLE",
               "RESOURCES:PROJECTOR",
               "ATTENDEE:a@example.org",
               "ATTENDEE:b@example.org",
               "TRANSP:0",
               "X-CUSTOM:anything",
               "UID:item-7@example.org",
               "GEO:1;2",
               "EXDATE:19960402T120000Z;19960403T120000Z",
               "EXDATE:19960404T120000Z",
               "RDATE:19960410T120000Z"});
    Record rec(item);
    ASSERT_EQ(rec.code, 0);
    const PropertyParam& r = rec.r;
    // With every line converted no flag is cleared, so the record's flags must be byte for byte
    // those of the node.
    EXPECT_EQ(std::memcmp(&r.PropertyFlags, &item.node()->propertyFlags, sizeof(PropertyFlags)), 0);
    EXPECT_EQ(r.ItemType, VCAL_ITEM_EVENT);
    EXPECT_EQ(r.DTStart, kApril1Noon);
    EXPECT_EQ(r.DTEnd, kApril1Noon + 60);
    EXPECT_EQ(r.AAlarm.RunTime, kApril1Noon - 15);
    EXPECT_STREQ(r.Summary, "Review");
    EXPECT_STREQ(r.Location, "Room 4");
    // TRAVEL makes it an away item, although MEETING stands first.
    EXPECT_EQ(r.Categories, VCAL_CATEGORY_AWAY);
    EXPECT_EQ(r.Class, VCAL_CLASS_PRIVATE);
    // The event value is one lower than the 2 in the line.
    EXPECT_EQ(r.Priority, 1);
    EXPECT_STREQ(r.Status, "CONFIRMED");
    EXPECT_EQ(r.RNum, 3);
    // Two kinds of line break meet here: the first comes from the ";" inside a line, the second
    // from joining the two lines.
    EXPECT_STREQ(r.Resources, "CHAIR\nTABLE\nPROJECTOR");
    EXPECT_STREQ(r.Attendee, "a@example.org\nb@example.org");
    EXPECT_STREQ(r.Uid, "item-7@example.org");
    EXPECT_EQ(
        Chain(r.ExDate),
        std::vector<uint32_t>{kApril1Noon + 3 * kDay});  // the second EXDATE replaced the first
    // 10 April is nine days after 1 April, at the same hour.
    EXPECT_EQ(Chain(r.RDate), std::vector<uint32_t>{kApril1Noon + 9 * kDay});
    EXPECT_EQ(r.RRuleDates, nullptr);
}

TEST(RecordConversion, AFailingStepIsPassedOverAndTheRuleIsExpanded) {
    // The rule stands before the bad DTSTART, which has month 13. This shows that the walk goes on
    // after a failure and that the rule is expanded with the start that did convert.
    Item item({"SUMMARY:before", "DTSTART:19960401T090000", "RRULE:D1 #3",
               "DTSTART:19961301T090000", "LOCATION:after"});
    Record rec(item);
    EXPECT_EQ(rec.code, VCAL_ERR_BAD_MONTH);
    EXPECT_STREQ(rec.r.Summary, "before");
    EXPECT_STREQ(rec.r.Location, "after");
    // 09:00 is 180 minutes before noon, and the offset is 0.
    EXPECT_EQ(rec.r.DTStart, kApril1Noon - 180);  // the failed DTSTART left the first one
    EXPECT_EQ(rec.r.PropertyFlags.hasDtStart, 1);
    EXPECT_EQ(Count(rec.r.RRuleDates), 3u);  // expanded from the DTSTART that converted
    EXPECT_EQ(rec.r.PropertyFlags.hasRRule, 1);

    // Two lines fail here, CLASS and the second DTSTART. The record must report the code of the
    // one that comes first in the item, not of the last.
    Item classFails(
        {"DTSTART:19960401T090000", "CLASS:SECRET", "RRULE:D1 #3", "DTSTART:19961301T090000"});
    Record rec2(classFails);
    EXPECT_EQ(rec2.code, VCAL_ERR_BAD_CLASS) << "the first failure's code";
    EXPECT_EQ(rec2.r.Class, 0);
    // No CLASS line converted, so the flag goes; hasDtStart stayed set above because one of its
    // two lines did.
    EXPECT_EQ(rec2.r.PropertyFlags.hasClass, 0);
    EXPECT_EQ(Count(rec2.r.RRuleDates), 3u);
}

// A flag that stays set must mean its field holds the value of one of
// the item's lines; a line that fails costs only its own property.
TEST(RecordConversion, AFailedLineClearsOnlyItsOwnFlag) {
    // DCREATED, RNUM and DUE have no line that converts, so their flags must go. DTEND fails once
    // and converts once, so its flag stays. The good lines stand between the bad ones to show that
    // a failure does not spread to its neighbours.
    Item item({"DCREATED:yesterday", "SUMMARY:Meeting", "DTSTART:19960401T120000Z", "RNUM:none",
               "DTEND:19961301T130000Z", "DTEND:19960401T130000Z", "DUE:19961301T130000Z",
               "LOCATION:Room 4"});
    Record rec(item);
    EXPECT_EQ(rec.code, VCAL_ERR_BAD_DATETIME) << "the first failure's code";
    const PropertyFlags& f = rec.r.PropertyFlags;
    EXPECT_EQ(f.hasDCreated, 0);
    EXPECT_EQ(f.hasRNum, 0);
    EXPECT_EQ(f.hasDue, 0);
    EXPECT_EQ(rec.r.Due, 0u);
    EXPECT_EQ(f.hasSummary, 1);
    EXPECT_STREQ(rec.r.Summary, "Meeting");
    EXPECT_EQ(f.hasDtStart, 1);
    EXPECT_EQ(rec.r.DTStart, kApril1Noon);
    EXPECT_EQ(f.hasDtEnd, 1) << "a later DTEND converted";
    EXPECT_EQ(rec.r.DTEnd, kApril1Noon + 60);
    EXPECT_EQ(f.hasLocation, 1);

    // A local time in the first hours of 1991 east of Greenwich lies before
    // the time base: that time goes, the end (01:00 universal) and the
    // title stay.
    Item east({"DTSTART:19910101T000000", "DTEND:19910101T030000", "SUMMARY:first hours"});
    // With an offset of 120, local midnight on 1 January 1991 is 22:00 on 31 December 1990 in
    // universal time, before the first minute that can be stored.
    Record early(east, VCAL_ITEM_EVENT, 120);
    EXPECT_EQ(early.code, VCAL_ERR_YEAR_OUT_OF_RANGE);
    EXPECT_EQ(early.r.PropertyFlags.hasDtStart, 0);
    EXPECT_EQ(early.r.PropertyFlags.hasDtEnd, 1);
    // 03:00 local is minute 180 of the day, and 180 - 120 = 60.
    EXPECT_EQ(early.r.DTEnd, 60u);
    EXPECT_EQ(early.r.PropertyFlags.hasSummary, 1);
    EXPECT_STREQ(early.r.Summary, "first hours");

    Item fine({"DTSTART:19960401T120000Z", "DTEND:19960401T130000Z", "LOCATION:kept"});
    Record ok(fine);
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(std::memcmp(&ok.r.PropertyFlags, &fine.node()->propertyFlags, sizeof(PropertyFlags)),
              0)
        << "a clean walk copies the flags unchanged";
}

TEST(RecordConversion, RulesAreExpandedFromTheStartDate) {
    // The rows separate a rule that cannot be used from one whose expansion fails. An unusable
    // RRULE gives code 0 but clears both rule flags, even with a good EXRULE, while an unusable
    // EXRULE clears only its own. A failing expansion returns its code and leaves hasRRule set.
    // Without a DTSTART there is no expansion, and the flag stays without a list.
    struct Case {
        const char* id;
        std::vector<std::string> lines;
        int32_t code;
        int32_t hasRRule, hasExRule;
        uint32_t rruleDates, exruleDates;
    } cases[] = {
        {"both", {"DTSTART:19960401T090000", "RRULE:D1 #5", "EXRULE:D2 #2"}, 0, 1, 1, 5, 2},
        {"last-rule-wins",
         {"RRULE:D1 #9", "RRULE:D1 #4", "DTSTART:19960401T090000"},
         0,
         1,
         0,
         4,
         0},
        {"unusable-rrule-clears-both",
         {"DTSTART:19960401T090000", "RRULE:Q1 #5", "EXRULE:D1 #2"},
         0,
         0,
         0,
         0,
         0},
        {"unusable-exrule",
         {"DTSTART:19960401T090000", "RRULE:D1 #2", "EXRULE:D10000"},
         0,
         1,
         0,
         2,
         0},
        {"no-start-no-expansion", {"RRULE:D1 #5"}, 0, 1, 0, 0, 0},
        {"failing-rule",
         {"DTSTART:19960401T090000", "RRULE:W1 #2"},
         KV_RECUR_ERR_NO_INCLUDE_LIST,
         1,
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The item is declared before the record, so the node it owns is still there while the
        // record is being converted.
        Item built(c.lines);
        Record rec(built);
        EXPECT_EQ(rec.code, c.code);
        EXPECT_EQ(rec.r.PropertyFlags.hasRRule, c.hasRRule);
        EXPECT_EQ(rec.r.PropertyFlags.hasExRule, c.hasExRule);
        // "D1 #5" gives five dates. In "last-rule-wins" the 4 comes from the second RRULE, and the
        // DTSTART after the rules still serves as their start.
        EXPECT_EQ(Count(rec.r.RRuleDates), c.rruleDates);
        EXPECT_EQ(Count(rec.r.ExRuleDates), c.exruleDates);
    }
}

TEST(RecordConversion, ItemTypeOtherThanEventOrTodoFails) {
    Item item({"DTSTART:19960401T090000", "SUMMARY:x"});
    PropertyParam r;
    // Fills the record with a value that is neither 0 nor null, so that any field the call should
    // reset but does not will show.
    std::memset(&r, 0x5A, sizeof r);
    // Views the flag struct as an array to set every flag in one loop. This relies on the struct
    // holding nothing but VCAL_PROPERTY_FLAG_COUNT values of type int32_t; a member of another
    // type would break it.
    for (int32_t& flag : reinterpret_cast<int32_t(&)[VCAL_PROPERTY_FLAG_COUNT]>(r.PropertyFlags))
        flag = 9;
    // The type is refused only after the record has been reset: ItemType and the empty fields are
    // written, but no property is converted and the flags are not copied.
    EXPECT_EQ(ChangeFormatPTreeToCTime(item.node(), 4, &r, nullptr, 0), VCAL_ERR_BAD_ITEM_TYPE);
    EXPECT_EQ(r.ItemType, 4);
    EXPECT_EQ(r.PropertyFlags.hasDtStart, 9);  // as the caller left them
    EXPECT_EQ(r.PropertyFlags.hasDue, 9);
    EXPECT_EQ(r.Summary, nullptr);
    EXPECT_EQ(r.DTStart, 0u);
    EXPECT_STREQ(r.Status, "");
    // Uses a valid item type, so that the null record is the only reason to fail.
    EXPECT_EQ(ChangeFormatPTreeToCTime(item.node(), VCAL_ITEM_TODO, nullptr, nullptr, 0),
              VCAL_ERR_NULL_RECORD);
}

TEST(RecordLifecycle, InitialiseFreeAndTheAuxiliaryRecord) {
    PropertyParam r;
    std::memset(&r, 0x5A, sizeof r);
    vCal_InitializePropertyParam(&r);
    // Four bytes of the 0x5A fill, seen as one flag. A caller that needs clean flags has to clear
    // them itself.
    EXPECT_EQ(r.PropertyFlags.hasDtStart, 0x5A5A5A5A);  // not touched
    EXPECT_EQ(r.Summary, nullptr);
    EXPECT_EQ(r.ExDate.Next, nullptr);
    EXPECT_EQ(r.RRuleDates, nullptr);
    EXPECT_STREQ(r.Status, "");
    // Allocated with malloc because the record's texts are released with free, as the ones the
    // conversion makes are.
    r.Summary = static_cast<char*>(std::malloc(4));
    r.AAlarm.AlarmText = static_cast<char*>(std::malloc(4));
    r.ReservedText = static_cast<char*>(std::malloc(4));
    ASSERT_EQ(GetMultiTarvapiTimeFromStr(&r.RDate, "RDATE:19960401T120000Z;19960402T120000Z\r\n",
                                         nullptr, 0),
              0);
    // A second pointer to the list is kept to check below that the record still holds that same
    // list after its texts and date chains are freed.
    HList kept = nullptr;
    KV_ListCreate(&kept, 2, 0, KV_LIST_ORDINARY, nullptr, nullptr);
    r.RRuleDates = kept;
    // Returns the record it was given, and sets the freed pointers to null so that a second
    // release would find nothing to free.
    EXPECT_EQ(vCal_FreePropertyParam(&r), &r);
    EXPECT_EQ(r.Summary, nullptr);
    EXPECT_EQ(r.AAlarm.AlarmText, nullptr);
    EXPECT_EQ(r.ReservedText, nullptr);
    EXPECT_EQ(r.RDate.Next, nullptr);
    EXPECT_EQ(r.RRuleDates, kept);  // the keeper destroys it
    KV_ListDestroy(&kept);

    CTproperty aux;
    std::memset(&aux, 0x5A, sizeof aux);
    vCal_InitializeCTproperty(&aux);
    // Initialising only overwrites the fields and frees nothing, so it must come before lists are
    // put in; the 0x5A bytes would otherwise be taken for a list.
    EXPECT_EQ(aux.FirstList, nullptr);
    EXPECT_EQ(aux.HoldsFirstList, 0);
    KV_ListCreate(&aux.FirstList, 2, 0, KV_LIST_ORDINARY, nullptr, nullptr);
    KV_ListCreate(&aux.SecondList, 2, 0, KV_LIST_ORDINARY, nullptr, nullptr);
    aux.HoldsFirstList = 1;  // the second list is not held: left alone
    vCal_FreeCTproperty(&aux);
    EXPECT_EQ(aux.FirstList, nullptr);
    // An assertion that ends the test, because the list is destroyed through this pointer on the
    // next line.
    ASSERT_NE(aux.SecondList, nullptr);
    KV_ListDestroy(&aux.SecondList);
}

}  // namespace
