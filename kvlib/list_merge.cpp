/*
 * list_merge.cpp - merges, selections and copies, and the switches that
 * re-check or re-sort an existing list (flags and compare functions).
 *
 * Everything funnels into KV_ListMergeSelect, so a copy applies the
 * destination's own rules: a unique destination refuses a duplicate with
 * KV_LIST_ERR_DUPLICATE, which is also how KV_ListSetFlag and KV_ListChangeCmpFct find out
 * whether a list may become or stay unique.
 */
#include "kvlib/list_internal.h"

using namespace kvlist;

namespace {

constexpr uint32_t kSettableFlags = KV_LIST_SORTED | KV_LIST_UNIQUE | KV_LIST_MOVE_TO_FRONT;

// A list in its own order has equal ids side by side: one pass finds them.
bool AdjacentDuplicate(const KV_ListRecord* r) {
    for (Cell* c = CellOf(r->first); c != nullptr && NextOf(c) != nullptr; c = NextOf(c)) {
        if (r->idCmp(CellId(r, c), CellId(r, NextOf(c)), r->idSize) == 0) return true;
    }
    return false;
}

int32_t MergeCells(HList dst, HList src, KV_ListSelectFct select, void* user);

// 0 when no two cells share an id under the installed compare. A list in
// its own order is checked in one pass; another fixed-size list through a
// sorted plain copy (n log n); string lists through a unique copy, whose
// insertions look every id up.
int32_t CheckUnique(HList list) {
    const KV_ListRecord* r = RecordOf(list);
    if ((r->flags & KV_LIST_SORTED) && r->ordered)
        return AdjacentDuplicate(r) ? KV_LIST_ERR_DUPLICATE : 0;
    HList copy = nullptr;
    int32_t code;
    if (!StringId(r) && (r->flags & KV_LIST_STRING_DATA) == 0) {
        code = KV_ListCreate(&copy, r->idSize, r->dataSize, KV_LIST_ORDINARY, r->idCmp, r->dataCmp);
        if (code == 0) code = MergeCells(copy, list, KV_ListAlwaysTrueFct, nullptr);
        if (code == 0) code = KV_ListQuickSort(copy, nullptr, nullptr);
        if (code == 0 && AdjacentDuplicate(RecordOf(copy))) code = KV_LIST_ERR_DUPLICATE;
    } else {
        code = KV_ListCopy(&copy, list);
    }
    KV_ListDestroy(&copy);
    return code;
}

int32_t MergeCells(HList dst, HList src, KV_ListSelectFct select, void* user) {
    KV_ListRecord* d = RecordOf(dst);
    const KV_ListRecord* s = RecordOf(src);
    const bool toSorted = (d->flags & KV_LIST_SORTED) != 0;
    for (Cell* c = CellOf(s->first); c != nullptr; c = NextOf(c)) {
        const void* id = CellId(s, c);
        const void* data = CellDataOrNull(s, c);
        if (select(src, id, data, user) == 0) continue;
        int32_t code = toSorted ? KV_ListAddTo(dst, id, data) : KV_ListAddLast(dst, id, data);
        if (code != 0) return code;
    }
    return 0;
}

}  // namespace

extern "C" {

int32_t KV_ListAlwaysTrueFct(HList, const void*, const void*, void*) { return 1; }

int32_t KV_ListIdCmpFct(HList list, const void* id, const void*, void* user) {
    int32_t status = 0;
    int32_t c = KV_ListCmpId(list, id, user, &status);
    return (status == 0 && c == 0) ? 1 : 0;
}

int32_t KV_ListMergeSelect(HList dst, HList src, KV_ListSelectFct select, void* user) {
    if (RecordOf(src) == nullptr || select == nullptr) return KV_LIST_ERR_MERGE_ARG;
    int32_t code = KV_ListVerifyType(dst, src);
    if (code != 0) return code;
    if (dst != src) return MergeCells(dst, src, select, user);
    // Merging a list into itself would walk into the cells it appends:
    // merge from a snapshot instead.
    HList snapshot = nullptr;
    const KV_ListRecord* s = RecordOf(src);
    code = KV_ListCreate(&snapshot, s->idSize, s->dataSize, KV_LIST_ORDINARY, s->idCmp, s->dataCmp);
    if (code == 0) code = MergeCells(snapshot, src, select, user);
    if (code == 0) code = MergeCells(dst, snapshot, KV_ListAlwaysTrueFct, nullptr);
    KV_ListDestroy(&snapshot);
    return code;
}

int32_t KV_ListMerge(HList dst, HList src) {
    return KV_ListMergeSelect(dst, src, KV_ListAlwaysTrueFct, nullptr);
}

int32_t KV_ListGetSelection(HList* list, HList src, KV_ListSelectFct select, void* user) {
    if (list == nullptr) return KV_LIST_ERR_SELECTION_ARG;
    *list = nullptr;
    const KV_ListRecord* s = RecordOf(src);
    if (s == nullptr) return KV_LIST_ERR_SELECTION_ARG;
    int32_t code = KV_ListCreate(list, s->idSize, s->dataSize, s->flags, s->idCmp, s->dataCmp);
    if (code != 0) return code;
    return KV_ListMergeSelect(*list, src, select, user);
}

int32_t KV_ListCopy(HList* list, HList src) {
    return KV_ListGetSelection(list, src, KV_ListAlwaysTrueFct, nullptr);
}

int32_t KV_ListGetIdSelection(HList* list, HList src, const void* id) {
    if (id == nullptr) {
        if (list) *list = nullptr;
        return KV_LIST_ERR_SELECTION_ARG;
    }
    return KV_ListGetSelection(list, src, KV_ListIdCmpFct, const_cast<void*>(id));
}

int32_t KV_ListSetFlag(HList list, uint32_t flag, int32_t on) {
    KV_ListRecord* r = RecordOf(list);
    if (r == nullptr) return KV_LIST_ERR_SET_FLAG_ARG;
    if ((flag & kSettableFlags) != flag || (flag & (flag - 1)) != 0 || flag == 0 ||
        (on != 0 && on != 1))
        return KV_LIST_ERR_SET_FLAG_BAD;
    if (on == 0) {
        r->flags &= ~flag;
        return 0;
    }
    r->flags |= flag;
    if (flag == KV_LIST_UNIQUE) {
        int32_t code = CheckUnique(list);
        // A list that could not be checked is not promised to be unique.
        if (code != 0) r->flags &= ~flag;
        return code;
    }
    if (flag == KV_LIST_SORTED) return KV_ListQuickSort(list, nullptr, nullptr);
    return 0;
}

int32_t KV_ListChangeCmpFct(HList list, KV_ListCmpFct idCmp, KV_ListCmpFct dataCmp) {
    KV_ListRecord* r = RecordOf(list);
    if (r == nullptr) return KV_LIST_ERR_CHANGE_CMP_ARG;
    const KV_ListCmpFct oldId = r->idCmp;
    const KV_ListCmpFct oldData = r->dataCmp;
    const uint32_t oldOrdered = r->ordered;
    if (idCmp) r->idCmp = idCmp;
    if (dataCmp) r->dataCmp = dataCmp;
    if (r->idCmp != oldId || r->dataCmp != oldData) r->ordered = r->count <= 1;
    if (r->flags & KV_LIST_UNIQUE) {
        int32_t code = CheckUnique(list);
        if (code != 0) {
            r->idCmp = oldId;
            r->dataCmp = oldData;
            r->ordered = oldOrdered;
            return code;
        }
    }
    if (r->flags & KV_LIST_SORTED) return KV_ListQuickSort(list, nullptr, nullptr);
    return 0;
}

}  // extern "C"
