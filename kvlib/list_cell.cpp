/*
 * list_cell.cpp - the cell layout and the relinking helpers every list
 * source builds on.
 *
 * The helpers keep the cursor invariant in one place: previous is always
 * the predecessor of current, except in the deleted-current state where
 * both name the deleted cell's predecessor (the gap the next
 * KV_ListGetNext continues from).
 */
#include "kvlib/list_internal.h"

#include <cstring>

// These checks fix the record layout: four cell handles, four 4-byte fields, then the compares and
// ordered. Reordering the fields stops the build here.
static_assert(offsetof(KV_ListRecord, first) == 0, "list record: first");
static_assert(offsetof(KV_ListRecord, previous) == sizeof(HListCell), "list record: previous");
static_assert(offsetof(KV_ListRecord, current) == 2 * sizeof(HListCell), "list record: current");
static_assert(offsetof(KV_ListRecord, last) == 3 * sizeof(HListCell), "list record: last");
static_assert(offsetof(KV_ListRecord, flags) == 4 * sizeof(HListCell), "list record: flags");
static_assert(offsetof(KV_ListRecord, dataSize) == offsetof(KV_ListRecord, flags) + 4,
              "list record: data size");
static_assert(offsetof(KV_ListRecord, idSize) == offsetof(KV_ListRecord, flags) + 8,
              "list record: id size");
static_assert(offsetof(KV_ListRecord, count) == offsetof(KV_ListRecord, flags) + 12,
              "list record: count");
static_assert(offsetof(KV_ListRecord, idCmp) < offsetof(KV_ListRecord, dataCmp),
              "list record: compares");
static_assert(offsetof(KV_ListRecord, ordered) > offsetof(KV_ListRecord, dataCmp),
              "list record: private trailer last");
static_assert(sizeof(kvlist::Cell) == sizeof(HListCell), "cell: link only before the data");

namespace kvlist {

// Counts the terminator when one lies within size, else returns size: "abc" gives 4 with size 10
// but 3 with size 3.
uint32_t BoundedStoredLength(const void* s, uint32_t size) {
    const void* nul = std::memchr(s, '\0', size);
    if (nul == nullptr) return size;
    return uint32_t(static_cast<const char*>(nul) - static_cast<const char*>(s)) + 1;
}

uint32_t StoredIdLength(const KV_ListRecord* r, const void* id) {
    return StringId(r) ? BoundedStoredLength(id, r->idSize) : r->idSize;
}

uint32_t StoredDataLength(const KV_ListRecord* r, const void* data) {
    if (!HasData(r)) return 0;
    return StringData(r) ? BoundedStoredLength(data, r->dataSize) : r->dataSize;
}

unsigned char* CellData(Cell* c) { return reinterpret_cast<unsigned char*>(c) + sizeof(Cell); }

// String data is packed, so the id follows its terminator directly: stored data "ab" puts the id 3
// bytes after the data start, possibly unaligned. Changing string data in place would therefore
// move the id.
unsigned char* CellId(const KV_ListRecord* r, Cell* c) {
    unsigned char* data = CellData(c);
    if (StringData(r)) return data + BoundedStoredLength(data, r->dataSize);
    return data + RoundUp4(r->dataSize);
}

const void* CellDataOrNull(const KV_ListRecord* r, Cell* c) {
    return HasData(r) ? CellData(c) : nullptr;
}

// Allocates one block for link, data and id, with strings taking only the length they use. Null
// data is stored as an empty string or as zeroed bytes. On failure it returns null with no list
// touched; on success the caller links the cell.
Cell* NewCell(const KV_ListRecord* r, const void* id, const void* data) {
    static const char kEmpty[1] = {'\0'};
    if (data == nullptr && StringData(r)) data = kEmpty;
    const uint32_t idLen = StoredIdLength(r, id);
    const uint32_t dataLen = data ? StoredDataLength(r, data) : r->dataSize;
    const uint64_t bytes = uint64_t(sizeof(Cell)) + RoundUp4(dataLen) + idLen + kCellSlack;
    if (bytes > UINT32_MAX) return nullptr;
    MemHandle h = MemAlloc(uint32_t(bytes));
    Cell* c = CellOf(h);
    if (c == nullptr) return nullptr;
    c->link = nullptr;
    unsigned char* d = CellData(c);
    if (StringData(r))
        KV_MemStrnCopy(reinterpret_cast<char*>(d), static_cast<const char*>(data), dataLen);
    else if (data != nullptr)
        KV_MemCopy(d, data, dataLen);
    else
        KV_MemSet(d, 0, dataLen);
    // The data must be written first, because with string data CellId scans it to find where the
    // id begins.
    unsigned char* i = CellId(r, c);
    if (StringId(r))
        KV_MemStrnCopy(reinterpret_cast<char*>(i), static_cast<const char*>(id), idLen);
    else
        KV_MemCopy(i, id, idLen);
    MemUnlock(h);
    return c;
}

void FreeCell(Cell* c) { MemFree(c); }

void CopyIdOut(const KV_ListRecord* r, void* dst, Cell* c) {
    if (dst == nullptr) return;
    const unsigned char* id = CellId(r, c);
    KV_MemCopy(dst, id, StoredIdLength(r, id));
}

void CopyDataOut(const KV_ListRecord* r, void* dst, Cell* c) {
    if (dst == nullptr || !HasData(r)) return;
    if (StringData(r))
        KV_MemStrnCopy(static_cast<char*>(dst), reinterpret_cast<const char*>(CellData(c)),
                       r->dataSize);
    else
        KV_MemCopy(dst, CellData(c), r->dataSize);
}

void CopyDataOutStored(const KV_ListRecord* r, void* dst, Cell* c) {
    if (dst == nullptr || !HasData(r)) return;
    const unsigned char* d = CellData(c);
    KV_MemCopy(dst, d, StoredDataLength(r, d));
}

bool IdEqual(const KV_ListRecord* r, Cell* c, const void* id) {
    return r->idCmp(CellId(r, c), id, r->idSize) == 0;
}

// Null data means a match by id alone.
bool Matches(const KV_ListRecord* r, Cell* c, const void* id, const void* data) {
    if (!IdEqual(r, c, id)) return false;
    return data == nullptr || !HasData(r) || r->dataCmp(CellData(c), data, r->dataSize) == 0;
}

int32_t CmpCells(const KV_ListRecord* r, Cell* a, Cell* b, bool idsOnly) {
    int32_t c = r->idCmp(CellId(r, a), CellId(r, b), r->idSize);
    if (c != 0 || idsOnly || !HasData(r)) return c;
    return r->dataCmp(CellData(a), CellData(b), r->dataSize);
}

// *pred is written only on a match, and is null when the match is the first cell; after a miss it
// keeps the caller's value.
Cell* FindCell(const KV_ListRecord* r, const void* id, const void* data, Cell** pred) {
    Cell* before = nullptr;
    for (Cell* c = CellOf(r->first); c != nullptr; before = c, c = NextOf(c)) {
        if (Matches(r, c, id, data)) {
            if (pred) *pred = before;
            return c;
        }
    }
    return nullptr;
}

// Returns null for the first cell; a target that is not in the chain yields the last cell.
Cell* PredecessorOf(const KV_ListRecord* r, const Cell* target) {
    Cell* before = nullptr;
    for (Cell* c = CellOf(r->first); c != nullptr && c != target; c = NextOf(c)) before = c;
    return before;
}

// A null pred inserts at the front. In the deleted-current state the cursor is left alone, so a
// cell inserted into the gap is the next one KV_ListGetNext returns.
void LinkAfter(KV_ListRecord* r, Cell* pred, Cell* n) {
    Cell* follower = pred ? NextOf(pred) : CellOf(r->first);
    n->link = follower;
    if (pred)
        pred->link = n;
    else
        r->first = n;
    if (follower == nullptr) r->last = n;
    ++r->count;

    // The cursor keeps naming its cells; only a predecessor can change.
    if (follower != nullptr && r->current == follower && r->previous != follower)
        r->previous = n;  // inserted just before current
    else if (follower == nullptr && r->current == nullptr && r->previous != nullptr &&
             r->previous == pred)
        r->previous = n;  // past the end: previous stays the last cell
}

// pred must be the cell just before c, or null when c is first. This only unlinks; the caller
// still has to free c.
void UnlinkCell(KV_ListRecord* r, Cell* pred, Cell* c) {
    Cell* follower = NextOf(c);
    if (pred)
        pred->link = follower;
    else
        r->first = follower;
    if (r->last == c) r->last = pred;
    --r->count;
    if (r->count == 0) r->first = r->last = nullptr;
    c->link = nullptr;

    // Tested before previous, since both may name c. With cells A, B, C and the cursor on B,
    // removing B leaves both at A, so the next step follows A's link to C.
    if (r->current == c) {
        r->current = pred;  // deleted-current state
        r->previous = pred;
    } else if (r->previous == c) {
        r->previous = pred;
    }
}

// Puts n in the old cell's place without changing count. The last pointer and the cursor move to n
// before old is freed, so neither is left naming freed memory.
void ReplaceCell(KV_ListRecord* r, Cell* pred, Cell* old, Cell* n) {
    n->link = NextOf(old);
    if (pred)
        pred->link = n;
    else
        r->first = n;
    if (r->last == old) r->last = n;
    if (r->current == old) r->current = n;
    if (r->previous == old) r->previous = n;
    FreeCell(old);
}

// Moving C to the front of A, B, C gives C, A, B, and last becomes B. A cursor on a live cell
// stays on it, and only its predecessor is adjusted.
void MoveToFront(KV_ListRecord* r, Cell* pred, Cell* c) {
    if (pred == nullptr) return;  // already first
    Cell* oldFirst = CellOf(r->first);

    if (r->current == c && r->previous == c) {
        r->current = r->previous = pred;  // keep the gap where it was
    } else if (r->current == c) {
        r->previous = nullptr;
    } else if (r->previous == c) {
        r->previous = pred;
    } else if (r->current != nullptr && r->current == oldFirst && r->previous == nullptr) {
        r->previous = c;
    }

    // The link of c is read here, before it is overwritten below.
    pred->link = NextOf(c);
    if (r->last == c) r->last = pred;
    c->link = oldFirst;
    r->first = c;
}

// Exchanges bytes and leaves the links alone, so chain and cursor need no repair. It copies the
// full id and data sizes, so both cells and the scratch buffers must hold that many bytes.
void SwapContents(const KV_ListRecord* r, Cell* a, Cell* b, void* idScratch, void* dataScratch) {
    if (a == b) return;
    KV_MemCopy(idScratch, CellId(r, a), r->idSize);
    KV_MemCopy(CellId(r, a), CellId(r, b), r->idSize);
    KV_MemCopy(CellId(r, b), idScratch, r->idSize);
    if (HasData(r)) {
        KV_MemCopy(dataScratch, CellData(a), r->dataSize);
        KV_MemCopy(CellData(a), CellData(b), r->dataSize);
        KV_MemCopy(CellData(b), dataScratch, r->dataSize);
    }
}

// Looks for the id alone, ignoring data, and walks the chain only if one of the two flags is set.
// KV_LIST_UNIQUE wins when both are set; the insertions turn kSkipDuplicate into a plain success.
int32_t DuplicateCheck(const KV_ListRecord* r, const void* id) {
    if ((r->flags & (KV_LIST_UNIQUE | KV_LIST_IGNORE_DUPLICATES)) == 0) return 0;
    if (FindCell(r, id, nullptr, nullptr) == nullptr) return 0;
    return (r->flags & KV_LIST_UNIQUE) ? KV_LIST_ERR_DUPLICATE : kSkipDuplicate;
}

}  // namespace kvlist
