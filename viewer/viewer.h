/*
 * viewer.h - the viewer window as the plug-in entry points see it: the
 * viewer state is cleared for every new instance and built (or resized)
 * in the window the browser hands over.
 */
#ifndef VCAL_VIEWER_VIEWER_H
#define VCAL_VIEWER_VIEWER_H

#include <stdint.h>

#include "npapi/npapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Clears the viewer's widget handles and flags; returns 0. */
int16_t InitializeGUI(void);

/* Builds the viewer inside the browser's window (or follows a new size or
   position). window is never null. */
void VcalSetWindow(NPWindow* window);

#ifdef __cplusplus
}
#endif

#endif /* VCAL_VIEWER_VIEWER_H */
