/*
 * kv_list.h - the generic list: one singly linked chain of cells, each
 * holding an id of the list's id size and, optionally, data of its data
 * size, with flags for sorted, unique, self-organising and string lists, a
 * cursor for iteration and in-place change, and whole-list operations
 * (merges, selections, copies, a non-recursive sort, a text form).
 *
 * Every operation returns 0 or a code below and never logs; callers report.
 * Ids and data go in and out as copies in caller buffers: inputs hold a
 * full id/data of the configured size (or a NUL-terminated string for
 * string ids/data), outputs have room for id size / data size bytes, and a
 * null output address means "not wanted". A null list, or a null id where
 * one is required, gives the operation's own argument code.
 *
 * Cursor states: unset (after creation and KV_ListDeleteAll), on a cell,
 * past the end (after KV_ListGetNext returned KV_LIST_END; the next
 * KV_ListGetNext starts again from the first cell) and deleted-current
 * (after the current cell was deleted: KV_ListGetNext moves to the cell
 * that followed it, KV_ListGetPrev to its predecessor).
 *
 * No operation keeps state outside the list record, so different lists may
 * be used from different threads at the same time; one list must not be
 * used by two threads at once (there is no locking).
 *
 * Fixed-size ids of 2 or 4 bytes default to a numeric unsigned compare
 * (KV_MemU16Cmp, KV_MemU32Cmp), so sorted lists of integers order by value
 * on a machine that stores the low byte first; equality is the same as
 * byte for byte.
 */
#ifndef KVLIB_KV_LIST_H
#define KVLIB_KV_LIST_H

#include <stdint.h>

#include "kvlib/kv_mem.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KV_ListRecord* HList; /* handle of a list record */
typedef MemHandle HListCell;         /* handle of one cell */

/* (first operand, second operand, configured id or data size) -> <0, 0, >0.
   KV_MemCmp, KV_MemStrnCmp and the KV_Mem..Cmp numeric functions fit. */
typedef int32_t (*KV_ListCmpFct)(const void* a, const void* b, uint32_t size);
/* (source list, cell id, cell data or null, user value) -> nonzero selects. */
typedef int32_t (*KV_ListSelectFct)(HList list, const void* id, const void* data, void* user);

/* List flags. */
enum {
    KV_LIST_SORTED = 0x01,           /* ascending by id, then data */
    KV_LIST_NODATA = 0x02,           /* set by KV_ListCreate for data size 0 */
    KV_LIST_UNIQUE = 0x04,           /* a present id is refused (86017) */
    KV_LIST_ORDINARY = 0x08,         /* passed for ordinary lists; tested by nothing */
    KV_LIST_MOVE_TO_FRONT = 0x10,    /* KV_ListGet moves the found cell first */
    KV_LIST_STRING_ID = 0x20,        /* ids are strings of at most id size bytes */
    KV_LIST_STRING_DATA = 0x40,      /* data are strings of at most data size bytes */
    KV_LIST_IGNORE_DUPLICATES = 0x80 /* a present id is skipped silently */
};

/* KV_ListGetValue selectors. */
enum {
    KV_LIST_VALUE_COUNT = 0,
    KV_LIST_VALUE_DATA_SIZE = 1,
    KV_LIST_VALUE_FLAGS = 2,
    KV_LIST_VALUE_ID_SIZE = 3
};

/* KV_ListAlloc kinds. */
enum {
    KV_LIST_ALLOC_DATA = 1, /* data size + 1 bytes */
    KV_LIST_ALLOC_ID = 3    /* id size + 1 bytes */
};

/* KV_ListCreateFromStr field kinds. */
enum {
    KV_LIST_KIND_STRING = 1,
    KV_LIST_KIND_NUMBER = 2 /* a signed 32-bit integer: id/data size 4 */
};

/* Codes. */
enum {
    KV_LIST_OK = 0,
    KV_LIST_ERR_DUPLICATE = 86017, /* id present in a KV_LIST_UNIQUE list */
    KV_LIST_ERR_PREPEND_MEMORY = 86018,
    KV_LIST_ERR_PREPEND_ARG = 86019, /* KV_ListAddTo: null list or id */
    KV_LIST_ERR_BEFORE_ARG = 86020,  /* KV_ListAddBefore: null list or id */
    KV_LIST_ERR_BEFORE_LOCK = 86022,
    KV_LIST_ERR_AFTER_ARG = 86023, /* KV_ListAddAfter: null list or id */
    KV_LIST_ERR_AFTER_LOCK = 86025,
    KV_LIST_ERR_APPEND_ARG = 86026, /* KV_ListAddLast: null list or id */
    KV_LIST_ERR_APPEND_LOCK = 86027,
    KV_LIST_ERR_ADD_AFTER_SORTED = 86029,
    KV_LIST_ERR_ADD_BEFORE_SORTED = 86032,
    KV_LIST_ERR_ADD_LAST_SORTED = 86035,
    KV_LIST_ERR_SORTED_INSERT_ARG = 86036,
    KV_LIST_ERR_CHANGE_ARG = 86037, /* KV_ListChangeData: null list or id */
    KV_LIST_ERR_CHANGE_SORTED = 86039,
    KV_LIST_ERR_CELL_ARG = 86040,
    KV_LIST_ERR_CELL_MEMORY = 86041,
    KV_LIST_ERR_CELL_LOCK = 86042,
    KV_LIST_ERR_UPDATE_ARG = 86043,     /* update operations: null list or id */
    KV_LIST_ERR_UPDATE_REFUSED = 86044, /* sorted list, or deleted-current state */
    KV_LIST_END = 86048,                /* end of list: ordinary, not a fault */
    KV_LIST_ERR_FIND_ARG = 86049,
    KV_LIST_ERR_VALUE_ARG = 86050, /* getters, copies, KV_ListAlloc */
    KV_LIST_ERR_NEXT_ARG = 86051,
    KV_LIST_ERR_NEXT_LOCK = 86052,
    KV_LIST_ERR_FIRST_ARG = 86053,
    KV_LIST_ERR_FIRST_LOCK = 86054,
    KV_LIST_ERR_ALWAYS_GET_ARG = 86055,
    KV_LIST_ERR_CMP_ID_ARG = 86058,
    KV_LIST_ERR_CMP_CELL_ARG = 86059,
    KV_LIST_ERR_PREV_ARG = 86060,
    KV_LIST_ERR_LAST_ARG = 86061,
    KV_LIST_ERR_GET_ARG = 86062,
    KV_LIST_ERR_DESTROY_NULL = 86080,
    KV_LIST_ERR_CREATE_MEMORY = 86081,
    KV_LIST_ERR_CREATE_ID_SIZE = 86082,
    KV_LIST_ERR_TEXT_FORMAT = 86083, /* KV_ListCreateFromStr */
    KV_LIST_ERR_SET_FLAG_BAD = 86084,
    KV_LIST_ERR_SET_FLAG_ARG = 86085,
    KV_LIST_ERR_CHANGE_CMP_ARG = 86086,
    KV_LIST_ERR_ALLOC_KIND = 86106,
    KV_LIST_ERR_ALLOC_MEMORY = 86107,
    KV_LIST_ERR_VERIFY_NULL = 86112,
    KV_LIST_ERR_VERIFY_DIFFER = 86113,
    KV_LIST_ERR_SELECTION_ARG = 86122,
    KV_LIST_ERR_MERGE_ARG = 86123,
    KV_LIST_ERR_DELETE_ALL_ARG = 86138,
    KV_LIST_ERR_DELETE_FROM_ARG = 86139,
    KV_LIST_ERR_DELETE_CURRENT_ARG = 86140,
    KV_LIST_ERR_DELETED_CURRENT = 86141,
    KV_LIST_ERR_NOT_FOUND = 86160,
    KV_LIST_ERR_SORT_ARG = 86176,
    /* QuickSort and BubbleSort own KV_LIST_ERR_QUICKSORT_ARG to _LAST and
       KV_LIST_ERR_BUBBLESORT_ARG to _LAST for handles that yield no address;
       with handles being addresses only the first of each range is returned
       (null list, range or scratch). */
    KV_LIST_ERR_QUICKSORT_ARG = 86177,
    KV_LIST_ERR_QUICKSORT_LAST = 86183,
    KV_LIST_ERR_BUBBLESORT_ARG = 86186,
    KV_LIST_ERR_BUBBLESORT_LAST = 86188,
    KV_LIST_ERR_SORT_REFUSED = 86189 /* string ids/data, or order given for a sorted list */
};

/* One run of cells for the sort operations: count cells from first to
   last, both inclusive. An empty range has a null first cell. */
typedef struct SortRange {
    uint32_t count;
    HListCell first;
    HListCell last;
} SortRange;

/* ---------------------------------------------------------------- creation and properties */

/* New empty list in *list. Null compares take the defaults: KV_MemStrnCmp for
   string ids/data, KV_MemU16Cmp/KV_MemU32Cmp for 2-/4-byte fixed ids,
   KV_MemCmp otherwise. Data size 0 adds KV_LIST_NODATA.
   KV_LIST_ERR_CREATE_ID_SIZE id size 0 (*list null), KV_LIST_ERR_CREATE_MEMORY
   out of memory or null list address. */
int32_t KV_ListCreate(HList* list, uint32_t idSize, uint32_t dataSize, uint32_t flags,
                      KV_ListCmpFct idCmp, KV_ListCmpFct dataCmp);
/* Frees every cell and the record and clears *list; KV_LIST_ERR_DESTROY_NULL for a null
   handle (cleared all the same). */
int32_t KV_ListDestroy(HList* list);

/* *value = count (which 0), data size (1), flags (2), id size (3); other
   selectors leave *value as it was and return 0. Null list: *value 0, KV_LIST_ERR_VALUE_ARG. */
int32_t KV_ListGetValue(HList list, uint32_t* value, int32_t which);
int32_t KV_ListGetElemNum(HList list, uint32_t* count);
int32_t KV_ListGetDataSize(HList list, uint32_t* dataSize);
int32_t KV_ListGetFlags(HList list, uint32_t* flags);
int32_t KV_ListGetIdSize(HList list, uint32_t* idSize);
/* Bytes that id (data) takes in a cell: the configured size, or for string
   lists the smaller of it and the string's length + 1. KV_LIST_ERR_VALUE_ARG. */
int32_t KV_ListGetElemIdSize(HList list, uint32_t* size, const void* id);
int32_t KV_ListGetElemDataSize(HList list, uint32_t* size, const void* data);
/* 1 when every bit of mask is set, else 0; *status (if given) receives 0 or
   KV_LIST_ERR_VALUE_ARG. */
int32_t KV_ListFlagDetect(HList list, uint32_t mask, int32_t* status);
/* 0 when id size, data size and both compare functions agree; KV_LIST_ERR_VERIFY_DIFFER when
   they differ; KV_LIST_ERR_VERIFY_NULL when either list is null. */
int32_t KV_ListVerifyType(HList a, HList b);
/* Scratch buffer of id size + 1 (kind 3) or data size + 1 (kind 1) bytes:
   *handle for KV_ListFree, *address to use it. KV_LIST_ERR_ALLOC_KIND other
   kinds, KV_LIST_ERR_ALLOC_MEMORY out of memory, KV_LIST_ERR_VALUE_ARG null
   list or outputs. */
int32_t KV_ListAlloc(HList list, MemHandle* handle, void** address, int32_t kind);
void KV_ListFree(MemHandle handle);

/* ---------------------------------------------------------------- cursor */

/* Each copies the id and the data of the cell it lands on (the data zero
   filled to data size; KV_ListGetLast copies only the stored length).
   KV_LIST_END at the end (the id buffer is then zeroed by GetFirst and
   GetNext). Null list: KV_LIST_ERR_FIRST_ARG GetFirst, KV_LIST_ERR_NEXT_ARG
   GetNext, KV_LIST_ERR_PREV_ARG GetPrev, KV_LIST_ERR_LAST_ARG GetLast. */
int32_t KV_ListGetFirst(HList list, void* id, void* data);
/* With no current cell acts as KV_ListGetFirst, so calling it again after
   KV_LIST_END wraps around to the first cell. */
int32_t KV_ListGetNext(HList list, void* id, void* data);
/* Steps back to the cursor's previous cell; KV_LIST_END (no change) when there is
   none. Walks from the first cell to find the new predecessor. */
int32_t KV_ListGetPrev(HList list, void* id, void* data);
int32_t KV_ListGetLast(HList list, void* id, void* data);

/* ---------------------------------------------------------------- lookup (the cursor stays) */

/* Data of the first cell equal in id into data; a KV_LIST_MOVE_TO_FRONT list
   then moves the cell to the front. KV_LIST_ERR_NOT_FOUND not found,
   KV_LIST_ERR_GET_ARG null. */
int32_t KV_ListGet(HList list, const void* id, void* data);
/* As KV_ListGet, never moving the cell. KV_LIST_ERR_NOT_FOUND, KV_LIST_ERR_ALWAYS_GET_ARG null. */
int32_t KV_ListAlwaysGet(HList list, const void* id, void* data);
/* First cell equal in id (data null) or equal as a cell (data given), from
   the first cell: *cell and its predecessor *previous (null for the first
   cell); either output may be null. KV_LIST_ERR_NOT_FOUND, KV_LIST_ERR_FIND_ARG null. */
int32_t KV_ListFind(HList list, const void* id, const void* data, HListCell* previous,
                    HListCell* cell);
/* The id compare of a and b; *status (if given) 0 or KV_LIST_ERR_CMP_ID_ARG. */
int32_t KV_ListCmpId(HList list, const void* idA, const void* idB, int32_t* status);
/* Id compare of a and b, or when 0 the data compare (skipped when a data
   argument is null); *status 0 or KV_LIST_ERR_CMP_CELL_ARG. */
int32_t KV_ListCmpCell(HList list, const void* idA, const void* dataA, const void* idB,
                       const void* dataB, int32_t* status);
/* *address = the id inside cell. KV_LIST_ERR_VALUE_ARG. */
int32_t KV_ListGetIdPtr(HList list, HListCell cell, void** address);
/* Copies the cell's id (stored length) and data (full data size; string
   data zero filled). KV_LIST_ERR_VALUE_ARG. */
int32_t KV_ListGetData(HList list, void* id, void* data, HListCell cell);
/* One id or data copied with its stored length (string: at most the size,
   cut and terminated). KV_LIST_ERR_VALUE_ARG. */
int32_t KV_ListCopyId(HList list, void* dst, const void* src);
int32_t KV_ListCopyData(HList list, void* dst, const void* src);
/* Sets id size bytes of buffer to 0. KV_LIST_ERR_VALUE_ARG. */
int32_t KV_ListZeroId(HList list, void* buffer);

/* ---------------------------------------------------------------- insertion */

/* Insertions first run the duplicate check on KV_LIST_UNIQUE
   (KV_LIST_ERR_DUPLICATE) and KV_LIST_IGNORE_DUPLICATES (0, nothing added)
   lists. Null data on a list with data stores zero bytes (an empty string for
   string data). Out of memory: KV_LIST_ERR_PREPEND_MEMORY when prepending
   (KV_ListAddTo, unsorted), else KV_LIST_ERR_CELL_MEMORY. */

/* Sorted list: in order, before the first cell that is not smaller (the
   newest of equal cells first). Otherwise the new cell becomes the first.
   KV_LIST_ERR_PREPEND_ARG null list or id. */
int32_t KV_ListAddTo(HList list, const void* newId, const void* newData);
/* New last cell (O(1)). KV_LIST_ERR_ADD_LAST_SORTED sorted list,
   KV_LIST_ERR_APPEND_ARG null list or id. */
int32_t KV_ListAddLast(HList list, const void* newId, const void* newData);
/* Directly after the first cell matching id (and data when given); at the end
   when none matches. KV_LIST_ERR_ADD_AFTER_SORTED sorted list,
   KV_LIST_ERR_AFTER_ARG null list or id. */
int32_t KV_ListAddAfter(HList list, const void* id, const void* data, const void* newId,
                        const void* newData);
/* Directly before the first matching cell; first when none matches.
   KV_LIST_ERR_ADD_BEFORE_SORTED sorted list, KV_LIST_ERR_BEFORE_ARG null list or id. */
int32_t KV_ListAddBefore(HList list, const void* id, const void* data, const void* newId,
                         const void* newData);

/* ---------------------------------------------------------------- change and deletion */

/* New data (and the given id) for the first cell matching id (and data when
   given); string lists get a fresh cell at the same position.
   KV_LIST_ERR_CHANGE_SORTED sorted list, KV_LIST_ERR_NOT_FOUND not found,
   KV_LIST_ERR_CHANGE_ARG null list or id. */
int32_t KV_ListChangeData(HList list, const void* id, const void* data, const void* newData);
/* New id and data for the current cell, no duplicate check. KV_LIST_ERR_UPDATE_REFUSED sorted
   list or deleted-current state, KV_LIST_END no current cell, KV_LIST_ERR_UPDATE_ARG null. */
int32_t KV_ListUpdateCurrent(HList list, const void* newId, const void* newData);
/* As KV_ListUpdateCurrent, also on a sorted list (order is the caller's). */
int32_t KV_ListForceUpdateCurrent(HList list, const void* newId, const void* newData);
/* Deletes every cell matching id (and data when given). 0 when at least
   one was deleted, KV_LIST_ERR_NOT_FOUND when none, KV_LIST_ERR_DELETE_FROM_ARG null list or id. */
int32_t KV_ListDeleteFrom(HList list, const void* id, const void* data);
/* Deletes the current cell and enters the deleted-current state. KV_LIST_END
   no current cell, KV_LIST_ERR_DELETED_CURRENT already deleted,
   KV_LIST_ERR_DELETE_CURRENT_ARG null list. */
int32_t KV_ListDeleteCurrent(HList list);
/* Frees every cell; the list stays, empty, cursor unset. KV_LIST_ERR_DELETE_ALL_ARG null list. */
int32_t KV_ListDeleteAll(HList list);

/* ---------------------------------------------------------------- whole lists */

/* Adds every source cell the selection function accepts to dst (in order on a
   sorted dst, else at its end), source cursor kept. The first failed addition
   ends the merge with its code; cells added before stay. A list merged into
   itself gets each of its cells once more. KV_LIST_ERR_MERGE_ARG null source
   or selection function, KV_LIST_ERR_VERIFY_NULL/KV_LIST_ERR_VERIFY_DIFFER
   from KV_ListVerifyType. */
int32_t KV_ListMergeSelect(HList dst, HList src, KV_ListSelectFct select, void* user);
int32_t KV_ListMerge(HList dst, HList src);
/* New list of src's type, flags and compares in *list, filled by
   KV_ListMergeSelect. On a merge failure *list holds what was merged and
   the code is returned. KV_LIST_ERR_SELECTION_ARG null source or out address. */
int32_t KV_ListGetSelection(HList* list, HList src, KV_ListSelectFct select, void* user);
int32_t KV_ListCopy(HList* list, HList src);
/* All cells whose id equals *id. */
int32_t KV_ListGetIdSelection(HList* list, HList src, const void* id);
/* Selection functions: always 1; 1 when the id equals the id at user. */
int32_t KV_ListAlwaysTrueFct(HList list, const void* id, const void* data, void* user);
int32_t KV_ListIdCmpFct(HList list, const void* id, const void* data, void* user);

/* Flag 0x01, 0x04 or 0x10, on 0 or 1 (else KV_LIST_ERR_SET_FLAG_BAD; null list
   KV_LIST_ERR_SET_FLAG_ARG). On: 0x04 re-checks the cells
   (KV_LIST_ERR_DUPLICATE, bit cleared again), 0x01 sorts (the sort's code; the
   bit stays even when the sort is refused). */
int32_t KV_ListSetFlag(HList list, uint32_t flag, int32_t on);
/* Installs the non-null compares; a unique list is re-checked (KV_LIST_ERR_DUPLICATE, old
   compares back), a sorted list re-sorted. KV_LIST_ERR_CHANGE_CMP_ARG null list. */
int32_t KV_ListChangeCmpFct(HList list, KV_ListCmpFct idCmp, KV_ListCmpFct dataCmp);

/* Sorts in place with the given compares (the list's own where null) without
   recursion; cells keep their place in the chain (first, last, count and the
   cursor's cells stay), their ids and data move. Not stable.
   KV_LIST_ERR_SORT_REFUSED string ids/data or compares given for a sorted
   list, KV_LIST_ERR_SORT_ARG null list,
   KV_LIST_ERR_CREATE_MEMORY/KV_LIST_ERR_CELL_MEMORY/KV_LIST_ERR_ALLOC_MEMORY
   out of memory. */
int32_t KV_ListQuickSort(HList list, KV_ListCmpFct idCmp, KV_ListCmpFct dataCmp);
/* One partition step of range around its first cell: on return the pivot value
   stands between *lower (cells comparing 0 or less) and *upper (greater); a
   side of fewer than 2 cells, or both when all cells are equal, is returned
   empty. idScratch/dataScratch have room for one id and one data
   (KV_ListAlloc). KV_LIST_ERR_QUICKSORT_ARG null argument,
   KV_LIST_ERR_SORT_REFUSED string ids or data. */
int32_t QuickSort(const SortRange* range, SortRange* lower, SortRange* upper, HList list,
                  void* idScratch, void* dataScratch);
/* Exchange passes over range until one makes no exchange. KV_LIST_ERR_BUBBLESORT_ARG null
   argument, KV_LIST_ERR_SORT_REFUSED string ids or data. */
int32_t BubbleSort(const SortRange* range, HList list, void* idScratch, void* dataScratch);

/* New list in *list (id size, data size, flags as given; string kinds
   compare with KV_MemStrnCmp) filled from text by KV_ListAddTo. Items are
   separated by itemSep; with data, id and data by pairSep. Number fields
   are decimal or 0x-hexadecimal, no sign, wrap modulo 2^32, empty is 0.
   The separators in text are overwritten with NUL. KV_LIST_ERR_TEXT_FORMAT format error
   (cells added before it stay and *list is kept), create codes, add codes. */
int32_t KV_ListCreateFromStr(HList* list, int32_t idKind, uint32_t idSize, int32_t dataKind,
                             uint32_t dataSize, uint32_t flags, char* text, char itemSep,
                             char pairSep);

#ifdef __cplusplus
}
#endif

#endif /* KVLIB_KV_LIST_H */
