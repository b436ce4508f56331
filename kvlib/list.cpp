/*
 * list.cpp - list records and cells: creation, properties, the cell layout
 * and the relinking helpers every other list source builds on.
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
static_assert(offsetof(KV_ListRecord, dataSize) == offsetof(KV_ListRecord, flags) + 4, "list record: data size");
static_assert(offsetof(KV_ListRecord, idSize) == offsetof(KV_ListRecord, flags) + 8, "list record: id size");
static_assert(offsetof(KV_ListRecord, count) == offsetof(KV_ListRecord, flags) + 12, "list record: count");
static_assert(offsetof(KV_ListRecord, idCmp) < offsetof(KV_ListRecord, dataCmp), "list record: compares");
static_assert(offsetof(KV_ListRecord, ordered) > offsetof(KV_ListRecord, dataCmp), "list record: private trailer last");
static_assert(sizeof(kvlist::Cell) == sizeof(HListCell), "cell: link only before the data");

namespace kvlist {

uint32_t boundedStoredLength(const void* s, uint32_t size)
{
    const void* nul = std::memchr(s, '\0', size);
    if (nul == nullptr)
        return size;
    return uint32_t(static_cast<const char*>(nul) - static_cast<const char*>(s)) + 1;
}

uint32_t storedIdLength(const KV_ListRecord* r, const void* id)
{
    return stringId(r) ? boundedStoredLength(id, r->idSize) : r->idSize;
}

uint32_t storedDataLength(const KV_ListRecord* r, const void* data)
{
    if (!hasData(r))
        return 0;
    return stringData(r) ? boundedStoredLength(data, r->dataSize) : r->dataSize;
}

unsigned char* cellData(Cell* c)
{
    return reinterpret_cast<unsigned char*>(c) + sizeof(Cell);
}

unsigned char* cellId(const KV_ListRecord* r, Cell* c)
{
    unsigned char* data = cellData(c);
    if (stringData(r))
        return data + boundedStoredLength(data, r->dataSize);
    return data + roundUp4(r->dataSize);
}

const void* cellDataOrNull(const KV_ListRecord* r, Cell* c)
{
    return hasData(r) ? cellData(c) : nullptr;
}

Cell* newCell(const KV_ListRecord* r, const void* id, const void* data)
{
    static const char kEmpty[1] = {'\0'};
    if (data == nullptr && stringData(r))
        data = kEmpty;
    const uint32_t idLen = storedIdLength(r, id);
    const uint32_t dataLen = data ? storedDataLength(r, data) : r->dataSize;
    const uint64_t bytes = uint64_t(sizeof(Cell)) + roundUp4(dataLen) + idLen + kCellSlack;
    if (bytes > UINT32_MAX)
        return nullptr;
    MemHandle h = MemAlloc(uint32_t(bytes));
    Cell* c = cellOf(h);
    if (c == nullptr)
        return nullptr;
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

void freeCell(Cell* c)
{
    MemFree(c);
}

void copyIdOut(const KV_ListRecord* r, void* dst, Cell* c)
{
    if (dst == nullptr)
        return;
    const unsigned char* id = cellId(r, c);
    KV_MemCopy(dst, id, storedIdLength(r, id));
}

void copyDataOut(const KV_ListRecord* r, void* dst, Cell* c)
{
    if (dst == nullptr || !hasData(r))
        return;
    if (stringData(r))
        KV_MemStrnCopy(static_cast<char*>(dst), reinterpret_cast<const char*>(cellData(c)), r->dataSize);
    else
        KV_MemCopy(dst, cellData(c), r->dataSize);
}

void copyDataOutStored(const KV_ListRecord* r, void* dst, Cell* c)
{
    if (dst == nullptr || !hasData(r))
        return;
    const unsigned char* d = cellData(c);
    KV_MemCopy(dst, d, storedDataLength(r, d));
}

bool idEqual(const KV_ListRecord* r, Cell* c, const void* id)
{
    return r->idCmp(cellId(r, c), id, r->idSize) == 0;
}

bool matches(const KV_ListRecord* r, Cell* c, const void* id, const void* data)
{
    if (!idEqual(r, c, id))
        return false;
    return data == nullptr || !hasData(r) || r->dataCmp(cellData(c), data, r->dataSize) == 0;
}

int32_t cmpCells(const KV_ListRecord* r, Cell* a, Cell* b, bool idsOnly)
{
    int32_t c = r->idCmp(cellId(r, a), cellId(r, b), r->idSize);
    if (c != 0 || idsOnly || !hasData(r))
        return c;
    return r->dataCmp(cellData(a), cellData(b), r->dataSize);
}

Cell* findCell(const KV_ListRecord* r, const void* id, const void* data, Cell** pred)
{
    Cell* before = nullptr;
    for (Cell* c = cellOf(r->first); c != nullptr; before = c, c = nextOf(c)) {
        if (matches(r, c, id, data)) {
            if (pred)
                *pred = before;
            return c;
        }
    }
    return nullptr;
}

Cell* predecessorOf(const KV_ListRecord* r, const Cell* target)
{
    Cell* before = nullptr;
    for (Cell* c = cellOf(r->first); c != nullptr && c != target; c = nextOf(c))
        before = c;
    return before;
}

void linkAfter(KV_ListRecord* r, Cell* pred, Cell* n)
{
    Cell* follower = pred ? nextOf(pred) : cellOf(r->first);
    n->link = follower;
    if (pred)
        pred->link = n;
    else
        r->first = n;
    if (follower == nullptr)
        r->last = n;
    ++r->count;

    // The cursor keeps naming its cells; only a predecessor can change.
    if (follower != nullptr && r->current == follower && r->previous != follower)
        r->previous = n;                       // inserted just before current
    else if (follower == nullptr && r->current == nullptr && r->previous != nullptr &&
             r->previous == pred)
        r->previous = n;                       // past the end: previous stays the last cell
}

void unlinkCell(KV_ListRecord* r, Cell* pred, Cell* c)
{
    Cell* follower = nextOf(c);
    if (pred)
        pred->link = follower;
    else
        r->first = follower;
    if (r->last == c)
        r->last = pred;
    --r->count;
    if (r->count == 0)
        r->first = r->last = nullptr;
    c->link = nullptr;

    if (r->current == c) {
        r->current = pred;                     // deleted-current state
        r->previous = pred;
    } else if (r->previous == c) {
        r->previous = pred;
    }
}

void replaceCell(KV_ListRecord* r, Cell* pred, Cell* old, Cell* n)
{
    n->link = nextOf(old);
    if (pred)
        pred->link = n;
    else
        r->first = n;
    if (r->last == old)
        r->last = n;
    if (r->current == old)
        r->current = n;
    if (r->previous == old)
        r->previous = n;
    freeCell(old);
}

void moveToFront(KV_ListRecord* r, Cell* pred, Cell* c)
{
    if (pred == nullptr)
        return;  // already first
    Cell* oldFirst = cellOf(r->first);

    if (r->current == c && r->previous == c) {
        r->current = r->previous = pred;       // keep the gap where it was
    } else if (r->current == c) {
        r->previous = nullptr;
    } else if (r->previous == c) {
        r->previous = pred;
    } else if (r->current != nullptr && r->current == oldFirst && r->previous == nullptr) {
        r->previous = c;
    }

    pred->link = nextOf(c);
    if (r->last == c)
        r->last = pred;
    c->link = oldFirst;
    r->first = c;
}

void swapContents(const KV_ListRecord* r, Cell* a, Cell* b, void* idScratch, void* dataScratch)
{
    if (a == b)
        return;
    KV_MemCopy(idScratch, cellId(r, a), r->idSize);
    KV_MemCopy(cellId(r, a), cellId(r, b), r->idSize);
    KV_MemCopy(cellId(r, b), idScratch, r->idSize);
    if (hasData(r)) {
        KV_MemCopy(dataScratch, cellData(a), r->dataSize);
        KV_MemCopy(cellData(a), cellData(b), r->dataSize);
        KV_MemCopy(cellData(b), dataScratch, r->dataSize);
    }
}

int32_t duplicateCheck(const KV_ListRecord* r, const void* id)
{
    if ((r->flags & (KV_LIST_UNIQUE | KV_LIST_IGNORE_DUPLICATES)) == 0)
        return 0;
    if (findCell(r, id, nullptr, nullptr) == nullptr)
        return 0;
    return (r->flags & KV_LIST_UNIQUE) ? KV_LIST_ERR_DUPLICATE : kSkipDuplicate;
}

}  // namespace kvlist

using namespace kvlist;

namespace {

KV_ListCmpFct defaultIdCmp(uint32_t idSize, uint32_t flags)
{
    if (flags & KV_LIST_STRING_ID)
        return KV_MemStrnCmp;
    // Integer ids are held in machine order; a bytewise compare would sort
    // 256 before 1 on this machine.
    if (idSize == sizeof(uint16_t))
        return KV_MemU16Cmp;
    if (idSize == sizeof(uint32_t))
        return KV_MemU32Cmp;
    return KV_MemCmp;
}

}  // namespace

extern "C" {

int32_t KV_ListCreate(HList* list, uint32_t idSize, uint32_t dataSize, uint32_t flags,
                      KV_ListCmpFct idCmp, KV_ListCmpFct dataCmp)
{
    if (list == nullptr)
        return KV_LIST_ERR_CREATE_MEMORY;
    *list = nullptr;
    if (idSize == 0)
        return KV_LIST_ERR_CREATE_ID_SIZE;
    MemHandle h = MemAlloc(sizeof(KV_ListRecord));
    auto* r = static_cast<KV_ListRecord*>(MemLock(h));
    if (r == nullptr)
        return KV_LIST_ERR_CREATE_MEMORY;
    if (dataSize == 0)
        flags |= KV_LIST_NODATA;
    r->first = r->previous = r->current = r->last = nullptr;
    r->flags = flags;
    r->dataSize = dataSize;
    r->idSize = idSize;
    r->count = 0;
    r->idCmp = idCmp ? idCmp : defaultIdCmp(idSize, flags);
    r->dataCmp = dataCmp ? dataCmp : ((flags & KV_LIST_STRING_DATA) ? KV_MemStrnCmp : KV_MemCmp);
    r->ordered = 1;
    MemUnlock(h);
    *list = static_cast<HList>(h);
    return 0;
}

int32_t KV_ListDestroy(HList* list)
{
    if (list == nullptr)
        return KV_LIST_ERR_DESTROY_NULL;
    KV_ListRecord* r = recordOf(*list);
    *list = nullptr;
    if (r == nullptr)
        return KV_LIST_ERR_DESTROY_NULL;
    KV_ListDeleteAll(r);
    MemFree(r);
    return 0;
}

int32_t KV_ListDeleteAll(HList list)
{
    KV_ListRecord* r = recordOf(list);
    if (r == nullptr)
        return KV_LIST_ERR_DELETE_ALL_ARG;
    Cell* c = cellOf(r->first);
    while (c != nullptr) {
        Cell* next = nextOf(c);
        freeCell(c);
        c = next;
    }
    r->first = r->previous = r->current = r->last = nullptr;
    r->count = 0;
    r->ordered = 1;
    return 0;
}

int32_t KV_ListGetValue(HList list, uint32_t* value, int32_t which)
{
    const KV_ListRecord* r = recordOf(list);
    if (r == nullptr) {
        if (value)
            *value = 0;
        return KV_LIST_ERR_VALUE_ARG;
    }
    if (value == nullptr)
        return KV_LIST_ERR_VALUE_ARG;
    switch (which) {
    case KV_LIST_VALUE_COUNT: *value = r->count; break;
    case KV_LIST_VALUE_DATA_SIZE: *value = r->dataSize; break;
    case KV_LIST_VALUE_FLAGS: *value = r->flags; break;
    case KV_LIST_VALUE_ID_SIZE: *value = r->idSize; break;
    default: break;
    }
    return 0;
}

int32_t KV_ListGetElemNum(HList list, uint32_t* count)
{
    return KV_ListGetValue(list, count, KV_LIST_VALUE_COUNT);
}

int32_t KV_ListGetDataSize(HList list, uint32_t* dataSize)
{
    return KV_ListGetValue(list, dataSize, KV_LIST_VALUE_DATA_SIZE);
}

int32_t KV_ListGetFlags(HList list, uint32_t* flags)
{
    return KV_ListGetValue(list, flags, KV_LIST_VALUE_FLAGS);
}

int32_t KV_ListGetIdSize(HList list, uint32_t* idSize)
{
    return KV_ListGetValue(list, idSize, KV_LIST_VALUE_ID_SIZE);
}

int32_t KV_ListGetElemIdSize(HList list, uint32_t* size, const void* id)
{
    const KV_ListRecord* r = recordOf(list);
    if (r == nullptr || size == nullptr || (id == nullptr && stringId(r)))
        return KV_LIST_ERR_VALUE_ARG;
    *size = storedIdLength(r, id);
    return 0;
}

int32_t KV_ListGetElemDataSize(HList list, uint32_t* size, const void* data)
{
    const KV_ListRecord* r = recordOf(list);
    if (r == nullptr || size == nullptr || (data == nullptr && stringData(r)))
        return KV_LIST_ERR_VALUE_ARG;
    *size = stringData(r) ? storedDataLength(r, data) : r->dataSize;
    return 0;
}

int32_t KV_ListFlagDetect(HList list, uint32_t mask, int32_t* status)
{
    uint32_t flags = 0;
    int32_t code = KV_ListGetFlags(list, &flags);
    if (status)
        *status = code;
    return (code == 0 && (flags & mask) == mask) ? 1 : 0;
}

int32_t KV_ListVerifyType(HList a, HList b)
{
    const KV_ListRecord* ra = recordOf(a);
    const KV_ListRecord* rb = recordOf(b);
    if (ra == nullptr || rb == nullptr)
        return KV_LIST_ERR_VERIFY_NULL;
    if (ra->idSize != rb->idSize || ra->dataSize != rb->dataSize || ra->idCmp != rb->idCmp ||
        ra->dataCmp != rb->dataCmp)
        return KV_LIST_ERR_VERIFY_DIFFER;
    return 0;
}

int32_t KV_ListAlloc(HList list, MemHandle* handle, void** address, int32_t kind)
{
    const KV_ListRecord* r = recordOf(list);
    if (r == nullptr || handle == nullptr)
        return KV_LIST_ERR_VALUE_ARG;
    *handle = nullptr;
    if (address)
        *address = nullptr;
    uint64_t bytes;
    if (kind == KV_LIST_ALLOC_ID)
        bytes = uint64_t(r->idSize) + 1;
    else if (kind == KV_LIST_ALLOC_DATA)
        bytes = uint64_t(r->dataSize) + 1;
    else
        return KV_LIST_ERR_ALLOC_KIND;
    if (bytes > UINT32_MAX)
        return KV_LIST_ERR_ALLOC_MEMORY;
    MemHandle h = MemAlloc(uint32_t(bytes));
    void* p = MemLock(h);
    if (p == nullptr)
        return KV_LIST_ERR_ALLOC_MEMORY;
    KV_MemSet(p, 0, uint32_t(bytes));
    *handle = h;
    if (address)
        *address = p;
    return 0;
}

void KV_ListFree(MemHandle handle)
{
    MemUnlock(handle);
    MemFree(handle);
}

int32_t KV_ListCmpId(HList list, const void* idA, const void* idB, int32_t* status)
{
    const KV_ListRecord* r = recordOf(list);
    if (r == nullptr || idA == nullptr || idB == nullptr) {
        if (status)
            *status = KV_LIST_ERR_CMP_ID_ARG;
        return 0;
    }
    if (status)
        *status = 0;
    return r->idCmp(idA, idB, r->idSize);
}

int32_t KV_ListCmpCell(HList list, const void* idA, const void* dataA, const void* idB,
                       const void* dataB, int32_t* status)
{
    const KV_ListRecord* r = recordOf(list);
    if (r == nullptr || idA == nullptr || idB == nullptr) {
        if (status)
            *status = KV_LIST_ERR_CMP_CELL_ARG;
        return 0;
    }
    if (status)
        *status = 0;
    int32_t c = r->idCmp(idA, idB, r->idSize);
    if (c != 0 || dataA == nullptr || dataB == nullptr || !hasData(r))
        return c;
    return r->dataCmp(dataA, dataB, r->dataSize);
}

int32_t KV_ListGetIdPtr(HList list, HListCell cell, void** address)
{
    const KV_ListRecord* r = recordOf(list);
    Cell* c = cellOf(cell);
    if (r == nullptr || c == nullptr || address == nullptr)
        return KV_LIST_ERR_VALUE_ARG;
    *address = cellId(r, c);
    return 0;
}

int32_t KV_ListGetData(HList list, void* id, void* data, HListCell cell)
{
    const KV_ListRecord* r = recordOf(list);
    Cell* c = cellOf(cell);
    if (r == nullptr || c == nullptr)
        return KV_LIST_ERR_VALUE_ARG;
    copyIdOut(r, id, c);
    copyDataOut(r, data, c);
    return 0;
}

int32_t KV_ListCopyId(HList list, void* dst, const void* src)
{
    const KV_ListRecord* r = recordOf(list);
    if (r == nullptr || dst == nullptr || src == nullptr)
        return KV_LIST_ERR_VALUE_ARG;
    if (stringId(r))
        KV_MemStrnCopy(static_cast<char*>(dst), static_cast<const char*>(src), storedIdLength(r, src));
    else
        KV_MemCopy(dst, src, r->idSize);
    return 0;
}

int32_t KV_ListCopyData(HList list, void* dst, const void* src)
{
    const KV_ListRecord* r = recordOf(list);
    if (r == nullptr || dst == nullptr || src == nullptr)
        return KV_LIST_ERR_VALUE_ARG;
    if (stringData(r))
        KV_MemStrnCopy(static_cast<char*>(dst), static_cast<const char*>(src), storedDataLength(r, src));
    else
        KV_MemCopy(dst, src, r->dataSize);
    return 0;
}

int32_t KV_ListZeroId(HList list, void* buffer)
{
    const KV_ListRecord* r = recordOf(list);
    if (r == nullptr || buffer == nullptr)
        return KV_LIST_ERR_VALUE_ARG;
    KV_MemSet(buffer, 0, r->idSize);
    return 0;
}

}  // extern "C"
