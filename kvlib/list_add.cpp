/*
 * list_add.cpp - insertion, change and deletion by id.
 *
 * Each insertion builds its cell first, then decides where it goes, so a
 * failed allocation changes nothing. A sorted insertion compares the cell
 * as it will be stored (string ids and data already cut to their sizes),
 * and stops before the first cell that is not smaller: among equal cells
 * the newest comes first.
 */
#include "kvlib/list_internal.h"

using namespace kvlist;

namespace {

// Duplicate check and cell creation shared by every insertion. On success
// *out holds the new cell; a silently skipped duplicate leaves it null.
int32_t PrepareInsert(KV_ListRecord* r, const void* newId, const void* newData, int32_t memoryCode,
                      Cell** out) {
    *out = nullptr;
    int32_t dup = DuplicateCheck(r, newId);
    if (dup == kSkipDuplicate) return 0;
    if (dup != 0) return dup;
    *out = NewCell(r, newId, newData);
    return *out ? 0 : memoryCode;
}

void InsertSorted(KV_ListRecord* r, Cell* n) {
    const bool idsOnly = (r->flags & (KV_LIST_UNIQUE | KV_LIST_IGNORE_DUPLICATES)) != 0;
    Cell* last = CellOf(r->last);
    if (last == nullptr || (r->ordered && CmpCells(r, last, n, idsOnly) < 0)) {
        LinkAfter(r, last, n);
        return;
    }
    Cell* pred = nullptr;
    for (Cell* c = CellOf(r->first); c != nullptr; pred = c, c = NextOf(c)) {
        if (CmpCells(r, c, n, idsOnly) >= 0) break;
    }
    LinkAfter(r, pred, n);
}

bool Sorted(const KV_ListRecord* r) { return (r->flags & KV_LIST_SORTED) != 0; }

}  // namespace

extern "C" {

int32_t KV_ListAddTo(HList list, const void* newId, const void* newData) {
    KV_ListRecord* r = RecordOf(list);
    if (r == nullptr) return KV_LIST_ERR_PREPEND_ARG;
    if (newId == nullptr)
        return Sorted(r) ? KV_LIST_ERR_SORTED_INSERT_ARG : KV_LIST_ERR_PREPEND_ARG;
    Cell* n = nullptr;
    int32_t code = PrepareInsert(
        r, newId, newData, Sorted(r) ? KV_LIST_ERR_CELL_MEMORY : KV_LIST_ERR_PREPEND_MEMORY, &n);
    if (code != 0 || n == nullptr) return code;
    if (Sorted(r)) {
        InsertSorted(r, n);
    } else {
        LinkAfter(r, nullptr, n);
        r->ordered = r->count <= 1;
    }
    return 0;
}

int32_t KV_ListAddLast(HList list, const void* newId, const void* newData) {
    KV_ListRecord* r = RecordOf(list);
    if (r == nullptr || newId == nullptr) return KV_LIST_ERR_APPEND_ARG;
    int32_t dup = DuplicateCheck(r, newId);
    if (dup == kSkipDuplicate) return 0;
    if (dup != 0) return dup;
    if (Sorted(r)) return KV_LIST_ERR_ADD_LAST_SORTED;
    Cell* n = NewCell(r, newId, newData);
    if (n == nullptr) return KV_LIST_ERR_CELL_MEMORY;
    LinkAfter(r, CellOf(r->last), n);
    r->ordered = r->count <= 1;
    return 0;
}

int32_t KV_ListAddAfter(HList list, const void* id, const void* data, const void* newId,
                        const void* newData) {
    KV_ListRecord* r = RecordOf(list);
    if (r == nullptr || id == nullptr || newId == nullptr) return KV_LIST_ERR_AFTER_ARG;
    if (Sorted(r)) return KV_LIST_ERR_ADD_AFTER_SORTED;
    Cell* n = nullptr;
    int32_t code = PrepareInsert(r, newId, newData, KV_LIST_ERR_CELL_MEMORY, &n);
    if (code != 0 || n == nullptr) return code;
    Cell* match = FindCell(r, id, data, nullptr);
    LinkAfter(r, match ? match : CellOf(r->last), n);
    r->ordered = r->count <= 1;
    return 0;
}

int32_t KV_ListAddBefore(HList list, const void* id, const void* data, const void* newId,
                         const void* newData) {
    KV_ListRecord* r = RecordOf(list);
    if (r == nullptr || id == nullptr || newId == nullptr) return KV_LIST_ERR_BEFORE_ARG;
    if (Sorted(r)) return KV_LIST_ERR_ADD_BEFORE_SORTED;
    Cell* n = nullptr;
    int32_t code = PrepareInsert(r, newId, newData, KV_LIST_ERR_CELL_MEMORY, &n);
    if (code != 0 || n == nullptr) return code;
    Cell* pred = nullptr;
    Cell* match = FindCell(r, id, data, &pred);
    LinkAfter(r, match ? pred : nullptr, n);
    r->ordered = r->count <= 1;
    return 0;
}

int32_t KV_ListChangeData(HList list, const void* id, const void* data, const void* newData) {
    KV_ListRecord* r = RecordOf(list);
    if (r == nullptr || id == nullptr) return KV_LIST_ERR_CHANGE_ARG;
    if (Sorted(r)) return KV_LIST_ERR_CHANGE_SORTED;
    Cell* pred = nullptr;
    Cell* c = FindCell(r, id, data, &pred);
    if (c == nullptr) return KV_LIST_ERR_NOT_FOUND;
    if (StringId(r) || StringData(r)) {
        // The new contents may be longer than the old cell holds.
        Cell* n = NewCell(r, id, newData);
        if (n == nullptr) return KV_LIST_ERR_CELL_MEMORY;
        ReplaceCell(r, pred, c, n);
    } else {
        if (HasData(r)) {
            if (newData)
                KV_MemCopy(CellData(c), newData, r->dataSize);
            else
                KV_MemSet(CellData(c), 0, r->dataSize);
        }
        KV_MemCopy(CellId(r, c), id, r->idSize);
    }
    r->ordered = r->count <= 1;
    return 0;
}

int32_t KV_ListDeleteFrom(HList list, const void* id, const void* data) {
    KV_ListRecord* r = RecordOf(list);
    if (r == nullptr || id == nullptr) return KV_LIST_ERR_DELETE_FROM_ARG;
    // One pass finds what repeated searches from the first cell would:
    // the cells before a deleted one did not match.
    bool deleted = false;
    Cell* pred = nullptr;
    Cell* c = CellOf(r->first);
    while (c != nullptr) {
        Cell* next = NextOf(c);
        if (Matches(r, c, id, data)) {
            UnlinkCell(r, pred, c);
            FreeCell(c);
            deleted = true;
        } else {
            pred = c;
        }
        c = next;
    }
    return deleted ? 0 : KV_LIST_ERR_NOT_FOUND;
}

}  // extern "C"
