/*
 * web_api.h - the engine's face towards the web page: one document at a
 * time is read into a parse tree, described as JSON, and selected items of
 * it are written out again as vCalendar or iCalendar text.
 *
 * The same functions are compiled to WebAssembly for the page's worker and
 * natively for the comparison tool, so the page and the native engine can
 * be held against each other byte for byte.
 *
 * Texts handed out are allocated with malloc; vCalWeb_Free releases them.
 */
#ifndef VCAL_WEB_WEB_API_H
#define VCAL_WEB_WEB_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How vCalWeb_Open reads the input. */
enum {
    VCAL_WEB_READ_STRICT = 0, /* the input as it is, through the strict parser */
    VCAL_WEB_READ_REPAIR = 1  /* through the repair pass first, when it is built in */
};

/* Formats of vCalWeb_Write. */
enum {
    VCAL_WEB_FORMAT_VCALENDAR = 0, /* the items' lines as read */
    VCAL_WEB_FORMAT_ICALENDAR = 1, /* converted to iCalendar 2.0 */
    VCAL_WEB_FORMAT_EXPORT = 2     /* vCalendar made from the item records: times in UTC */
};

/* Codes of the web layer beside the engine's own. */
enum {
    VCAL_WEB_ERR_NO_DOCUMENT = 1, /* nothing open */
    VCAL_WEB_ERR_BAD_ITEM = 2,    /* an item number outside the document */
    VCAL_WEB_ERR_NO_FORMAT = 3,   /* a format this build cannot write */
    VCAL_WEB_ERR_NOTHING = 4      /* no item selected */
};

/* Reads size bytes at data (a copy is not kept) as the open document, closing
   the one before. floatingOffset is local time minus UTC in minutes for times
   written without a zone in calendars without a usable TZ. Returns the
   engine's parse code (0, VCAL_ERR_PARSE_ERRORS, VCAL_ERR_BROKEN_BLOCK,
   VCAL_ERR_UNCLOSED_CALENDAR come with a tree; others without one); the
   document is open in every case, with the messages that explain it. */
int32_t vCalWeb_Open(const char* data, size_t size, int32_t floatingOffset, int32_t mode);

/* The open document as one JSON object (see web/README.md), or null when
   memory runs out; *length receives its byte length. */
char* vCalWeb_DocumentJson(size_t* length);

/* The same in parts, for a page that shows the first rows while the rest
   is described: the object without "items" (its "itemCount" says how many
   there are), and a JSON array of the items numbered first to
   first + count - 1 (fewer at the end of the list). */
char* vCalWeb_HeadJson(size_t* length);
char* vCalWeb_ItemsJson(size_t first, size_t count, size_t* length);

/* Writes the items numbered items[0..count-1] (numbers of the JSON item
   list) in format into a new text at *text, *length bytes. Returns 0 or a
   VCAL_WEB_ERR_* code or an engine code of the writer. */
int32_t vCalWeb_Write(const uint32_t* items, size_t count, int32_t format, char** text,
                      size_t* length);

/* 1 when this build carries the repair pass / the iCalendar writer. */
int32_t vCalWeb_HasRepair(void);
int32_t vCalWeb_HasICalendar(void);

void vCalWeb_Close(void);
void vCalWeb_Free(void* text);

#ifdef __cplusplus
}
#endif

#endif
