/* A C program that includes every public header together and uses the
   library through them: the exported interface must stay plain C. That
   each header also compiles on its own is checked by the generated units
   of headers.cmake. */
#include "errlog/errlog.h"
#include "kvlib/kv_mem.h"
#include "kvlib/kv_list.h"
#include "kvlib/kv_date.h"
#include "kvlib/kv_daterecur.h"
#include "kvlib/kv_profile.h"
#include "kvlib/kv_tz.h"
#include "vcal/vcal_codes.h"
#include "vcal/vcal_tree.h"
#include "vcal/vcal_reader.h"
#include "vcal/vcal_messages.h"
#include "vcal/vcal_check.h"
#include "vcal/vcal_datetime.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_recur.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_writer.h"
#include "vcal/vcal_query.h"
#include "vcal/vcal_export.h"
#include "vcal/vcal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Takes a one-event calendar through the C interface and back. The parser pulls kText byte by byte
   through NextByte. The writer then pushes the resulting tree through PutByte into a fixed buffer,
   where the summary line is looked for. The tree is destroyed before the date conversion and the
   version string are checked. The first CHECK that fails ends the program with 1. */
static const char kText[] = "BEGIN:VCALENDAR\r\n"
                            "VERSION:1.0\r\n"
                            "BEGIN:VEVENT\r\n"
                            "DTSTART:19960401T120000Z\r\n"
                            "DTEND:19960401T130000Z\r\n"
                            "SUMMARY:Lunch\r\n"
                            "END:VEVENT\r\n"
                            "END:VCALENDAR\r\n";

struct Source {
    const char* text;
    size_t pos;
};

static int32_t NextByte(void* stream, char* byte) {
    struct Source* source = (struct Source*)stream;
    /* The bound lets the 0 byte behind the text be delivered once before the end is reported, as
       GiveAChar does. It measures kText, so a Source must point at that array. */
    if (source->pos > sizeof kText - 1) return VCAL_ERR_END_OF_STREAM;
    *byte = source->text[source->pos++];
    return 0;
}

struct Sink {
    char text[1024];
    size_t length;
};

static int32_t PutByte(void* stream, char c) {
    struct Sink* sink = (struct Sink*)stream;
    /* The extra 1 keeps room for the 0 byte, so a byte is refused once 1023 are held. */
    if (sink->length + 1 >= sizeof sink->text) return 1;
    sink->text[sink->length++] = c;
    sink->text[sink->length] = '\0';
    return 0;
}

#define CHECK(cond)                                                    \
    do {                                                               \
        if (!(cond)) {                                                 \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
            return 1;                                                  \
        }                                                              \
    } while (0)

int main(void) {
    struct Source source = {kText, 0};
    struct Sink sink;
    PTreeHandle tree = NULL;
    char* errors = NULL;
    char* warnings = NULL;
    int32_t versionFound = 0;
    char version[8] = "";
    char logVersion[8];
    uint32_t minutes = 0;

    CHECK(vCal_ParseTreeFromStreamGet(&tree, &source, NextByte, &errors, &warnings, NULL, NULL,
                                      &versionFound, version, 0) == VCAL_OK);
    CHECK(tree != NULL && tree->keptEventCount == 1);
    CHECK(versionFound == 1 && strcmp(version, "1.0") == 0);

    /* PutByte reads length before writing, so it must start at 0. */
    memset(&sink, 0, sizeof sink);
    CHECK(vCal_ParseTreeToStreamPut(tree, &sink, PutByte, "1.0", NULL) == VCAL_OK);
    CHECK(strstr(sink.text, "SUMMARY:Lunch\r\n") != NULL);

    CHECK(DestroyParseTree(&tree) == VCAL_OK && tree == NULL);
    free(errors);
    free(warnings);

    CHECK(vCal_ConvertDateStrToMinute("19960401T120000Z", &minutes, NULL, NULL) == VCAL_OK);
    /* Minutes count from 1 January 1991 UTC: 1917 days * 1440 + 720 for noon = 2761200. */
    CHECK(minutes == 2761200u);
    CHECK(strcmp(errlog_KvVersionGet(logVersion), "A.01.02") == 0);
    puts("C interface: ok");
    return 0;
}
