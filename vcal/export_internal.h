// The line builders of the item export, shared by the tree building
// (export_tree.cpp) and the value formatting (export_lines.cpp,
// export_fold.cpp). Every builder makes one malloc'd content line without
// a line end, stores it in *line and returns 0, or logs and returns a code
// with *line unchanged.
#ifndef VCAL_EXPORT_INTERNAL_H
#define VCAL_EXPORT_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "vcal/vcal_export.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_tree.h"

// Width limits of exported lines: plain texts fold at the last blank once
// a line passes 75 columns; quoted-printable texts take a soft break once
// a line passes 66 columns.
enum { VCAL_EXPORT_FOLD_COLUMN = 75, VCAL_EXPORT_QP_COLUMN = 66 };

// "YYYYMMDDTHHMM00Z" and its 0 byte.
enum { VCAL_EXPORT_DATE_TEXT_SIZE = 17 };

// Separator between several values of one ATTACH or ATTENDEE text.
#define VCAL_EXPORT_PIECE_SEPARATOR "*^?"

// *text = the universal date-time of time (Tarvapi minutes), e.g.
// 2761200 gives "19960401T120000Z". buffer holds at least 17 bytes. A date
// code of the calendar arithmetic is logged without a text and returned;
// VCAL_ERR_YEAR_OUT_OF_RANGE for times past the year 9999, which do not fit the form.
int32_t LocalTimeToUTCDateStr(uint32_t time, char* buffer);

// One node per value of text: the text is cut at each "*^?" (recognised
// from the second character of a value on, and before the text's last
// character) and at each line break (the item record joins repeated
// properties with line feeds). Empty values give no node. A prefix that
// does not end in ":" gets one before a value that starts with neither
// ";" nor ":" (an imported ATTENDEE value has lost its colon). *first
// receives the chain (null for a null or empty text).
int32_t CreateMultiInstanceProperty(PropertyNode** first, const char* text, const char* prefix);

int32_t ConvertAlarm(char** line, const AlarmRecord* alarm, const char* prefix);
int32_t ConvertCategories(char** line, uint16_t categories);
int32_t ConvertClass(char** line, int32_t classNumber, uint16_t itemType);
int32_t ConvertSingleDate(char** line, uint32_t time, const char* prefix);
int32_t ConvertSingleNumber(char** line, uint32_t number, const char* prefix);
// The head's own time is written only when it is not 0: the item record
// conversion leaves it 0 and hangs every date behind the head.
int32_t ConvertMultiDate(char** line, const MultiDate* head, const char* prefix);
// 1 when ConvertMultiDate would write at least one date for head.
int32_t MultiDateHasDates(const MultiDate* head);

// prefix, ";ENCODING=QUOTED-PRINTABLE:" and text; inner line breaks become
// "=0D=0A=" and a physical line break, "=" becomes "=3D", and a line that
// passes 66 columns takes a soft break. Codes as ConvertPutStrInExportForm.
int32_t ConvertPutQPStrInExportForm(char** line, const char* text, const char* prefix);

// True when text[0, length) holds a byte outside ASCII. Texts are UTF-8,
// and such a text is written as quoted-printable UTF-8 with CHARSET=UTF-8
// by every builder of free text.
bool TextNeedsUtf8(const char* text, size_t length);

// prefix (its ":" left out), ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:"
// and text[0, length) in quoted-printable line form, backslashes that
// would read as escapes doubled. Codes as ConvertPutStrInExportForm.
int32_t ConvertUtf8PieceInExportForm(char** line, const char* text, size_t length,
                                     const char* prefix);

// ConvertPutStrInExportForm for a text whose escapes are already written
// (the joined RESOURCES line, whose ";" between values must stay bare).
int32_t ConvertEscapedStrInExportForm(char** line, const char* text, const char* prefix);

// Room a quoted-printable line of a text of textLength characters may take
// at most (without prefix and parameter): an inner line break becomes nine
// bytes, every other character at most six.
enum { VCAL_EXPORT_QP_BYTES_PER_CHAR = 9 };

#endif
