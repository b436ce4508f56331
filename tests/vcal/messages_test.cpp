// Parse messages: every text byte for byte, the three layouts, the bounds
// of the message buffer, and which kinds become warnings.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "vcal/vcal_messages.h"
#include "vcal/vcal_tree.h"

namespace {

// Builds one message in a zeroed buffer of the full message size and returns a copy. A failed call
// is reported but does not stop the test, and a call that writes nothing gives an empty string.
// The line is passed by address each time, so the tests for a null line call vCal_MakeErrMesg
// themselves.
std::string Make(int32_t number, uint32_t line, const int32_t* position = nullptr) {
    char buffer[VCAL_MESSAGE_BUFFER_SIZE] = {};
    EXPECT_EQ(vCal_MakeErrMesg(buffer, number, &line, position), VCAL_OK);
    return buffer;
}

TEST(MakeErrMesg, EveryTextInItsForm) {
    struct Row {
        int32_t number;
        const char* expected;
    };
    // Handed to each row, although only messages 3, 6, 7 and 11 print it; for the others it shows
    // that an unused position does not leak into the text.
    constexpr int32_t kPos = 11;
    // The leading space belongs to the message, because vCal_AppendErrMesg puts "Error, line" or
    // "Warning, line" directly before it. Number 19 has no row because it has no text; it is
    // checked below with the unknown numbers.
    const Row kRows[] = {
        {1, " 12: cannot recover from previous errors"},
        {2, " 12: Date or Time value is not valid"},
        {3, " 12: missing Date and Time value, number 11"},
        {4, " 12: duplicate property"},
        {5, " 12: no VEVENT or VTODO in VCALENDAR"},
        {6, " 12: illegal character at position 11"},
        {7, " 12: illegal white space at position 11"},
        {8, " 12: some property values are missing or in wrong order"},
        {9, " 12: end date and time is missing; can't create VEVENT"},
        {10, " 12: start date and time is missing; can't create VEVENT"},
        {11, " 12: missing property value at position 11"},
        {12, "Warning: \"VERSION\" property is missing"},
        {13, " 12: VEVENT or VTODO properties inside VCALENDAR properties"},
        {14, " 12: VCALENDAR properties inside VEVENT properties"},
        {15, " 12: VCALENDAR properties inside VTODO properties"},
        {16, " 12: property value is not valid"},
        {17, " 12: missing or misplaced ':'"},
        {18, " 12: recurrence rule is not valid"},
        {20, " 12: TimeZone is not valid"},
        {21, " 12: unknown BEGIN"},
        {22, " 12: unknown property"},
        {23, " 12: VERSION not valid"},
        {24, " 12: \"END:VEVENT\" expected"},
        {25, " 12: \"END:VTODO\" expected"},
        {26, " 12: year is outside of system range (1991-2099)"},
    };
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.number);
        EXPECT_EQ(Make(r.number, 12, &kPos), r.expected);
    }
}

TEST(MakeErrMesg, NumbersAndAddresses) {
    const int32_t position = 11;
    EXPECT_EQ(Make(6, 3, &position), " 3: illegal character at position 11");
    // A null position drops the number together with the space before it, so the text ends in
    // "position".
    EXPECT_EQ(Make(6, UINT32_MAX, nullptr), " 4294967295: illegal character at position");
    const int32_t lowest = INT32_MIN;
    EXPECT_EQ(Make(11, UINT32_MAX, &lowest),
              " 4294967295: missing property value at position -2147483648");

    char buffer[VCAL_MESSAGE_BUFFER_SIZE] = {};
    // This message prints neither line nor position, so two null addresses are accepted here.
    EXPECT_EQ(vCal_MakeErrMesg(buffer, VCAL_MSG_VERSION_MISSING, nullptr, nullptr), VCAL_OK);
    EXPECT_STREQ(buffer, "Warning: \"VERSION\" property is missing");

    // Unknown numbers leave the buffer as it was; so does a missing line.
    for (int32_t number : {0, 19, 27, -1, INT32_MAX}) {
        // Filled anew for each number, so a text written on one turn cannot hide behind the next.
        // VCAL_OK alone therefore does not tell a caller that a message was written.
        std::strcpy(buffer, "kept");
        EXPECT_EQ(vCal_MakeErrMesg(buffer, number, nullptr, nullptr), VCAL_OK);
        EXPECT_STREQ(buffer, "kept");
    }
    // A known message that prints its line refuses a null line. The buffer still holds "kept" from
    // the last turn of the loop, which lets the next check prove that the failed call wrote
    // nothing.
    EXPECT_EQ(vCal_MakeErrMesg(buffer, VCAL_MSG_DUPLICATE_PROPERTY, nullptr, nullptr),
              VCAL_ERR_NULL_ARG);
    EXPECT_STREQ(buffer, "kept");
    const uint32_t line = 1;
    EXPECT_EQ(vCal_MakeErrMesg(nullptr, VCAL_MSG_DUPLICATE_PROPERTY, &line, nullptr),
              VCAL_ERR_NULL_ARG);
}

TEST(MakeErrMesg, StaysInsideTheBuffer) {
    // The guard lies directly behind the buffer, so a text that runs over by up to 16 bytes
    // changes it.
    struct Guarded {
        char buffer[VCAL_MESSAGE_BUFFER_SIZE];
        char guard[16];
    } g;
    // The longest values in print: the position takes 11 characters with its sign, and UINT32_MAX
    // below takes 10 digits.
    const int32_t lowest = INT32_MIN;
    for (int32_t number = VCAL_MSG_FIRST; number <= VCAL_MSG_LAST; ++number) {
        // Reset for each number, so damage is reported for the message that caused it.
        std::memset(&g, 'g', sizeof g);
        const uint32_t line = UINT32_MAX;
        vCal_MakeErrMesg(g.buffer, number, &line, &lowest);
        // The guard has no terminator, so both strings are built with an explicit length.
        EXPECT_EQ(std::string(g.guard, sizeof g.guard), std::string(sizeof g.guard, 'g'));
    }
}

// Collects the two texts of one parse and frees them.
class AppendTest : public ::testing::Test {
protected:
    // The texts are released with free, which accepts null, so a test that produced only one of
    // them needs no check.
    ~AppendTest() override {
        std::free(err);
        std::free(warn);
    }
    // Null reads as empty here; a test that must tell the two apart looks at err itself.
    std::string Err() const { return err ? err : ""; }
    std::string Warn() const { return warn ? warn : ""; }

    // Both start as null, from which the first append makes a new text; later appends extend it
    // through the same address.
    char* err = nullptr;
    char* warn = nullptr;
};

TEST_F(AppendTest, ErrorAndWarningLayout) {
    // The stored line is "Error, line" + " 12: duplicate property" + a line feed.
    const std::string duplicate = Make(VCAL_MSG_DUPLICATE_PROPERTY, 12);
    ASSERT_EQ(vCal_AppendErrMesg(&err, &warn, VCAL_PROP_DTSTART, duplicate.c_str()), VCAL_OK);
    EXPECT_EQ(Err(), "Error, line 12: duplicate property\n");
    EXPECT_EQ(warn, nullptr);

    // The same message under another kind: the kind, not the message, picks the text. The error
    // text is compared again to show that it was left alone.
    ASSERT_EQ(vCal_AppendErrMesg(&err, &warn, VCAL_PROP_DCREATED, duplicate.c_str()), VCAL_OK);
    EXPECT_EQ(Warn(), "Warning, line 12: duplicate property\n");
    EXPECT_EQ(Err(), "Error, line 12: duplicate property\n");

    const int32_t position = 11;
    const std::string illegal = Make(VCAL_MSG_ILLEGAL_CHARACTER, 3, &position);
    ASSERT_EQ(vCal_AppendErrMesg(&err, &warn, VCAL_KIND_EVENT_LINE, illegal.c_str()), VCAL_OK);
    EXPECT_EQ(Warn(), "Warning, line 12: duplicate property\n"
                      "Warning, line 3: illegal character at position 11\n");
}

// This kind gets no "Warning, line" prefix, only the line feed. The missing-VERSION message
// already begins with "Warning:", while the bad-VERSION one keeps its bare leading space, as in "
// 2: VERSION not valid".
TEST_F(AppendTest, VersionKindIsAppendedBare) {
    char buffer[VCAL_MESSAGE_BUFFER_SIZE] = {};
    vCal_MakeErrMesg(buffer, VCAL_MSG_VERSION_MISSING, nullptr, nullptr);
    ASSERT_EQ(vCal_AppendErrMesg(&err, &warn, VCAL_PROP_VERSION, buffer), VCAL_OK);
    EXPECT_EQ(Warn(), "Warning: \"VERSION\" property is missing\n");
    const std::string bad = Make(VCAL_MSG_BAD_VERSION, 2);
    ASSERT_EQ(vCal_AppendErrMesg(&err, &warn, VCAL_PROP_VERSION, bad.c_str()), VCAL_OK);
    EXPECT_EQ(Warn(), "Warning: \"VERSION\" property is missing\n 2: VERSION not valid\n");
    EXPECT_EQ(err, nullptr);
}

// With a null warning address, even VCAL_PROP_DCREATED and VCAL_PROP_VERSION, which otherwise go
// to the warning text, land in the error text with the full "Error, line" prefix.
TEST_F(AppendTest, WithoutWarningTextEverythingIsAnError) {
    const std::string missing = Make(VCAL_MSG_START_MISSING, 9);
    for (uint16_t kind :
         {uint16_t{VCAL_PROP_DCREATED}, uint16_t{VCAL_PROP_VERSION}, uint16_t{VCAL_KIND_MISPLACED}})
        ASSERT_EQ(vCal_AppendErrMesg(&err, nullptr, kind, missing.c_str()), VCAL_OK);
    const std::string line = "Error, line 9: start date and time is missing; can't create VEVENT\n";
    EXPECT_EQ(Err(), line + line + line);
}

TEST_F(AppendTest, BadArguments) {
    EXPECT_EQ(vCal_AppendErrMesg(&err, &warn, VCAL_PROP_DTSTART, nullptr), VCAL_ERR_NULL_ARG);
    EXPECT_EQ(vCal_AppendErrMesg(nullptr, &warn, VCAL_PROP_DTSTART, " 1: x"), VCAL_ERR_NULL_ARG);
    // Without a warning address this kind becomes an error, and the null error address is then
    // refused.
    EXPECT_EQ(vCal_AppendErrMesg(nullptr, nullptr, VCAL_PROP_DCREATED, " 1: x"), VCAL_ERR_NULL_ARG);
    // A warning needs no error text address.
    EXPECT_EQ(vCal_AppendErrMesg(nullptr, &warn, VCAL_PROP_DCREATED, " 1: x"), VCAL_OK);
    EXPECT_EQ(Warn(), "Warning, line 1: x\n");
    EXPECT_EQ(err, nullptr);
}

TEST_F(AppendTest, ExactlyTheWarningKindsGoToTheWarningText) {
    const std::set<int> kWarningKinds = {8,  9,  15, 16, 17, 19, 20, 22, 26, 28,
                                         33, 34, 35, 37, 50, 51, 52, 55, 56};
    // The counter is an int because a uint16_t would wrap from 65535 to 0 and the loop would never
    // end.
    for (int kind = 0; kind <= UINT16_MAX; ++kind) {
        const bool warning = kWarningKinds.count(kind) == 1;
        ASSERT_EQ(vCal_IsWarningKind(static_cast<uint16_t>(kind)), warning ? 1 : 0) << kind;
    }
    // Appends once per kind, up to a little past 56, the highest warning kind, to show that the
    // routing agrees with vCal_IsWarningKind.
    for (int kind = 0; kind <= 60; ++kind) {
        SCOPED_TRACE(kind);
        std::free(err);
        std::free(warn);
        // Both must be null again, so that a non-null text was written by this kind, and so that
        // the freed pointers are not freed a second time.
        err = warn = nullptr;
        ASSERT_EQ(vCal_AppendErrMesg(&err, &warn, static_cast<uint16_t>(kind), " 1: m"), VCAL_OK);
        EXPECT_EQ(warn != nullptr, kWarningKinds.count(kind) == 1);
        EXPECT_EQ(err != nullptr, kWarningKinds.count(kind) == 0);
    }
}

TEST_F(AppendTest, TextsGrowWithoutLimit) {
    // A line number above INT32_MAX also shows that it is printed as unsigned.
    const std::string message = Make(VCAL_MSG_UNKNOWN_PROPERTY, 4000000000u);
    // 13 + 29 + 1 = 43 bytes, so 5000 appends give 215,000 bytes, far more than a 16-bit length
    // could hold.
    const std::string line = "Warning, line" + message + "\n";
    constexpr int kAppends = 5000;
    for (int i = 0; i < kAppends; ++i)
        ASSERT_EQ(vCal_AppendErrMesg(&err, &warn, VCAL_KIND_UNKNOWN_PROPERTY, message.c_str()),
                  VCAL_OK);
    ASSERT_EQ(Warn().size(), line.size() * kAppends);
    // The last 43 bytes must be one whole line, so the end was neither cut nor overwritten.
    EXPECT_EQ(Warn().substr(line.size() * (kAppends - 1)), line);
}

}  // namespace
