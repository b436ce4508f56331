// sample_test.cpp - the sample calendar that scripts/run opens by default
// must be a clean vCalendar 1.0 document: the parser reads it without an
// error or a warning and keeps every item, so what the viewer shows of it
// is the whole calendar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "vcal/vcal_parser.h"
#include "vcal/vcal_tree.h"
#include "support/byte_source.h"

namespace {

TEST(SampleCalendar, ParsesCleanlyWithAllItems) {
    std::ifstream in(VCAL_TEST_DATA_DIR "/sample.vcs", std::ios::binary);
    ASSERT_TRUE(in) << "tests/data/sample.vcs is missing";
    vcal_test::ByteSource source;
    source.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());

    PTreeHandle tree = nullptr;
    char* errors = nullptr;
    char* warnings = nullptr;
    int32_t versionFound = 0;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    int32_t code = vCal_ParseTreeFromStreamGet(&tree, &source, vcal_test::Pull, &errors, &warnings,
                                               nullptr, nullptr, &versionFound, version, 0);
    EXPECT_EQ(code, 0) << (errors ? errors : "");
    EXPECT_EQ(errors, nullptr) << errors;
    EXPECT_EQ(warnings, nullptr) << warnings;
    EXPECT_EQ(versionFound, 1);
    EXPECT_STREQ(version, "1.0");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->keptCalendarCount, 1);
    EXPECT_EQ(tree->keptEventCount, 7);
    EXPECT_EQ(tree->keptTodoCount, 3);
    free(errors);
    free(warnings);
    DestroyParseTree(&tree);
}

}  // namespace
