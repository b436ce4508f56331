// viewer_fixture.h: the fixture of tests that look at the plug-in shown in
// a browser stand-in (plugin_harness.h): a 700 x 500 page, times in UTC,
// skipped where there is no X server with XTest.
#ifndef VCAL_TESTS_VIEWER_VIEWER_FIXTURE_H
#define VCAL_TESTS_VIEWER_VIEWER_FIXTURE_H

#include <gtest/gtest.h>  // before the X headers, whose macros (None, Bool) it would trip over

#include "viewer/support/plugin_harness.h"
#include "viewer/support/xtest_env.h"

#include <cstdlib>
#include <ctime>
#include <string>

namespace harness {

class ShownViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = xtest::UnavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
        setenv("TZ", "UTC0", 1);
        tzset();
        browser_.Open(kPageWidth, kPageHeight);
    }
    void TearDown() override { browser_.Close(); }

    static constexpr unsigned kPageWidth = 700;
    static constexpr unsigned kPageHeight = 500;
    Browser browser_;
};

}  // namespace harness

#endif  // VCAL_TESTS_VIEWER_VIEWER_FIXTURE_H
