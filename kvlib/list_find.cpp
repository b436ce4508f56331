/*
 * list_find.cpp - lookups by id: every lookup is a walk from the first
 * cell, and none moves the cursor off the cell it names. A self-organising
 * list (KV_LIST_MOVE_TO_FRONT) pays for the walk once and finds a cell that
 * is asked for again at the front.
 */
#include "kvlib/list_internal.h"

using namespace kvlist;

extern "C" {

int32_t KV_ListAlwaysGet(HList list, const void* id, void* data) {
    const KV_ListRecord* r = RecordOf(list);
    if (r == nullptr || id == nullptr) return KV_LIST_ERR_ALWAYS_GET_ARG;
    Cell* c = FindCell(r, id, nullptr, nullptr);
    if (c == nullptr) return KV_LIST_ERR_NOT_FOUND;
    CopyDataOut(r, data, c);
    return 0;
}

int32_t KV_ListGet(HList list, const void* id, void* data) {
    KV_ListRecord* r = RecordOf(list);
    if (r == nullptr || id == nullptr) return KV_LIST_ERR_GET_ARG;
    if ((r->flags & KV_LIST_MOVE_TO_FRONT) == 0) return KV_ListAlwaysGet(list, id, data);
    Cell* pred = nullptr;
    Cell* c = FindCell(r, id, nullptr, &pred);
    if (c == nullptr) return KV_LIST_ERR_NOT_FOUND;
    CopyDataOut(r, data, c);
    if (pred != nullptr) {
        MoveToFront(r, pred, c);
        r->ordered = 0;
    }
    return 0;
}

int32_t KV_ListFind(HList list, const void* id, const void* data, HListCell* previous,
                    HListCell* cell) {
    const KV_ListRecord* r = RecordOf(list);
    if (r == nullptr || id == nullptr) return KV_LIST_ERR_FIND_ARG;
    Cell* pred = nullptr;
    Cell* c = FindCell(r, id, data, &pred);
    if (previous) *previous = c ? pred : nullptr;
    if (cell) *cell = c;
    return c ? 0 : KV_LIST_ERR_NOT_FOUND;
}

}  // extern "C"
