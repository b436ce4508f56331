/*
 * list_internal.h - the list record, the cell layout and the relinking
 * helpers shared by the list sources.
 *
 * A cell is one block: link, data, id. Fixed data take data size bytes and
 * the id starts at the next multiple of 4 after them; string data take
 * their stored length (string + NUL, at most data size) and the id follows
 * directly. Every relink goes through the helpers here, which keep first,
 * last, count and the cursor consistent, so the operations themselves only
 * decide where a cell goes.
 */
#ifndef KVLIB_LIST_INTERNAL_H
#define KVLIB_LIST_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "kvlib/kv_list.h"

struct KV_ListRecord {
    HListCell first;
    HListCell previous;  // cursor: the cell before current
    HListCell current;   // cursor: the current cell
    HListCell last;
    uint32_t flags;
    uint32_t dataSize;
    uint32_t idSize;
    uint32_t count;
    KV_ListCmpFct idCmp;
    KV_ListCmpFct dataCmp;
    // Private trailer: nonzero while the chain is known to be ascending
    // under the installed compares. Lets a sorted insertion of a value not
    // below the last cell append in O(1) instead of walking the chain; it
    // is cleared by anything that may disturb the order.
    uint32_t ordered;
};

namespace kvlist {

struct Cell {
    Cell* link;
};

constexpr uint32_t kAlign = 4;      // id alignment after fixed data
constexpr uint32_t kCellSlack = 4;  // spare bytes at the end of every cell

inline Cell* CellOf(HListCell h) { return static_cast<Cell*>(MemLock(h)); }
inline Cell* NextOf(const Cell* c) { return c->link; }
// In 64 bits: a size near 4 GiB must not round up to a small one.
inline uint64_t RoundUp4(uint64_t n) { return (n + (kAlign - 1)) & ~uint64_t{kAlign - 1}; }

inline KV_ListRecord* RecordOf(HList list) { return static_cast<KV_ListRecord*>(MemLock(list)); }

inline bool HasData(const KV_ListRecord* r) { return r->dataSize != 0; }
inline bool StringId(const KV_ListRecord* r) { return (r->flags & KV_LIST_STRING_ID) != 0; }
inline bool StringData(const KV_ListRecord* r) {
    return HasData(r) && (r->flags & KV_LIST_STRING_DATA) != 0;
}

// min(size, length + 1) without reading past size bytes.
uint32_t BoundedStoredLength(const void* s, uint32_t size);
uint32_t StoredIdLength(const KV_ListRecord* r, const void* id);
uint32_t StoredDataLength(const KV_ListRecord* r, const void* data);

unsigned char* CellData(Cell* c);
unsigned char* CellId(const KV_ListRecord* r, Cell* c);
// Data argument for a compare with this cell: null when the list has none.
const void* CellDataOrNull(const KV_ListRecord* r, Cell* c);

// A new unlinked cell holding id and data (null data: zero bytes / empty
// string). Null when memory is exhausted.
Cell* NewCell(const KV_ListRecord* r, const void* id, const void* data);
void FreeCell(Cell* c);

// Copies the id / data of a cell out: the id with its stored length, the
// data with the full data size (string data zero filled).
void CopyIdOut(const KV_ListRecord* r, void* dst, Cell* c);
void CopyDataOut(const KV_ListRecord* r, void* dst, Cell* c);
// The data with its stored length only (no fill past a data string).
void CopyDataOutStored(const KV_ListRecord* r, void* dst, Cell* c);

bool IdEqual(const KV_ListRecord* r, Cell* c, const void* id);
// Equal in id, and in data too when data is given.
bool Matches(const KV_ListRecord* r, Cell* c, const void* id, const void* data);
// Cell order: id compare, then data compare unless idsOnly.
int32_t CmpCells(const KV_ListRecord* r, Cell* a, Cell* b, bool idsOnly);

// First cell matching (id, data); its predecessor in *pred. Null if none.
Cell* FindCell(const KV_ListRecord* r, const void* id, const void* data, Cell** pred);
// Predecessor of c by a walk from the first cell (null for the first).
Cell* PredecessorOf(const KV_ListRecord* r, const Cell* c);

// Links n directly after pred (pred null: as the new first cell).
void LinkAfter(KV_ListRecord* r, Cell* pred, Cell* n);
// Unlinks c (whose predecessor is pred) without freeing it; a current c
// puts the cursor in the deleted-current state.
void UnlinkCell(KV_ListRecord* r, Cell* pred, Cell* c);
// Puts n at the place of old (predecessor pred) and frees old.
void ReplaceCell(KV_ListRecord* r, Cell* pred, Cell* old, Cell* n);
// Moves c (predecessor pred) to the front of the chain.
void MoveToFront(KV_ListRecord* r, Cell* pred, Cell* c);
// Exchanges the ids and data of two cells of a fixed-size list.
void SwapContents(const KV_ListRecord* r, Cell* a, Cell* b, void* idScratch, void* dataScratch);

// KV_LIST_UNIQUE / KV_LIST_IGNORE_DUPLICATES check before an insertion:
// 0 to go on, KV_LIST_ERR_DUPLICATE, or 1 for "present, skip silently".
constexpr int32_t kSkipDuplicate = 1;
int32_t DuplicateCheck(const KV_ListRecord* r, const void* id);

}  // namespace kvlist

#endif  // KVLIB_LIST_INTERNAL_H
