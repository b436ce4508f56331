// driver.cpp - the load driver: runs when the browser ends the stream.
// For now it only records that the stream ended; parsing the buffer and
// filling the viewer come with the viewer.
#include "plugin/plugin.h"

extern "C" void VcalStreamFinished(void)
{
    gVcalPlugin.streamFinished = 1;
}
