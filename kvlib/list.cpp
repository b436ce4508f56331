/*
 * list.cpp - list records: creation and destruction, properties, scratch
 * buffers and the id/data copy and compare helpers of the interface.
 *
 * Compare defaults are chosen here once, at creation; everything else
 * reads them from the record.
 */
#include "kvlib/list_internal.h"

using namespace kvlist;

namespace {

KV_ListCmpFct DefaultIdCmp(uint32_t idSize, uint32_t flags) {
    if (flags & KV_LIST_STRING_ID) return KV_MemStrnCmp;
    // Integer ids are held in machine order; a bytewise compare would sort
    // 256 before 1 on this machine.
    if (idSize == sizeof(uint16_t)) return KV_MemU16Cmp;
    if (idSize == sizeof(uint32_t)) return KV_MemU32Cmp;
    // Ids of other sizes get a bytewise compare: equality still holds, but on a little-endian
    // machine integers do not sort by value.
    return KV_MemCmp;
}

}  // namespace

extern "C" {

// Hands the record out through *list only at the end, so a failure after the first test leaves
// *list null. Null compare arguments are replaced by defaults, which lets later code call both
// compares without testing them.
int32_t KV_ListCreate(HList* list, uint32_t idSize, uint32_t dataSize, uint32_t flags,
                      KV_ListCmpFct idCmp, KV_ListCmpFct dataCmp) {
    if (list == nullptr) return KV_LIST_ERR_CREATE_MEMORY;
    *list = nullptr;
    if (idSize == 0) return KV_LIST_ERR_CREATE_ID_SIZE;
    MemHandle h = MemAlloc(sizeof(KV_ListRecord));
    auto* r = static_cast<KV_ListRecord*>(MemLock(h));
    if (r == nullptr) return KV_LIST_ERR_CREATE_MEMORY;
    // Must come before the flags are stored: a zero data size implies KV_LIST_NODATA, whatever the
    // caller passed.
    if (dataSize == 0) flags |= KV_LIST_NODATA;
    r->first = r->previous = r->current = r->last = nullptr;
    r->flags = flags;
    r->dataSize = dataSize;
    r->idSize = idSize;
    r->count = 0;
    r->idCmp = idCmp ? idCmp : DefaultIdCmp(idSize, flags);
    r->dataCmp = dataCmp ? dataCmp : ((flags & KV_LIST_STRING_DATA) ? KV_MemStrnCmp : KV_MemCmp);
    // An empty list counts as ordered, which lets sorted insertion use its append shortcut at the
    // last cell.
    r->ordered = 1;
    MemUnlock(h);
    *list = static_cast<HList>(h);
    return 0;
}

int32_t KV_ListDestroy(HList* list) {
    if (list == nullptr) return KV_LIST_ERR_DESTROY_NULL;
    KV_ListRecord* r = RecordOf(*list);
    *list = nullptr;
    if (r == nullptr) return KV_LIST_ERR_DESTROY_NULL;
    // The cells go first, because the record holds the only pointer to the start of their chain.
    KV_ListDeleteAll(r);
    MemFree(r);
    return 0;
}

int32_t KV_ListDeleteAll(HList list) {
    KV_ListRecord* r = RecordOf(list);
    if (r == nullptr) return KV_LIST_ERR_DELETE_ALL_ARG;
    Cell* c = CellOf(r->first);
    while (c != nullptr) {
        // The link is read before the cell is freed, as it lives inside that cell.
        Cell* next = NextOf(c);
        FreeCell(c);
        c = next;
    }
    r->first = r->previous = r->current = r->last = nullptr;
    r->count = 0;
    r->ordered = 1;
    return 0;
}

int32_t KV_ListGetValue(HList list, uint32_t* value, int32_t which) {
    const KV_ListRecord* r = RecordOf(list);
    if (r == nullptr) {
        if (value) *value = 0;
        return KV_LIST_ERR_VALUE_ARG;
    }
    if (value == nullptr) return KV_LIST_ERR_VALUE_ARG;
    switch (which) {
    case KV_LIST_VALUE_COUNT: *value = r->count; break;
    case KV_LIST_VALUE_DATA_SIZE: *value = r->dataSize; break;
    case KV_LIST_VALUE_FLAGS: *value = r->flags; break;
    case KV_LIST_VALUE_ID_SIZE: *value = r->idSize; break;
    default: break;
    }
    return 0;
}

int32_t KV_ListGetElemNum(HList list, uint32_t* count) {
    return KV_ListGetValue(list, count, KV_LIST_VALUE_COUNT);
}

int32_t KV_ListGetDataSize(HList list, uint32_t* dataSize) {
    return KV_ListGetValue(list, dataSize, KV_LIST_VALUE_DATA_SIZE);
}

// The result can include KV_LIST_NODATA although the caller did not set it, since creation adds it
// for a zero data size.
int32_t KV_ListGetFlags(HList list, uint32_t* flags) {
    return KV_ListGetValue(list, flags, KV_LIST_VALUE_FLAGS);
}

int32_t KV_ListGetIdSize(HList list, uint32_t* idSize) {
    return KV_ListGetValue(list, idSize, KV_LIST_VALUE_ID_SIZE);
}

// Gives the bytes id would take in a cell. A string id counts its terminator and is cut at the id
// size: "ab" with id size 16 gives 3. Fixed-size ids are not read, so id may be null.
int32_t KV_ListGetElemIdSize(HList list, uint32_t* size, const void* id) {
    const KV_ListRecord* r = RecordOf(list);
    if (r == nullptr || size == nullptr || (id == nullptr && StringId(r)))
        return KV_LIST_ERR_VALUE_ARG;
    *size = StoredIdLength(r, id);
    return 0;
}

int32_t KV_ListGetElemDataSize(HList list, uint32_t* size, const void* data) {
    const KV_ListRecord* r = RecordOf(list);
    if (r == nullptr || size == nullptr || (data == nullptr && StringData(r)))
        return KV_LIST_ERR_VALUE_ARG;
    *size = StringData(r) ? StoredDataLength(r, data) : r->dataSize;
    return 0;
}

// Returns 1 only when all bits of mask are set: flags 5 match mask 4 but not mask 6. A 0 may also
// mean a failed read, which status tells apart.
int32_t KV_ListFlagDetect(HList list, uint32_t mask, int32_t* status) {
    uint32_t flags = 0;
    int32_t code = KV_ListGetFlags(list, &flags);
    if (status) *status = code;
    return (code == 0 && (flags & mask) == mask) ? 1 : 0;
}

// Lists match when their sizes and compare functions agree; flags are not compared, so a sorted
// and an unsorted list can match.
int32_t KV_ListVerifyType(HList a, HList b) {
    const KV_ListRecord* ra = RecordOf(a);
    const KV_ListRecord* rb = RecordOf(b);
    if (ra == nullptr || rb == nullptr) return KV_LIST_ERR_VERIFY_NULL;
    if (ra->idSize != rb->idSize || ra->dataSize != rb->dataSize || ra->idCmp != rb->idCmp ||
        ra->dataCmp != rb->dataCmp)
        return KV_LIST_ERR_VERIFY_DIFFER;
    return 0;
}

// Allocates a zeroed buffer one byte larger than the id or data size, so a string filling the
// whole size still ends in a null byte. The block is returned locked; KV_ListFree unlocks and
// frees it.
int32_t KV_ListAlloc(HList list, MemHandle* handle, void** address, int32_t kind) {
    const KV_ListRecord* r = RecordOf(list);
    if (r == nullptr || handle == nullptr) return KV_LIST_ERR_VALUE_ARG;
    *handle = nullptr;
    if (address) *address = nullptr;
    uint64_t bytes;
    if (kind == KV_LIST_ALLOC_ID)
        bytes = uint64_t(r->idSize) + 1;
    else if (kind == KV_LIST_ALLOC_DATA)
        bytes = uint64_t(r->dataSize) + 1;
    else
        return KV_LIST_ERR_ALLOC_KIND;
    // The sum is made in 64 bits because a size of 4294967295 plus 1 would wrap to 0 in 32 bits.
    if (bytes > UINT32_MAX) return KV_LIST_ERR_ALLOC_MEMORY;
    MemHandle h = MemAlloc(uint32_t(bytes));
    void* p = MemLock(h);
    if (p == nullptr) return KV_LIST_ERR_ALLOC_MEMORY;
    KV_MemSet(p, 0, uint32_t(bytes));
    *handle = h;
    if (address) *address = p;
    return 0;
}

void KV_ListFree(MemHandle handle) {
    MemUnlock(handle);
    MemFree(handle);
}

// A return of 0 means equal ids or bad arguments; pass status to tell them apart.
int32_t KV_ListCmpId(HList list, const void* idA, const void* idB, int32_t* status) {
    const KV_ListRecord* r = RecordOf(list);
    if (r == nullptr || idA == nullptr || idB == nullptr) {
        if (status) *status = KV_LIST_ERR_CMP_ID_ARG;
        return 0;
    }
    if (status) *status = 0;
    return r->idCmp(idA, idB, r->idSize);
}

// Ids decide first; data breaks a tie only if both data pointers are given and the list holds
// data.
int32_t KV_ListCmpCell(HList list, const void* idA, const void* dataA, const void* idB,
                       const void* dataB, int32_t* status) {
    const KV_ListRecord* r = RecordOf(list);
    if (r == nullptr || idA == nullptr || idB == nullptr) {
        if (status) *status = KV_LIST_ERR_CMP_CELL_ARG;
        return 0;
    }
    if (status) *status = 0;
    int32_t c = r->idCmp(idA, idB, r->idSize);
    if (c != 0 || dataA == nullptr || dataB == nullptr || !HasData(r)) return c;
    return r->dataCmp(dataA, dataB, r->dataSize);
}

// Hands out an address inside the cell, not a copy, so it is lost once the cell is deleted or
// replaced.
int32_t KV_ListGetIdPtr(HList list, HListCell cell, void** address) {
    const KV_ListRecord* r = RecordOf(list);
    Cell* c = CellOf(cell);
    if (r == nullptr || c == nullptr || address == nullptr) return KV_LIST_ERR_VALUE_ARG;
    *address = CellId(r, c);
    return 0;
}

// The cell must belong to list, because the record's sizes and flags locate the id inside it. A
// null id or data buffer skips that copy.
int32_t KV_ListGetData(HList list, void* id, void* data, HListCell cell) {
    const KV_ListRecord* r = RecordOf(list);
    Cell* c = CellOf(cell);
    if (r == nullptr || c == nullptr) return KV_LIST_ERR_VALUE_ARG;
    CopyIdOut(r, id, c);
    CopyDataOut(r, data, c);
    return 0;
}

int32_t KV_ListCopyId(HList list, void* dst, const void* src) {
    const KV_ListRecord* r = RecordOf(list);
    if (r == nullptr || dst == nullptr || src == nullptr) return KV_LIST_ERR_VALUE_ARG;
    if (StringId(r))
        KV_MemStrnCopy(static_cast<char*>(dst), static_cast<const char*>(src),
                       StoredIdLength(r, src));
    else
        KV_MemCopy(dst, src, r->idSize);
    return 0;
}

int32_t KV_ListCopyData(HList list, void* dst, const void* src) {
    const KV_ListRecord* r = RecordOf(list);
    if (r == nullptr || dst == nullptr || src == nullptr) return KV_LIST_ERR_VALUE_ARG;
    if (StringData(r))
        KV_MemStrnCopy(static_cast<char*>(dst), static_cast<const char*>(src),
                       StoredDataLength(r, src));
    else
        KV_MemCopy(dst, src, r->dataSize);
    return 0;
}

// Clears the full id size even for string ids, so the buffer must be that large.
int32_t KV_ListZeroId(HList list, void* buffer) {
    const KV_ListRecord* r = RecordOf(list);
    if (r == nullptr || buffer == nullptr) return KV_LIST_ERR_VALUE_ARG;
    KV_MemSet(buffer, 0, r->idSize);
    return 0;
}

}  // extern "C"
