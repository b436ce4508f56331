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

uint32_t boundedStoredLength(const void* s, uint32_t size) {
    const void* nul = std::memchr(s, '\0', size);
    if (nul == nullptr) return size;
    return uint32_t(static_cast<const char*>(nul) - static_cast<const char*>(s)) + 1;
}

uint32_t storedIdLength(const KV_ListRecord* r, const void* id) {
    return stringId(r) ? boundedStoredLength(id, r->idSize) : r->idSize;
}

uint32_t storedDataLength(const KV_ListRecord* r, const void* data) {
    if (!hasData(r)) return 0;
    return stringData(r) ? boundedStoredLength(data, r->dataSize) : r->dataSize;
}

unsigned char* cellData(Cell* c) { return reinterpret_cast<unsigned char*>(c) + sizeof(Cell); }

unsigned char* cellId(const KV_ListRecord* r, Cell* c) {
    unsigned char* data = cellData(c);
    if (stringData(r)) return data + boundedStoredLength(data, r->dataSize);
    return data + roundUp4(r->dataSize);
}

const void* cellDataOrNull(const KV_ListRecord* r, Cell* c) {
    return hasData(r) ? cellData(c) : nullptr;
}

Cell* newCell(const KV_ListRecord* r, const void* id, const void* data) {
    static const char kEmpty[1] = {'\0'};
    if (data == nullptr && stringData(r)) data = kEmpty;
    const uint32_t idLen = storedIdLength(r, id);
    const uint32_t dataLen = data ? storedDataLength(r, data) : r->dataSize;
    const uint64_t bytes = uint64_t(sizeof(Cell)) + roundUp4(dataLen) + idLen + kCellSlack;
    if (bytes > UINT32_MAX) return nullptr;
    MemHandle h = MemAlloc(uint32_t(bytes));
    Cell* c = cellOf(h);
    if (c == nullptr) return nullptr;
    c->link = nullptr;
    unsigned char* d = cellData(c);
    if (stringData(r))
        KV_MemStrnCopy(reinterpret_cast<char*>(d), static_cast<const char*>(data), dataLen);
    else if (data != nullptr)
        KV_MemCopy(d, data, dataLen);
    else
        KV_MemSet(d, 0, dataLen);
    unsigned char* i = cellId(r, c);
    if (stringId(r))
        KV_MemStrnCopy(reinterpret_cast<char*>(i), static_cast<const char*>(id), idLen);
    else
        KV_MemCopy(i, id, idLen);
    MemUnlock(h);
    return c;
}

void freeCell(Cell* c) { MemFree(c); }

void copyIdOut(const KV_ListRecord* r, void* dst, Cell* c) {
    if (dst == nullptr) return;
    const unsigned char* id = cellId(r, c);
    KV_MemCopy(dst, id, storedIdLength(r, id));
}

void copyDataOut(const KV_ListRecord* r, void* dst, Cell* c) {
    if (dst == nullptr || !hasData(r)) return;
    if (stringData(r))
        KV_MemStrnCopy(static_cast<char*>(dst), reinterpret_cast<const char*>(cellData(c)),
                       r->dataSize);
    else
        KV_MemCopy(dst, cellData(c), r->dataSize);
}

void copyDataOutStored(const KV_ListRecord* r, void* dst, Cell* c) {
    if (dst == nullptr || !hasData(r)) return;
    const unsigned char* d = cellData(c);
    KV_MemCopy(dst, d, storedDataLength(r, d));
}

bool idEqual(const KV_ListRecord* r, Cell* c, const void* id) {
    return r->idCmp(cellId(r, c), id, r->idSize) == 0;
}

bool matches(const KV_ListRecord* r, Cell* c, const void* id, const void* data) {
    if (!idEqual(r, c, id)) return false;
    return data == nullptr || !hasData(r) || r->dataCmp(cellData(c), data, r->dataSize) == 0;
}

int32_t cmpCells(const KV_ListRecord* r, Cell* a, Cell* b, bool idsOnly) {
    int32_t c = r->idCmp(cellId(r, a), cellId(r, b), r->idSize);
    if (c != 0 || idsOnly || !hasData(r)) return c;
    return r->dataCmp(cellData(a), cellData(b), r->dataSize);
}

Cell* findCell(const KV_ListRecord* r, const void* id, const void* data, Cell** pred) {
    Cell* before = nullptr;
    for (Cell* c = cellOf(r->first); c != nullptr; before = c, c = nextOf(c)) {
        if (matches(r, c, id, data)) {
            if (pred) *pred = before;
            return c;
        }
    }
    return nullptr;
}

Cell* predecessorOf(const KV_ListRecord* r, const Cell* target) {
    Cell* before = nullptr;
    for (Cell* c = cellOf(r->first); c != nullptr && c != target; c = nextOf(c)) before = c;
    return before;
}

void linkAfter(KV_ListRecord* r, Cell* pred, Cell* n) {
    Cell* follower = pred ? nextOf(pred) : cellOf(r->first);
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

void unlinkCell(KV_ListRecord* r, Cell* pred, Cell* c) {
    Cell* follower = nextOf(c);
    if (pred)
        pred->link = follower;
    else
        r->first = follower;
    if (r->last == c) r->last = pred;
    --r->count;
    if (r->count == 0) r->first = r->last = nullptr;
    c->link = nullptr;

    if (r->current == c) {
        r->current = pred;  // deleted-current state
        r->previous = pred;
    } else if (r->previous == c) {
        r->previous = pred;
    }
}

void replaceCell(KV_ListRecord* r, Cell* pred, Cell* old, Cell* n) {
    n->link = nextOf(old);
    if (pred)
        pred->link = n;
    else
        r->first = n;
    if (r->last == old) r->last = n;
    if (r->current == old) r->current = n;
    if (r->previous == old) r->previous = n;
    freeCell(old);
}

void moveToFront(KV_ListRecord* r, Cell* pred, Cell* c) {
    if (pred == nullptr) return;  // already first
    Cell* oldFirst = cellOf(r->first);

    if (r->current == c && r->previous == c) {
        r->current = r->previous = pred;  // keep the gap where it was
    } else if (r->current == c) {
        r->previous = nullptr;
    } else if (r->previous == c) {
        r->previous = pred;
    } else if (r->current != nullptr && r->current == oldFirst && r->previous == nullptr) {
        r->previous = c;
    }

    pred->link = nextOf(c);
    if (r->last == c) r->last = pred;
    c->link = oldFirst;
    r->first = c;
}

void swapContents(const KV_ListRecord* r, Cell* a, Cell* b, void* idScratch, void* dataScratch) {
    if (a == b) return;
    KV_MemCopy(idScratch, cellId(r, a), r->idSize);
    KV_MemCopy(cellId(r, a), cellId(r, b), r->idSize);
    KV_MemCopy(cellId(r, b), idScratch, r->idSize);
    if (hasData(r)) {
        KV_MemCopy(dataScratch, cellData(a), r->dataSize);
        KV_MemCopy(cellData(a), cellData(b), r->dataSize);
        KV_MemCopy(cellData(b), dataScratch, r->dataSize);
    }
}

int32_t duplicateCheck(const KV_ListRecord* r, const void* id) {
    if ((r->flags & (KV_LIST_UNIQUE | KV_LIST_IGNORE_DUPLICATES)) == 0) return 0;
    if (findCell(r, id, nullptr, nullptr) == nullptr) return 0;
    return (r->flags & KV_LIST_UNIQUE) ? KV_LIST_ERR_DUPLICATE : kSkipDuplicate;
}

}  // namespace kvlist
