/*
 * kv_profile.h - profile files: ini-style text files of "[section]" header
 * lines and "key = value" entry lines.
 *
 * Every call opens the file by path, does its work and closes it again;
 * nothing is cached and nothing is locked. Nothing here writes to the error
 * log: every call returns 0 or one of the codes below (list codes of
 * kv_list.h are passed on by the list readers), and the caller reports.
 *
 * Reading rules, in short:
 * - A section header is a line whose first character is "["; section N is
 *   the first header with "[", optional blanks/tabs, N (case-sensitive),
 *   optional blanks/tabs and "]". A section runs to the next "[" line.
 * - An entry for key K is a line of the section with optional blanks/tabs,
 *   K (case-sensitive), optional blanks/tabs and "="; the first one counts.
 * - The value text is the rest of the line after "=", cut at the line end,
 *   leading blanks/tabs removed, in one of three forms: quoted ("a\tb",
 *   escapes \n, \t, \<c>; text after the closing quote ignored), list
 *   ("{...}", may continue over following lines until it ends with "}"),
 *   or plain (a "#" outside double quotes starts a comment; trailing
 *   blanks/tabs cut; a double quote left in it is an error).
 * - Lines of any length are read whole; scalar readers see at most
 *   KV_PROFILE_VALUE_MAX characters of a value, section-entry lists at most
 *   KV_PROFILE_LONG_VALUE_MAX.
 *
 * Writers replace the file atomically: the new contents are written to a
 * temporary file in the same folder, which then takes the old file's place
 * (with its permission bits), so a failure never leaves a half-written file.
 */
#ifndef KVLIB_KV_PROFILE_H
#define KVLIB_KV_PROFILE_H

#include <stdint.h>

#include "kvlib/kv_list.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KV_PROFILE_VERSION_TEXT "A.01.02"

/* Sizes and limits. */
enum {
    KV_PROFILE_VERSION_SIZE = 8,      /* version text with its NUL */
    KV_PROFILE_VALUE_MAX = 214,       /* characters a scalar reader converts */
    KV_PROFILE_LONG_VALUE_MAX = 798,  /* characters of a section-entry value */
    KV_PROFILE_ITEM_MAX = 150,        /* characters of one list item */
    KV_PROFILE_ITEM_SIZE = 151,       /* item buffer of KV_EnumProfileStr */
    KV_PROFILE_SECTION_ID_SIZE = 32,  /* id size of section-name lists */
    KV_PROFILE_SECTION_NAME_MAX = 31, /* names are cut to keep their NUL */
    KV_PROFILE_KEY_ID_SIZE = 33,      /* id size of section-entry lists */
    KV_PROFILE_KEY_MAX = 31,          /* characters of a key in those lists */
    KV_PROFILE_ENTRY_DATA_SIZE = 800, /* data size of section-entry lists */
    KV_PROFILE_ADD_SECTION_MAX = 212  /* longest name KV_AddSection accepts */
};

/* KV_EnumProfileStr modes. */
enum {
    KV_PROFILE_ENUM_FIRST = 1, /* the cursor stands before "{" */
    KV_PROFILE_ENUM_NEXT = 2
};

/* Codes. */
enum {
    KV_PROFILE_OK = 0,
    KV_PROFILE_ERR_OPEN = 86529,       /* file cannot be opened (or read) */
    KV_PROFILE_ERR_NO_SECTION = 86530, /* section not found */
    KV_PROFILE_ERR_NO_KEY = 86531,     /* key not found; update operations: also section */
    KV_PROFILE_ERR_NEGATIVE = 86532,   /* "-" where an unsigned number is wanted */
    KV_PROFILE_ERR_NOT_NUMBER = 86533,
    KV_PROFILE_ERR_RANGE = 86534, /* outside the 16-bit (or 32-bit) range */
    KV_PROFILE_ERR_NOT_BOOL = 86535,
    KV_PROFILE_END_OF_ENTRIES = 86536, /* internal, never returned */
    KV_PROFILE_ERR_QUOTES = 86537,     /* bad double quotes in a value */
    KV_PROFILE_ERR_WRITE = 86538,
    KV_PROFILE_ERR_LIST_SYNTAX = 86539, /* also: bad name for KV_AddSection */
    KV_PROFILE_ERR_ENUM_MODE = 86540,
    KV_PROFILE_ERR_NO_PATH = 86541,        /* path argument missing */
    KV_PROFILE_ERR_NO_SECTION_ARG = 86542, /* section argument missing */
    KV_PROFILE_ERR_DUP_SECTION = 86543,    /* section exists / occurs twice */
    KV_PROFILE_ERR_DUP_KEY = 86544,        /* key occurs twice (KV_GetProfileSection) */
    KV_PROFILE_ERR_SEEK = 86545, /* positioning failed (not produced by the atomic rewrite) */
    KV_PROFILE_ERR_NO_MEMORY = KV_LIST_ERR_CELL_MEMORY /* 86041: heap exhausted */
};

/* ---------------------------------------------------------------- scalar readers */

/* Value text of section/key into dst (at most size - 1 characters, always
   terminated when size > 0). Whenever the value cannot be read dst receives
   def (null counts as ""), cut the same way. 0 success, or path and section
   both null (def given); KV_PROFILE_ERR_NO_PATH path null;
   KV_PROFILE_ERR_NO_SECTION_ARG section null; KV_PROFILE_ERR_OPEN file not
   opened; KV_PROFILE_ERR_NO_SECTION section missing; KV_PROFILE_ERR_NO_KEY key
   missing or null; KV_PROFILE_ERR_QUOTES bad quoting;
   KV_PROFILE_ERR_LIST_SYNTAX list without "}"; KV_PROFILE_ERR_NO_MEMORY out of
   memory. */
int32_t KV_GetProfileStr(const char* path, const char* section, const char* key, char* dst,
                         uint32_t size, const char* def);

/* Numbers. Unsigned: optional blanks/tabs, optional "+", blanks/tabs, then the
   number up to the first blank/tab: decimal when the rest after the sign is
   digits, blanks and tabs only (010 is 10, "12 34" is 12), else hexadecimal
   with optional leading zeros and an optional x/X (1A, x1A, 0x1A are 26; 12a
   is 298). Signed: an optional "-" first. Every failure stores def in *out and
   returns: the reading codes above, KV_PROFILE_ERR_NEGATIVE "-" for an
   unsigned number, KV_PROFILE_ERR_NOT_NUMBER not a number,
   KV_PROFILE_ERR_RANGE out of range (16-bit ranges, or too large for 32 bits).
   Path and section both null: def, 0. */
int32_t KV_GetProfileU16(const char* path, const char* section, const char* key, uint16_t* out,
                         uint16_t def);
int32_t KV_GetProfileS16(const char* path, const char* section, const char* key, int16_t* out,
                         int16_t def);
int32_t KV_GetProfileU32(const char* path, const char* section, const char* key, uint32_t* out,
                         uint32_t def);
int32_t KV_GetProfileS32(const char* path, const char* section, const char* key, int32_t* out,
                         int32_t def);
int32_t KV_GetProfileInt(const char* path, const char* section, const char* key, int32_t* out,
                         int32_t def);
/* As KV_GetProfileU32, except that when the text cannot be read (file,
   section or key missing) *out is left as it was; def is stored only when
   the text is not a usable number. */
int32_t KV_GetProfileUInt(const char* path, const char* section, const char* key, uint32_t* out,
                          uint32_t def);
/* "TRUE"/"true" 1, "FALSE"/"false" 0. A missing value gives def (as 1 or
   0) and the reading code (KV_PROFILE_ERR_NO_KEY for a missing key); another word gives
   def and KV_PROFILE_ERR_NOT_BOOL. Path and section both null: def, 0. */
int32_t KV_GetProfileBool(const char* path, const char* section, const char* key, int32_t* out,
                          int32_t def);

/* ---------------------------------------------------------------- list readers */

/* The value must be a list "{a, b, ...}". *list receives a new list of the
   items (KV_ListAddTo when flags has KV_LIST_SORTED, else file order), or null
   on failure: the reading codes
   (KV_PROFILE_ERR_NO_PATH/KV_PROFILE_ERR_NO_SECTION_ARG for null
   path/section), KV_PROFILE_ERR_LIST_SYNTAX list syntax, the item conversion
   codes, list codes. A null list address builds and destroys the list (a check
   of the value). */
/* Id size 151, no data, flags | KV_LIST_STRING_ID: the item texts. */
int32_t KV_GetProfileStrList(const char* path, const char* section, const char* key, HList* list,
                             uint32_t flags);
/* Id size 4: uint32_t values. */
int32_t KV_GetProfileU32List(const char* path, const char* section, const char* key, HList* list,
                             uint32_t flags);
/* Id size 2: uint16_t values. */
int32_t KV_GetProfileU16List(const char* path, const char* section, const char* key, HList* list,
                             uint32_t flags);
/* Id size 2, compare KV_MemS16Cmp: int16_t values. */
int32_t KV_GetProfileS16List(const char* path, const char* section, const char* key, HList* list,
                             uint32_t flags);
/* Id size 4, compare KV_MemS32Cmp: int32_t values. */
int32_t KV_GetProfileS32List(const char* path, const char* section, const char* key, HList* list,
                             uint32_t flags);
/* Id size 4: 1 or 0 as uint32_t values. */
int32_t KV_GetProfileBoolList(const char* path, const char* section, const char* key, HList* list,
                              uint32_t flags);

/* One item of a list text. item has room for KV_PROFILE_ITEM_SIZE bytes (an
   item is cut to 150 characters, the rest passed over; a null item buffer only
   skips). Mode 1 starts the list (after blanks/tabs the text at *cursor must
   be "{"), mode 2 continues. At the end of the text *end = 1 and 0 is
   returned; otherwise *end = 0, the item is copied, *cursor moves past its ","
   or "}". Codes: KV_PROFILE_ERR_LIST_SYNTAX syntax (also a null cursor),
   KV_PROFILE_ERR_ENUM_MODE bad mode. "{}" yields one empty item. */
int32_t KV_EnumProfileStr(char* item, const char** cursor, int32_t mode, int32_t* end);

/* ---------------------------------------------------------------- sections */

/* *list receives a list (id size 32, no data, KV_LIST_STRING_ID |
   KV_LIST_UNIQUE) of every header's name: the text after "[" up to the first
   blank, "]", tab or line end, cut to 31 characters, added with KV_ListAddTo
   (so in reverse file order). KV_PROFILE_ERR_DUP_SECTION a name occurs twice,
   KV_PROFILE_ERR_OPEN file not opened, KV_PROFILE_ERR_NO_PATH null path, list
   codes; *list null then. A null list address checks the file only. */
int32_t KV_GetProfileSections(const char* path, HList* list);
/* The same, keeping only non-empty names made of decimal digits. */
int32_t KV_GetProfileNumericSections(const char* path, HList* list);
/* *list receives the section's entries in file order (id size 33: the key, at
   most 31 characters; data size 800: the value text, at most 798 characters;
   KV_LIST_STRING_ID | KV_LIST_STRING_DATA | KV_LIST_UNIQUE). An entry line is
   a line that, after leading blanks, "=", tabs, line ends and backspaces, has
   2 or more characters, contains "=" and does not begin with "/" or "#"; its
   key runs to the first blank, "=" or tab. KV_PROFILE_ERR_DUP_KEY duplicate
   key, KV_PROFILE_ERR_NO_SECTION section missing, KV_PROFILE_ERR_OPEN,
   KV_PROFILE_ERR_NO_PATH, KV_PROFILE_ERR_NO_SECTION_ARG, the value codes
   KV_PROFILE_ERR_QUOTES/KV_PROFILE_ERR_LIST_SYNTAX, list codes; *list null
   then. */
int32_t KV_GetProfileSection(const char* path, const char* section, HList* list);
/* *found (when given) = 1 when the section exists, else 0; a missing section
   is status 0. KV_PROFILE_ERR_OPEN file not opened, KV_PROFILE_ERR_NO_PATH,
   KV_PROFILE_ERR_NO_SECTION_ARG. */
int32_t KV_IsAProfileSection(const char* path, const char* section, int32_t* found);
/* Writes "A.01.02" and its NUL (8 bytes) into a non-null buffer; 0. */
int32_t KV_GetProfileVersion(char* buffer);

/* ---------------------------------------------------------------- writers */

/* Appends "\n[section]\n" (the file is created, mode 0666 less the umask, when
   missing). KV_PROFILE_ERR_NO_PATH path null or empty;
   KV_PROFILE_ERR_NO_SECTION_ARG section null or empty;
   KV_PROFILE_ERR_LIST_SYNTAX section longer than 212 characters or holding
   "[", "]" or a line end; KV_PROFILE_ERR_OPEN file not opened;
   KV_PROFILE_ERR_DUP_SECTION section present (file unchanged);
   KV_PROFILE_ERR_WRITE write failed (the file keeps its old length);
   KV_PROFILE_ERR_NO_MEMORY out of memory (file unchanged). */
int32_t KV_AddSection(const char* path, const char* section);
/* Replaces the value text of an existing entry, written exactly as passed (no
   quoting, no escapes; null is ""). The old text (from the first non-blank
   after "=" to the line feed, comment included) is overwritten: a value not
   longer than it is padded with blanks to its length; a longer value is
   followed by five blanks; then the line feed and the rest of the file
   unchanged. KV_PROFILE_ERR_OPEN file not opened for update (missing,
   unwritable, not a regular file); KV_PROFILE_ERR_NO_KEY section or key
   missing; KV_PROFILE_ERR_WRITE the new file could not be written (the old one
   stays as it was); KV_PROFILE_ERR_NO_PATH, KV_PROFILE_ERR_NO_SECTION_ARG,
   KV_PROFILE_ERR_NO_MEMORY out of memory. */
int32_t KV_UpdateProfileStr(const char* path, const char* section, const char* key,
                            const char* value);
/* As KV_UpdateProfileStr when the entry exists; when only the key is
   missing, inserts "key = value\n" directly below the section header.
   KV_PROFILE_ERR_NO_SECTION section missing; otherwise the codes of KV_UpdateProfileStr. */
int32_t KV_AddOrUpdateProfileStr(const char* path, const char* section, const char* key,
                                 const char* value);

#ifdef __cplusplus
}
#endif

#endif /* KVLIB_KV_PROFILE_H */
