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
int32_t prepareInsert(KV_ListRecord* r, const void* newId, const void* newData, int32_t memoryCode,
                      Cell** out) {
    *out = nullptr;
    int32_t dup = duplicateCheck(r, newId);
    if (dup == kSkipDuplicate) return 0;
    if (dup != 0) return dup;
    *out = newCell(r, newId, newData);
    return *out ? 0 : memoryCode;
}

void insertSorted(KV_ListRecord* r, Cell* n) {
    const bool idsOnly = (r->flags & (KV_LIST_UNIQUE | KV_LIST_IGNORE_DUPLICATES)) != 0;
    Cell* last = cellOf(r->last);
    if (last == nullptr || (r->ordered && cmpCells(r, last, n, idsOnly) < 0)) {
        linkAfter(r, last, n);
        return;
    }
    Cell* pred = nullptr;
    for (Cell* c = cellOf(r->first); c != nullptr; pred = c, c = nextOf(c)) {
        if (cmpCells(r, c, n, idsOnly) >= 0) break;
    }
    linkAfter(r, pred, n);
}

bool sorted(const KV_ListRecord* r) { return (r->flags & KV_LIST_SORTED) != 0; }

}  // namespace

extern "C" {

int32_t KV_ListAddTo(HList list, const void* newId, const void* newData) {
    KV_ListRecord* r = recordOf(list);
    if (r == nullptr) return KV_LIST_ERR_PREPEND_ARG;
    if (newId == nullptr)
        return sorted(r) ? KV_LIST_ERR_SORTED_INSERT_ARG : KV_LIST_ERR_PREPEND_ARG;
    Cell* n = nullptr;
    int32_t code = prepareInsert(
        r, newId, newData, sorted(r) ? KV_LIST_ERR_CELL_MEMORY : KV_LIST_ERR_PREPEND_MEMORY, &n);
    if (code != 0 || n == nullptr) return code;
    if (sorted(r)) {
        insertSorted(r, n);
    } else {
        linkAfter(r, nullptr, n);
        r->ordered = r->count <= 1;
    }
    return 0;
}

int32_t KV_ListAddLast(HList list, const void* newId, const void* newData) {
    KV_ListRecord* r = recordOf(list);
    if (r == nullptr || newId == nullptr) return KV_LIST_ERR_APPEND_ARG;
    int32_t dup = duplicateCheck(r, newId);
    if (dup == kSkipDuplicate) return 0;
    if (dup != 0) return dup;
    if (sorted(r)) return KV_LIST_ERR_ADD_LAST_SORTED;
    Cell* n = newCell(r, newId, newData);
    if (n == nullptr) return KV_LIST_ERR_CELL_MEMORY;
    linkAfter(r, cellOf(r->last), n);
    r->ordered = r->count <= 1;
    return 0;
}

int32_t KV_ListAddAfter(HList list, const void* id, const void* data, const void* newId,
                        const void* newData) {
    KV_ListRecord* r = recordOf(list);
    if (r == nullptr || id == nullptr || newId == nullptr) return KV_LIST_ERR_AFTER_ARG;
    if (sorted(r)) return KV_LIST_ERR_ADD_AFTER_SORTED;
    Cell* n = nullptr;
    int32_t code = prepareInsert(r, newId, newData, KV_LIST_ERR_CELL_MEMORY, &n);
    if (code != 0 || n == nullptr) return code;
    Cell* match = findCell(r, id, data, nullptr);
    linkAfter(r, match ? match : cellOf(r->last), n);
    r->ordered = r->count <= 1;
    return 0;
}

int32_t KV_ListAddBefore(HList list, const void* id, const void* data, const void* newId,
                         const void* newData) {
    KV_ListRecord* r = recordOf(list);
    if (r == nullptr || id == nullptr || newId == nullptr) return KV_LIST_ERR_BEFORE_ARG;
    if (sorted(r)) return KV_LIST_ERR_ADD_BEFORE_SORTED;
    Cell* n = nullptr;
    int32_t code = prepareInsert(r, newId, newData, KV_LIST_ERR_CELL_MEMORY, &n);
    if (code != 0 || n == nullptr) return code;
    Cell* pred = nullptr;
    Cell* match = findCell(r, id, data, &pred);
    linkAfter(r, match ? pred : nullptr, n);
    r->ordered = r->count <= 1;
    return 0;
}

int32_t KV_ListChangeData(HList list, const void* id, const void* data, const void* newData) {
    KV_ListRecord* r = recordOf(list);
    if (r == nullptr || id == nullptr) return KV_LIST_ERR_CHANGE_ARG;
    if (sorted(r)) return KV_LIST_ERR_CHANGE_SORTED;
    Cell* pred = nullptr;
    Cell* c = findCell(r, id, data, &pred);
    if (c == nullptr) return KV_LIST_ERR_NOT_FOUND;
    if (stringId(r) || stringData(r)) {
        // The new contents may be longer than the old cell holds.
        Cell* n = newCell(r, id, newData);
        if (n == nullptr) return KV_LIST_ERR_CELL_MEMORY;
        replaceCell(r, pred, c, n);
    } else {
        if (hasData(r)) {
            if (newData)
                KV_MemCopy(cellData(c), newData, r->dataSize);
            else
                KV_MemSet(cellData(c), 0, r->dataSize);
        }
        KV_MemCopy(cellId(r, c), id, r->idSize);
    }
    r->ordered = r->count <= 1;
    return 0;
}

int32_t KV_ListDeleteFrom(HList list, const void* id, const void* data) {
    KV_ListRecord* r = recordOf(list);
    if (r == nullptr || id == nullptr) return KV_LIST_ERR_DELETE_FROM_ARG;
    // One pass finds what repeated searches from the first cell would:
    // the cells before a deleted one did not match.
    bool deleted = false;
    Cell* pred = nullptr;
    Cell* c = cellOf(r->first);
    while (c != nullptr) {
        Cell* next = nextOf(c);
        if (matches(r, c, id, data)) {
            unlinkCell(r, pred, c);
            freeCell(c);
            deleted = true;
        } else {
            pred = c;
        }
        c = next;
    }
    return deleted ? 0 : KV_LIST_ERR_NOT_FOUND;
}

}  // extern "C"
