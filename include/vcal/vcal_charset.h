/*
 * vcal_charset.h - text as people wrote it: the character sets of
 * property values and of whole input files, turned into UTF-8.
 *
 * Every text the engine hands out (item records, the CLI, the viewer) is
 * UTF-8. A property value is converted from the character set its line
 * declares (CHARSET=), else from a default the caller knows (a MIME
 * charset; vCalendar itself has no calendar-wide one), else taken as it
 * is when it is valid UTF-8, else read as Windows-1252, which is what
 * phones and PIM exports write when they declare nothing. The labels
 * ISO-8859-1, LATIN1 and US-ASCII are read as Windows-1252 too (the two
 * agree on every printable character; the bytes 0x80 to 0x9F are control
 * codes in the one and the euro sign, quotes and dashes in the other, and
 * writers meant the latter), Shift_JIS as its Windows form CP932. The
 * conversion itself is glibc's iconv.
 *
 * Nothing is dropped: a byte or sequence that cannot be converted becomes
 * U+FFFD (the replacement character, EF BF BD in UTF-8), one for each
 * byte that could not be read, and a 0 byte inside a value becomes U+FFFD
 * too, so that the result is a C string that holds all of the value.
 *
 * Whole inputs: a file may begin with a byte-order mark, for UTF-8 or for
 * UTF-16 in either byte order (Windows tools write both); UTF-16 without
 * a mark is recognised when the input starts with an ASCII character and
 * a 0 byte (little-endian) or the other way round (big-endian).
 * vCal_InputToUtf8 turns such input into plain UTF-8 in memory;
 * vCal_Utf8Stream does the same on the fly in front of any byte source
 * of the reader, so the stream parser reads such files as well.
 *
 * Functions that fail report through WriteErrLog (log id 2) and return
 * the code; 0 is success. Results are allocated with malloc; the caller
 * releases them with free.
 */
#ifndef VCAL_VCAL_CHARSET_H
#define VCAL_VCAL_CHARSET_H

#include <stddef.h>
#include <stdint.h>

#include "vcal/vcal_codes.h"
#include "vcal/vcal_reader.h"

#ifdef __cplusplus
extern "C" {
#endif

/* How vCal_TextToUtf8 read a value (*how). */
enum {
    VCAL_TEXT_ASCII = 0,    /* only ASCII bytes (no conversion needed) */
    VCAL_TEXT_DECLARED = 1, /* converted from the declared character set */
    VCAL_TEXT_DEFAULT = 2,  /* converted from the caller's default set */
    VCAL_TEXT_UTF8 = 3,     /* nothing declared; valid UTF-8, kept as it is */
    VCAL_TEXT_FALLBACK = 4, /* nothing declared (or a set iconv does not know)
                               and not UTF-8: read as Windows-1252 */
    VCAL_TEXT_REPLACED = 8  /* added to the above: at least one U+FFFD was
                               put in for bytes that could not be read */
};

/* The character set every engine text is in, and the one read when
   nothing is declared and the bytes are not UTF-8. */
#define VCAL_CHARSET_UTF8     "UTF-8"
#define VCAL_CHARSET_FALLBACK "WINDOWS-1252"

/* Converts size bytes at bytes (0 bytes included) to UTF-8. charset is
   the declared CHARSET value or null/empty; defaultCharset is the
   caller's default or null/empty. *out receives a malloc'd, 0-terminated
   UTF-8 text (also for size 0), *outSize its length (may be null), *how a
   VCAL_TEXT_* value (may be null). A declared or default set that iconv
   does not know is passed over as if nothing were declared. Codes: 0;
   VCAL_ERR_NULL_ARG null bytes (with size > 0) or null out; VCAL_ERR_NO_MEMORY out of memory
   (*out null). */
int32_t vCal_TextToUtf8(const char* bytes, size_t size, const char* charset,
                        const char* defaultCharset, char** out, size_t* outSize, int32_t* how);

/* 1 when size bytes at bytes are well-formed UTF-8 (no overlong forms,
   surrogates or values past U+10FFFF), else 0. */
int32_t vCal_IsUtf8(const char* bytes, size_t size);

/* Input encodings (*encodingFound of vCal_InputToUtf8, encoding of
   vCal_Utf8Stream). */
enum {
    VCAL_INPUT_PLAIN = 0,    /* no mark: the bytes are the input */
    VCAL_INPUT_UTF8_BOM = 1, /* UTF-8 behind a byte-order mark */
    VCAL_INPUT_UTF16LE = 2,  /* UTF-16, little-endian, mark or not */
    VCAL_INPUT_UTF16BE = 3   /* UTF-16, big-endian, mark or not */
};

/* Which encoding size bytes of input at data begin in (at least the
   first four bytes should be given when the input has them);
   *markLength (may be null) receives the length of the byte-order mark
   (0 without one). */
int32_t vCal_InputEncoding(const char* data, size_t size, size_t* markLength);

/* Turns a whole input into plain UTF-8. For VCAL_INPUT_PLAIN input *out
   is set to null and the caller reads data as it is; otherwise *out
   receives a malloc'd, 0-terminated UTF-8 copy without the byte-order
   mark and *outSize its length (UTF-16 that cannot be read, such as a
   lone surrogate or an odd last byte, gives U+FFFD). *encodingFound (may
   be null) receives the VCAL_INPUT_* value. Codes: 0; VCAL_ERR_NULL_ARG null data
   (with size > 0) or null out; VCAL_ERR_NO_MEMORY out of memory. */
int32_t vCal_InputToUtf8(const char* data, size_t size, char** out, size_t* outSize,
                         int32_t* encodingFound);

/* A byte source of the reader that hands on the bytes of another one as
   plain UTF-8: it looks at the first bytes, drops a UTF-8 byte-order mark
   and converts UTF-16 as it goes; plain input passes unchanged. Set it up
   with vCal_Utf8StreamOpen, pass its address with vCal_Utf8NextByte to the
   parser or reader, and release it with vCal_Utf8StreamClose. Codes of
   the inner source (VCAL_ERR_END_OF_STREAM at its end) are handed on once the bytes read
   before them are delivered. The members are the source's own. */
typedef struct vCal_Utf8Stream {
    void* source;                    /* inner stream pointer */
    vCal_NextByteGetFunc sourceNext; /* inner callback */
    int32_t encoding;                /* VCAL_INPUT_*, known after the first byte */
    int32_t sourceCode;              /* the inner code that ended it, 0 before */
    void* state;                     /* conversion state (allocated on the first call) */
} vCal_Utf8Stream;

/* Sets stream up in front of source/next. Codes: 0; VCAL_ERR_NULL_ARG null argument. */
int32_t vCal_Utf8StreamOpen(vCal_Utf8Stream* stream, void* source, vCal_NextByteGetFunc next);
int32_t vCal_Utf8NextByte(void* streamptr, char* byte);
void vCal_Utf8StreamClose(vCal_Utf8Stream* stream);

/* The same in front of a vCal_ChunkStream, run by run, so the reader
   keeps copying from memory: plain input is handed on in the source's own
   runs (no copy), UTF-16 is converted a run at a time. Set it up with
   vCal_Utf8ChunksOpen and give the parser or reader &chunks->stream with
   vCal_ChunkNextByte; release it with vCal_Utf8ChunksClose. The source
   may begin with bytes in its memory or empty. Its codes (VCAL_ERR_END_OF_STREAM at the
   end) are handed on once the bytes before them are delivered. */
typedef struct vCal_Utf8Chunks {
    vCal_ChunkStream stream;  /* what the reader reads */
    vCal_ChunkStream* source; /* the input as it comes */
    int32_t encoding;         /* VCAL_INPUT_*, known after the first run */
    void* state;              /* conversion state (allocated on the first run) */
} vCal_Utf8Chunks;

/* Codes: 0; VCAL_ERR_NULL_ARG null argument. */
int32_t vCal_Utf8ChunksOpen(vCal_Utf8Chunks* chunks, vCal_ChunkStream* source);
void vCal_Utf8ChunksClose(vCal_Utf8Chunks* chunks);

#ifdef __cplusplus
}
#endif

#endif
