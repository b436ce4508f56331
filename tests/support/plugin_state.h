// A test of the plug-in's load driver with a fresh plug-in state: the
// plug-in is set up for an embedded instance before each test and shut
// down after it, the rows released first.
#ifndef VCAL_TESTS_SUPPORT_PLUGIN_STATE_H
#define VCAL_TESTS_SUPPORT_PLUGIN_STATE_H

#include <gtest/gtest.h>

#include "plugin/plugin.h"
#include "viewer/viewer.h"

namespace vcal_test {

class PluginStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        VcalShutdownPlugin();
        VcalInitializePlugin(&instance_, NP_EMBED);
    }
    void TearDown() override {
        InitializeGUI();  // releases the rows
        VcalShutdownPlugin();
    }

    NPP_t instance_{};
};

}  // namespace vcal_test

#endif  // VCAL_TESTS_SUPPORT_PLUGIN_STATE_H
