// window.cpp - the viewer window. For now the plug-in has no viewer: the
// state is trivially cleared and the browser's window stays empty. The
// entry points already call these two functions at the right moments.
#include "viewer/viewer.h"

extern "C" int16_t InitializeGUI(void)
{
    return 0;
}

extern "C" void VcalSetWindow(NPWindow* /*window*/)
{
}
