/*
 * list_cursor.cpp - the cursor: iteration, update in place and deletion
 * of the current cell.
 *
 * current == previous (both non-null, or both null after the first cell
 * was deleted) is the deleted-current state: the cursor stands in the gap
 * after previous, so KV_ListGetNext continues with the cell that followed
 * the deleted one. Stepping back needs a walk from the first cell, since
 * the chain is singly linked.
 */
#include "kvlib/list_internal.h"

using namespace kvlist;

namespace {

bool DeletedCurrent(const KV_ListRecord* r) {
    return r->current != nullptr && r->current == r->previous;
}

void LandOn(const KV_ListRecord* r, Cell* c, void* id, void* data) {
    CopyIdOut(r, id, c);
    CopyDataOut(r, data, c);
}

// Copies the current cell out, or at the end zeroes the id buffer.
int32_t LandOnCurrent(const KV_ListRecord* r, void* id, void* data) {
    Cell* c = CellOf(r->current);
    if (c == nullptr) {
        if (id) KV_MemSet(id, 0, r->idSize);
        return KV_LIST_END;
    }
    LandOn(r, c, id, data);
    return 0;
}

int32_t UpdateCurrent(KV_ListRecord* r, const void* newId, const void* newData) {
    if (r->current == nullptr) return KV_LIST_END;
    if (DeletedCurrent(r)) return KV_LIST_ERR_UPDATE_REFUSED;
    Cell* c = CellOf(r->current);
    if (StringId(r) || StringData(r)) {
        Cell* n = NewCell(r, newId, newData);
        if (n == nullptr) return KV_LIST_ERR_CELL_MEMORY;
        ReplaceCell(r, CellOf(r->previous), c, n);
    } else {
        KV_MemCopy(CellId(r, c), newId, r->idSize);
        if (HasData(r)) {
            if (newData)
                KV_MemCopy(CellData(c), newData, r->dataSize);
            else
                KV_MemSet(CellData(c), 0, r->dataSize);
        }
    }
    r->ordered = r->count <= 1;
    return 0;
}

}  // namespace

extern "C" {

int32_t KV_ListGetFirst(HList list, void* id, void* data) {
    KV_ListRecord* r = RecordOf(list);
    if (r == nullptr) return KV_LIST_ERR_FIRST_ARG;
    r->previous = nullptr;
    r->current = r->first;
    return LandOnCurrent(r, id, data);
}

int32_t KV_ListGetNext(HList list, void* id, void* data) {
    KV_ListRecord* r = RecordOf(list);
    if (r == nullptr) return KV_LIST_ERR_NEXT_ARG;
    Cell* cur = CellOf(r->current);
    if (cur == nullptr) return KV_ListGetFirst(list, id, data);
    r->previous = cur;
    r->current = NextOf(cur);
    return LandOnCurrent(r, id, data);
}

int32_t KV_ListGetPrev(HList list, void* id, void* data) {
    KV_ListRecord* r = RecordOf(list);
    if (r == nullptr) return KV_LIST_ERR_PREV_ARG;
    Cell* prev = CellOf(r->previous);
    if (prev == nullptr) return KV_LIST_END;
    r->current = prev;
    r->previous = PredecessorOf(r, prev);
    LandOn(r, prev, id, data);
    return 0;
}

int32_t KV_ListGetLast(HList list, void* id, void* data) {
    KV_ListRecord* r = RecordOf(list);
    if (r == nullptr) return KV_LIST_ERR_LAST_ARG;
    Cell* last = CellOf(r->last);
    if (last == nullptr) {
        r->current = r->previous = nullptr;
        return KV_LIST_END;
    }
    r->current = last;
    r->previous = PredecessorOf(r, last);
    CopyIdOut(r, id, last);
    CopyDataOutStored(r, data, last);
    return 0;
}

int32_t KV_ListUpdateCurrent(HList list, const void* newId, const void* newData) {
    KV_ListRecord* r = RecordOf(list);
    if (r == nullptr || newId == nullptr) return KV_LIST_ERR_UPDATE_ARG;
    if (r->flags & KV_LIST_SORTED) return KV_LIST_ERR_UPDATE_REFUSED;
    return UpdateCurrent(r, newId, newData);
}

int32_t KV_ListForceUpdateCurrent(HList list, const void* newId, const void* newData) {
    KV_ListRecord* r = RecordOf(list);
    if (r == nullptr || newId == nullptr) return KV_LIST_ERR_UPDATE_ARG;
    return UpdateCurrent(r, newId, newData);
}

int32_t KV_ListDeleteCurrent(HList list) {
    KV_ListRecord* r = RecordOf(list);
    if (r == nullptr) return KV_LIST_ERR_DELETE_CURRENT_ARG;
    if (r->current == nullptr) return KV_LIST_END;
    if (DeletedCurrent(r)) return KV_LIST_ERR_DELETED_CURRENT;
    Cell* c = CellOf(r->current);
    UnlinkCell(r, CellOf(r->previous), c);
    FreeCell(c);
    return 0;
}

}  // extern "C"
