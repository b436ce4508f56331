/*
 * list_sort.cpp - in-place sorting without recursion.
 *
 * Cells are never relinked: ids and data move between the cells of the
 * unchanged chain through two scratch buffers, so first, last, count and
 * the cells the cursor names stay put (hence fixed-size lists only).
 * Pending ranges wait on a private range stack (a list used last-in
 * first-out), which bounds the work by the heap, not the call stack.
 *
 * QuickSort is the plain partition step around a range's first cell. The
 * driver puts the median of three cells at random positions there first,
 * and squeezes the cells equal to the pivot out of the lower side, so that
 * already sorted lists and lists with few distinct values still sort in
 * about n log n comparisons instead of n squared.
 */
#include "kvlib/list_internal.h"

#include <algorithm>

using namespace kvlist;

namespace {

constexpr SortRange kEmptyRange = {0, nullptr, nullptr};
constexpr uint32_t kMedianMin = 3;  // ranges this long get a median pivot

bool FixedSize(const KV_ListRecord* r) {
    return !StringId(r) && (r->flags & KV_LIST_STRING_DATA) == 0;
}

int32_t Cmp(const KV_ListRecord* r, Cell* a, Cell* b) { return CmpCells(r, a, b, false); }

// Small deterministic generator for pivot positions; its state lives in
// the sort call, so sorts of different lists never share anything.
struct PivotPicker {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint32_t below(uint32_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t((state >> 33) % n);
    }
};

// Moves the median of three cells at random positions of the range into
// its first cell. Random positions keep every fixed input pattern (sorted,
// reversed, organ pipe) from driving the partition into n squared.
void MedianToFirst(const KV_ListRecord* r, const SortRange& range, PivotPicker& picker,
                   void* idScratch, void* dataScratch) {
    if (range.count < kMedianMin) return;
    uint32_t at[3] = {picker.below(range.count), picker.below(range.count),
                      picker.below(range.count)};
    std::sort(at, at + 3);
    Cell* pick[3] = {nullptr, nullptr, nullptr};
    Cell* c = CellOf(range.first);
    for (uint32_t i = 0, k = 0; c != nullptr && k < 3; c = NextOf(c), ++i) {
        while (k < 3 && at[k] == i) pick[k++] = c;
    }
    if (pick[2] == nullptr) return;
    Cell* a = pick[0];
    Cell* m = pick[1];
    Cell* z = pick[2];
    Cell* median;
    if (Cmp(r, a, m) < 0)
        median = Cmp(r, m, z) <= 0 ? m : (Cmp(r, a, z) < 0 ? z : a);
    else
        median = Cmp(r, a, z) <= 0 ? a : (Cmp(r, m, z) < 0 ? z : m);
    SwapContents(r, CellOf(range.first), median, idScratch, dataScratch);
}

// The lower side of a partition holds every cell equal to the pivot, which
// now stands in the cell after lower.last. Gathers the strictly smaller
// cells at the front and shrinks lower to them.
void DropPivotEquals(const KV_ListRecord* r, SortRange* lower, void* idScratch, void* dataScratch) {
    Cell* pivot = NextOf(CellOf(lower->last));
    Cell* slot = CellOf(lower->first);
    Cell* slotPred = nullptr;
    uint32_t smaller = 0;
    Cell* end = NextOf(CellOf(lower->last));
    for (Cell* x = CellOf(lower->first); x != end && x != nullptr; x = NextOf(x)) {
        if (Cmp(r, x, pivot) < 0) {
            SwapContents(r, x, slot, idScratch, dataScratch);
            slotPred = slot;
            slot = NextOf(slot);
            ++smaller;
        }
    }
    if (smaller > 1)
        *lower = {smaller, lower->first, slotPred};
    else
        *lower = kEmptyRange;
}

int32_t PushRange(HList stack, const SortRange& range) {
    return KV_ListAddTo(stack, &range, nullptr);
}

int32_t SortAll(HList list, HList stack, void* idScratch, void* dataScratch) {
    const KV_ListRecord* r = RecordOf(list);
    SortRange whole = kEmptyRange;
    whole.count = r->count;
    whole.first = r->first;
    whole.last = r->last;
    int32_t code = PushRange(stack, whole);
    SortRange range = kEmptyRange;
    PivotPicker picker;
    while (code == 0) {
        code = KV_ListGetFirst(stack, &range, nullptr);
        if (code == KV_LIST_END) return 0;
        if (code == 0) code = KV_ListDeleteCurrent(stack);
        if (code != 0 || range.count < 2) continue;
        MedianToFirst(r, range, picker, idScratch, dataScratch);
        SortRange lower = kEmptyRange;
        SortRange upper = kEmptyRange;
        code = QuickSort(&range, &lower, &upper, list, idScratch, dataScratch);
        if (code == 0 && lower.first != nullptr && lower.count > upper.count)
            DropPivotEquals(r, &lower, idScratch, dataScratch);
        if (code == 0 && lower.first != nullptr) code = PushRange(stack, lower);
        if (code == 0 && upper.first != nullptr) code = PushRange(stack, upper);
    }
    return code;
}

}  // namespace

extern "C" {

int32_t KV_ListQuickSort(HList list, KV_ListCmpFct idCmp, KV_ListCmpFct dataCmp) {
    KV_ListRecord* r = RecordOf(list);
    if (r == nullptr) return KV_LIST_ERR_SORT_ARG;
    if (!FixedSize(r) || ((r->flags & KV_LIST_SORTED) && (idCmp || dataCmp)))
        return KV_LIST_ERR_SORT_REFUSED;

    HList stack = nullptr;
    int32_t code =
        KV_ListCreate(&stack, sizeof(SortRange), 0, KV_LIST_ORDINARY, KV_MemCmp, nullptr);
    if (code != 0) return code;
    const KV_ListCmpFct ownId = r->idCmp;
    const KV_ListCmpFct ownData = r->dataCmp;
    if (idCmp) r->idCmp = idCmp;
    if (dataCmp) r->dataCmp = dataCmp;

    MemHandle idH = nullptr;
    MemHandle dataH = nullptr;
    void* idScratch = nullptr;
    void* dataScratch = nullptr;
    code = KV_ListAlloc(list, &idH, &idScratch, KV_LIST_ALLOC_ID);
    if (code == 0) code = KV_ListAlloc(list, &dataH, &dataScratch, KV_LIST_ALLOC_DATA);
    if (code == 0) code = SortAll(list, stack, idScratch, dataScratch);

    KV_ListDestroy(&stack);
    r->idCmp = ownId;
    r->dataCmp = ownData;
    if (idH) KV_ListFree(idH);
    if (dataH) KV_ListFree(dataH);
    // Sorted by other compares than its own says nothing about its order.
    r->ordered = (code == 0 && idCmp == nullptr && dataCmp == nullptr) || r->count <= 1;
    return code;
}

int32_t QuickSort(const SortRange* range, SortRange* lower, SortRange* upper, HList list,
                  void* idScratch, void* dataScratch) {
    KV_ListRecord* r = RecordOf(list);
    if (range == nullptr || lower == nullptr || upper == nullptr || r == nullptr ||
        idScratch == nullptr || (dataScratch == nullptr && HasData(r)))
        return KV_LIST_ERR_QUICKSORT_ARG;
    if (!FixedSize(r)) return KV_LIST_ERR_SORT_REFUSED;
    *lower = kEmptyRange;
    *upper = kEmptyRange;
    Cell* pivot = CellOf(range->first);
    Cell* last = CellOf(range->last);
    if (range->count < 2 || pivot == nullptr || pivot == last) return 0;
    r->ordered = r->count <= 1;

    Cell* boundary = pivot;  // last cell of the "0 or less" side
    Cell* boundaryPred = nullptr;
    Cell* slot = NextOf(pivot);  // first cell after the boundary
    uint32_t small = 0;
    uint32_t large = 0;
    bool allEqual = true;
    for (Cell* x = NextOf(pivot); x != nullptr && slot != nullptr; x = NextOf(x)) {
        int32_t c = Cmp(r, x, pivot);
        if (c != 0) allEqual = false;
        if (c > 0) {
            ++large;
        } else {
            SwapContents(r, x, slot, idScratch, dataScratch);
            boundaryPred = boundary;
            boundary = slot;
            slot = boundary == last ? nullptr : NextOf(boundary);
            ++small;
        }
        if (x == last) break;
    }
    SwapContents(r, pivot, boundary, idScratch, dataScratch);
    if (allEqual) return 0;
    if (small > 1) *lower = {small, range->first, boundaryPred};
    if (large > 1) *upper = {large, slot, range->last};
    return 0;
}

int32_t BubbleSort(const SortRange* range, HList list, void* idScratch, void* dataScratch) {
    KV_ListRecord* r = RecordOf(list);
    if (range == nullptr || r == nullptr || idScratch == nullptr ||
        (dataScratch == nullptr && HasData(r)))
        return KV_LIST_ERR_BUBBLESORT_ARG;
    if (!FixedSize(r)) return KV_LIST_ERR_SORT_REFUSED;
    Cell* first = CellOf(range->first);
    Cell* last = CellOf(range->last);
    if (range->count < 2 || first == nullptr || first == last) return 0;
    r->ordered = r->count <= 1;
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (Cell* c = first; c != last && c != nullptr && NextOf(c) != nullptr; c = NextOf(c)) {
            if (Cmp(r, c, NextOf(c)) > 0) {
                SwapContents(r, c, NextOf(c), idScratch, dataScratch);
                exchanged = true;
            }
        }
    }
    return 0;
}

}  // extern "C"
