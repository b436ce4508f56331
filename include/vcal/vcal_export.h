/*
 * vcal_export.h - item records back into a parse tree.
 *
 * The reverse of the item record conversion: a caller holding events and
 * to-dos as PropertyParam records adds them one by one to a parse tree,
 * which the writers of vcal_writer.h then turn into text. The first call
 * creates the tree and its single calendar; every call appends one VEVENT
 * or VTODO to that calendar. Only properties whose presence flag is set in
 * the record are written, every time in universal time as
 * YYYYMMDDTHHMM00Z. Lines made here carry no line end (the writer adds it)
 * and property id 0.
 *
 * Every function that fails reports through WriteErrLog (log id 2) and
 * returns the code; 0 is success.
 */
#ifndef VCAL_VCAL_EXPORT_H
#define VCAL_VCAL_EXPORT_H

#include <stdint.h>

#include "vcal/vcal_codes.h"
#include "vcal/vcal_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

struct PropertyParam;

/* Item types of the export: 1 calendar-level properties, 2 event, 3 to-do. */
enum { VCAL_EXPORT_ITEM_CALENDAR = 1, VCAL_EXPORT_ITEM_EVENT = 2, VCAL_EXPORT_ITEM_TODO = 3 };

/* Appends record as one VEVENT (itemType 2) or VTODO (3) to the first calendar
   of *handle, creating the tree and its calendar when *handle is null. A newly
   made tree is stored in *handle only when every step succeeded. When building
   the item's lines fails, the item is still appended, without properties, and
   the code returned. reserved is not used. Codes: VCAL_ERR_NULL_TREE null
   handle address, VCAL_ERR_NULL_ARG null record, VCAL_ERR_BAD_ITEM_TYPE other
   item type, VCAL_ERR_NO_MEMORY out of memory, or a line builder's code.
   Repeated calls remember where they appended last, so n calls cost O(n) in
   all; nodes of a tree that receives items must therefore be released with the
   destroy calls of vcal_tree.h, never with free() directly. */
int32_t vCal_AddxItemInfoToPTree(PTreeHandle* handle, const struct PropertyParam* record,
                                 uint16_t itemType, int32_t reserved);

/* Builds the property chain of one block from record into *first: for
   itemType 1 the calendar-level nodes (DAYLIGHT and TZ, which carry no
   line and are skipped by the writers), for 2 and 3 the item's lines in
   a fixed order. On failure nothing is handed out (*first is not changed)
   and the code returned: VCAL_ERR_NULL_ARG null argument, VCAL_ERR_BAD_ITEM_TYPE other item type,
   VCAL_ERR_NO_MEMORY out of memory, VCAL_ERR_NULL_STREAM null text of a flagged text property, or a
   date code. reserved is not used. */
int32_t vCal_ChangeFormatCTimeToPTree(PropertyNode** first, uint16_t itemType,
                                      const struct PropertyParam* record, int32_t reserved);

/* Makes *line = prefix followed by text as one content line without line
   end: line breaks of the text are dropped, and past column 75 the line is
   folded at the last blank or tab (CR LF, then the blank). Codes: VCAL_ERR_NULL_STREAM
   null text or prefix, VCAL_ERR_NULL_ARG null line address, VCAL_ERR_NO_MEMORY out of memory. */
int32_t ConvertPutStrInExportForm(char** line, const char* text, const char* prefix);

#ifdef __cplusplus
}
#endif

#endif
