/*
 * drag.h - drag-out of the selected items (drag.cpp).
 *
 * A button-2 press on the item grid starts a Motif drag that offers the
 * private "VCAL" target and STRING. Each conversion request writes the
 * displayed parse tree afresh with the plug-in's writer, which keeps only
 * the items whose valid flag is set (the selected rows), into one
 * process-wide growing text buffer; the toolkit receives a copy and the
 * buffer is freed again before the request returns.
 *
 * InitializeDrag, RegisterDragSource and mAtom are declared in viewer.h
 * for the window build; this header adds the rest of the module.
 */
#ifndef VCAL_VIEWER_DRAG_H
#define VCAL_VIEWER_DRAG_H

#include <stddef.h>
#include <stdint.h>

#include <X11/Intrinsic.h>

#include "viewer/viewer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Name of the drag action and the translation that binds it. */
#define VCAL_DRAG_ACTION      "StartDrag"
#define VCAL_DRAG_TRANSLATION "<Btn2Down>: StartDrag()"
/* Name of the private export target. */
#define VCAL_DRAG_TARGET "VCAL"

/* Growth of the text buffer: the first character allocates
   VCAL_DRAG_FIRST_CAPACITY bytes; a full buffer doubles, so building a
   large text copies it a bounded number of times. */
enum { VCAL_DRAG_FIRST_CAPACITY = 1024 };
/* Results of BuildABuffer. */
enum { VCAL_DRAG_STORED = 0, VCAL_DRAG_NO_MEMORY = 1 };
/* Length of the value handed over when there is no text: two 0 bytes. */
enum { VCAL_DRAG_EMPTY_LENGTH = 2 };
/* Bits per unit of the converted text. */
enum { VCAL_DRAG_FORMAT = 8 };
/* The standard query for the offered targets, answered with the atoms
   TARGETS, "VCAL" and STRING (type ATOM, format 32). */
#define VCAL_DRAG_TARGETS_QUERY "TARGETS"
enum { VCAL_DRAG_TARGET_LIST_COUNT = 3, VCAL_DRAG_ATOM_FORMAT = 32 };

/* Action procedure of "StartDrag": starts a copy drag from w offering
   "VCAL" and STRING, unless no row of the item grid is selected. */
void StartDragCallback(Widget w, XEvent* event, String* params, Cardinal* count);

/* Convert procedure of the drag: *value becomes a toolkit-owned (XtMalloc)
   copy of the vCalendar text of the selected items with its 0 byte, and
   *length its length without that byte; without a text (nothing to write,
   or the text could not be completed) *value holds two 0 bytes and
   *length is 2. *type is *target, *format 8. A TARGETS request (w given)
   gets the target list instead. Always True. */
Boolean VCalConvertProc(Widget w, Atom* selection, Atom* target, Atom* type, XtPointer* value,
                        unsigned long* length, int* format);

/* Builds the vCalendar text of the selected items of the shown calendars
   of mParseTreeH (strict reading: the first; lenient reading: each
   calendar that holds a selected item, in its own block), with the
   published version text, into
   the text buffer and stores its length in *length (when length is
   non-null). text is not written: the text stays in the buffer (DragText)
   until ReleaseDragText. A text the writer could not finish (memory ran
   out, or the tree could not be written) is dropped: the buffer is then
   empty and *length 0. Returns the writer's code. */
int32_t GetTableVCalData(char** text, unsigned long* length);

/* Byte sink of the writer: appends c to the text buffer. streamptr is not
   used. VCAL_DRAG_STORED, or VCAL_DRAG_NO_MEMORY (nothing stored) when
   the buffer could not grow. */
int32_t BuildABuffer(void* streamptr, char c);

/* Plain text of the selected rows in row order: per item its title, "\n",
   its details body, "\n--------\n". *text (malloc'd, free it) is null and
   *length 0 when no row is selected or memory ran out. */
void GetTableTextData(char** text, unsigned long* length);

/* The text buffer: its text (null while nothing is allocated; always
   0-terminated otherwise), its length and its capacity. */
const char* DragText(void);
size_t DragTextLength(void);
size_t DragTextCapacity(void);
/* Empties the text buffer: frees its storage and resets the marks. */
void ReleaseDragText(void);

/* Test hook: the allocator the text buffer grows with (realloc by
   default). Tests set it to simulate exhaustion; null restores realloc. */
typedef void* (*VcalDragReallocFunc)(void* block, size_t size);
void VcalSetDragAllocator(VcalDragReallocFunc allocator);

#ifdef __cplusplus
}
#endif

#endif /* VCAL_VIEWER_DRAG_H */
