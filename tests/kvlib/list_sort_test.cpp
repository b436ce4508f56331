// Sorting in place: random and awkward lists against a reference order,
// cells and cursor staying where they are, the refusals, the partition
// and bubble steps on their own, and the flag and compare switches that
// sort or re-check a list.
#include "kvlib/kv_list.h"
#include "kvlib/list_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using kvlist::Cell;
using Pair = std::pair<uint32_t, uint32_t>;  // id, data

// Destroys its list at the end of the scope, also when an ASSERT returns early. The conversion
// lets a guard stand in for the handle in calls, while fields of the record need g.list.
struct ListGuard {
    HList list = nullptr;
    ~ListGuard() { KV_ListDestroy(&list); }
    operator HList() const { return list; }
};

// Gives the cell addresses in chain order. Two such snapshots are equal only if no cell was
// relinked or replaced between them, which is how the tests tell moved contents from moved cells.
std::vector<Cell*> cellsOf(HList list) {
    std::vector<Cell*> out;
    for (Cell* c = static_cast<Cell*>(list->first); c; c = c->link) out.push_back(c);
    return out;
}

std::vector<Pair> contents(HList list) {
    std::vector<Pair> out;
    for (Cell* c : cellsOf(list)) {
        Pair p;
        std::memcpy(&p.first, kvlist::CellId(list, c), 4);
        std::memcpy(&p.second, kvlist::CellData(c), 4);
        out.push_back(p);
    }
    return out;
}

// Ids compare numerically (4-byte default); data bytewise, as the list does.
bool lessLikeList(const Pair& a, const Pair& b) {
    if (a.first != b.first) return a.first < b.first;
    // On a little-endian machine data 256 (00 01 00 00) comes before data 2 (02 00 00 00), so a
    // numeric compare here would not match the list.
    return std::memcmp(&a.second, &b.second, 4) < 0;
}

// Appending keeps the given order, so the list starts out as unsorted as items is. The list must
// not have KV_LIST_SORTED, since KV_ListAddLast refuses such lists.
void fillList(HList list, const std::vector<Pair>& items) {
    for (const Pair& p : items) ASSERT_EQ(KV_ListAddLast(list, &p.first, &p.second), 0);
}

// Turns the numeric order round by negating the result; equal ids stay equal because zero negates
// to zero.
int32_t descending(const void* a, const void* b, uint32_t n) { return -KV_MemU32Cmp(a, b, n); }

TEST(ListSort, MatchesReferenceOrderAndKeepsCellsInPlace) {
    // The fixed seed and the plain remainder, in place of a standard distribution, give the same
    // items on every run and with every standard library, so a failing case can be repeated.
    std::mt19937 rng(1234);
    auto randomItems = [&](size_t n, uint32_t range) {
        std::vector<Pair> v(n);
        for (Pair& p : v) p = {rng() % range, rng() % 4};
        return v;
    };
    // Shapes that are hard on a quicksort with a poorly chosen pivot: ids 0 to 897 in steps of 3,
    // ids 1000 down to 701, and a row that climbs from 0 to 150 and falls back to 0, so that each
    // id but 150 occurs twice.
    std::vector<Pair> ascending(300), reversed(300), organ(301);
    for (uint32_t i = 0; i < 300; ++i) {
        ascending[i] = {i * 3, 0};
        reversed[i] = {1000 - i, i};
    }
    for (uint32_t i = 0; i < 301; ++i) organ[i] = {i < 150 ? i : 300 - i, 0};
    struct Case {
        const char* id;
        std::vector<Pair> items;
    };
    // A range of 1 gives id 0 to each item, which leaves the order to the data alone. A range of 3
    // with four data values allows at most twelve different pairs among 2000 cells, so long runs
    // of equal cells are certain.
    const Case cases[] = {
        {"empty", {}},
        {"one", {{5, 1}}},
        {"two-swapped", {{9, 0}, {1, 0}}},
        {"all-equal", std::vector<Pair>(200, Pair{7, 7})},
        {"ascending", ascending},
        {"reversed", reversed},
        {"organ-pipe", organ},
        {"random-small", randomItems(17, 1000)},
        {"random-wide", randomItems(2000, 1u << 30)},
        {"few-distinct", randomItems(2000, 3)},
        {"equal-ids-by-data", randomItems(500, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ListGuard g;
        ASSERT_EQ(KV_ListCreate(&g.list, 4, 4, KV_LIST_ORDINARY, nullptr, nullptr), 0);
        fillList(g, c.items);
        // Put the cursor somewhere in the middle.
        uint32_t id, data;
        // Seventeen items mean nine calls and a cursor on the ninth cell. The empty list still
        // gets one call, so the sort also runs after a step that found nothing.
        for (size_t i = 0; i < c.items.size() / 2 + 1; ++i) KV_ListGetNext(g, &id, &data);
        const std::vector<Cell*> cells = cellsOf(g);
        HListCell first = g.list->first, last = g.list->last;
        HListCell current = g.list->current, previous = g.list->previous;

        ASSERT_EQ(KV_ListQuickSort(g, nullptr, nullptr), 0);

        std::vector<Pair> expect = c.items;
        // std::sort is not stable, but pairs that compare equal here are identical, so the
        // expected row is still unique.
        std::sort(expect.begin(), expect.end(), lessLikeList);
        EXPECT_EQ(contents(g), expect);
        // Sorted contents in unchanged cells mean that ids and data were exchanged between cells
        // while the links stayed. A cursor therefore keeps its cell, though that cell may now hold
        // another value.
        EXPECT_EQ(cellsOf(g), cells);
        EXPECT_EQ(g.list->first, first);
        EXPECT_EQ(g.list->last, last);
        EXPECT_EQ(g.list->count, c.items.size());
        EXPECT_EQ(g.list->current, current);
        EXPECT_EQ(g.list->previous, previous);
    }
}

TEST(ListSort, GivenComparesForOneSortOnly) {
    ListGuard g;
    ASSERT_EQ(KV_ListCreate(&g.list, 4, 4, 0, nullptr, nullptr), 0);
    fillList(g, {{3, 0}, {1, 0}, {2, 0}, {300, 0}});
    ASSERT_EQ(KV_ListQuickSort(g, descending, nullptr), 0);
    EXPECT_EQ(contents(g), (std::vector<Pair>{{300, 0}, {3, 0}, {2, 0}, {1, 0}}));
    // The list keeps its own compare after the sort, so later lookups and insertions do not follow
    // the descending order.
    EXPECT_EQ(g.list->idCmp, &KV_MemU32Cmp);
}

TEST(ListSort, Refusals) {
    struct Case {
        const char* id;
        uint32_t flags;
        bool giveCmp;
    };
    // Strings are stored at their own length, so they cannot simply be exchanged between cells. A
    // sorted list must stay in the order of its own compare, because later insertions rely on it,
    // so a foreign one is turned down.
    const Case cases[] = {
        {"string-id", KV_LIST_STRING_ID, false},
        {"string-data", KV_LIST_STRING_DATA, false},
        {"sorted-with-cmp", KV_LIST_SORTED, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ListGuard g;
        ASSERT_EQ(KV_ListCreate(&g.list, 4, 4, c.flags, nullptr, nullptr), 0);
        // Four-byte arrays padded with zeros serve both as strings and as fixed-size ids or data,
        // so one pair of values fits each case.
        const char a[4] = "b", b[4] = "a";
        ASSERT_EQ(KV_ListAddTo(g, a, a), 0);
        ASSERT_EQ(KV_ListAddTo(g, b, b), 0);
        auto before = contents(g);
        EXPECT_EQ(KV_ListQuickSort(g, c.giveCmp ? descending : nullptr, nullptr),
                  KV_LIST_ERR_SORT_REFUSED);
        EXPECT_EQ(contents(g), before);
    }
}

TEST(ListSort, PartitionStep) {
    ListGuard g;
    ASSERT_EQ(KV_ListCreate(&g.list, 4, 0, 0, nullptr, nullptr), 0);
    const uint32_t values[] = {5, 8, 3, 9, 1, 5, 7};
    for (uint32_t v : values) ASSERT_EQ(KV_ListAddLast(g, &v, nullptr), 0);
    uint32_t idScratch[2], dataScratch[1];
    // A range is a cell count with its first and its last cell, the last one included.
    const SortRange whole = {7, g.list->first, g.list->last};
    SortRange lower, upper;
    // One call splits the range around a pivot and hands back the two sides in lower and upper;
    // sorting them is left to the caller. That is why the checks below say nothing about the order
    // within a side.
    ASSERT_EQ(QuickSort(&whole, &lower, &upper, g, idScratch, dataScratch), 0);

    std::vector<uint32_t> ids;
    for (Pair p : contents(g)) ids.push_back(p.first);
    // The pivot 5 stands after the three cells not greater than it.
    ASSERT_EQ(ids.size(), 7u);
    EXPECT_EQ(ids[3], 5u);
    for (int i = 0; i < 3; ++i) EXPECT_LE(ids[i], 5u);
    for (int i = 4; i < 7; ++i) EXPECT_GT(ids[i], 5u);
    std::vector<Cell*> cells = cellsOf(g);
    EXPECT_EQ(lower.count, 3u);
    EXPECT_EQ(lower.first, cells[0]);
    EXPECT_EQ(lower.last, cells[2]);
    EXPECT_EQ(upper.count, 3u);
    EXPECT_EQ(upper.first, cells[4]);
    EXPECT_EQ(upper.last, cells[6]);

    // All equal: one pass, nothing left to do.
    ListGuard e;
    ASSERT_EQ(KV_ListCreate(&e.list, 4, 0, 0, nullptr, nullptr), 0);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(KV_ListAddLast(e, &values[0], nullptr), 0);
    const SortRange all = {4, e.list->first, e.list->last};
    ASSERT_EQ(QuickSort(&all, &lower, &upper, e, idScratch, dataScratch), 0);
    // A null first cell marks a side that needs no further work, and a caller can use it to stop.
    EXPECT_EQ(lower.first, nullptr);
    EXPECT_EQ(upper.first, nullptr);

    // One greater cell: both sides too small to need more work.
    ListGuard t;
    ASSERT_EQ(KV_ListCreate(&t.list, 4, 0, 0, nullptr, nullptr), 0);
    const uint32_t two[] = {4, 9};
    for (uint32_t v : two) ASSERT_EQ(KV_ListAddLast(t, &v, nullptr), 0);
    // Whichever of the two cells is the pivot, the other stands alone on its side. A side of one
    // cell is already sorted and is reported like an empty one.
    const SortRange pair = {2, t.list->first, t.list->last};
    ASSERT_EQ(QuickSort(&pair, &lower, &upper, t, idScratch, dataScratch), 0);
    EXPECT_EQ(lower.first, nullptr);
    EXPECT_EQ(upper.first, nullptr);
}

TEST(ListSort, BubbleSortsOnlyItsRange) {
    ListGuard g;
    ASSERT_EQ(KV_ListCreate(&g.list, 4, 4, 0, nullptr, nullptr), 0);
    // The whole list descends, so 9 and 0 would move as well if the sort stepped over either end
    // of its range. The data numbers the cells, which shows that it travels with the id: 4 keeps
    // its 1.
    fillList(g, {{9, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}, {0, 5}});
    std::vector<Cell*> cells = cellsOf(g);
    const SortRange middle = {4, cells[1], cells[4]};
    uint32_t idScratch[2], dataScratch[2];
    ASSERT_EQ(BubbleSort(&middle, g, idScratch, dataScratch), 0);
    EXPECT_EQ(contents(g), (std::vector<Pair>{{9, 0}, {1, 4}, {2, 3}, {3, 2}, {4, 1}, {0, 5}}));
    EXPECT_EQ(cellsOf(g), cells);
}

// ---------------------------------------------------------------- flag and compare switches

TEST(ListSetFlag, SortedUniqueAndBadArguments) {
    ListGuard g;
    ASSERT_EQ(KV_ListCreate(&g.list, 4, 0, 0, nullptr, nullptr), 0);
    // KV_ListAddTo prepends, so the chain reads 2, 256, 2, 300. The equal ids are not neighbours,
    // and a duplicate check that looked just at adjacent cells would miss them.
    const uint32_t values[] = {300, 2, 256, 2};
    for (uint32_t v : values) ASSERT_EQ(KV_ListAddTo(g, &v, nullptr), 0);

    struct Bad {
        uint32_t flag;
        int32_t on;
    };
    // The no-data and string flags describe how cells are built and cannot be switched on a living
    // list. An on value of 2 is refused even with a valid flag, and so is a flag of zero.
    const Bad bad[] = {
        {KV_LIST_NODATA, 1}, {KV_LIST_STRING_ID, 0}, {0x05, 1}, {KV_LIST_SORTED, 2}, {0, 1}};
    for (const Bad& b : bad)
        EXPECT_EQ(KV_ListSetFlag(g, b.flag, b.on), KV_LIST_ERR_SET_FLAG_BAD) << b.flag;

    // Duplicates: the unique bit is refused and stays off.
    EXPECT_EQ(KV_ListSetFlag(g, KV_LIST_UNIQUE, 1), KV_LIST_ERR_DUPLICATE);
    EXPECT_EQ(KV_ListFlagDetect(g, KV_LIST_UNIQUE, nullptr), 0);
    EXPECT_EQ(g.list->count, 4u);

    EXPECT_EQ(KV_ListSetFlag(g, KV_LIST_SORTED, 1), 0);
    std::vector<uint32_t> ids;
    for (Pair p : contents(g)) ids.push_back(p.first);
    EXPECT_EQ(ids, (std::vector<uint32_t>{2, 2, 256, 300}));
    uint32_t two = 2;
    // Null data matches by id alone, so both cells with 2 go. That leaves 256 and 300, and the
    // unique bit can now be set.
    ASSERT_EQ(KV_ListDeleteFrom(g, &two, nullptr), 0);
    EXPECT_EQ(KV_ListSetFlag(g, KV_LIST_UNIQUE, 1), 0);
    EXPECT_EQ(KV_ListFlagDetect(g, KV_LIST_UNIQUE | KV_LIST_SORTED, nullptr), 1);
    uint32_t v = 256;
    EXPECT_EQ(KV_ListAddTo(g, &v, nullptr), KV_LIST_ERR_DUPLICATE);

    EXPECT_EQ(KV_ListSetFlag(g, KV_LIST_MOVE_TO_FRONT, 1), 0);
    EXPECT_EQ(KV_ListSetFlag(g, KV_LIST_SORTED, 0), 0);
    uint32_t flags = 0;
    KV_ListGetFlags(g, &flags);
    // Switching sorting off clears that bit alone. The no-data bit was never asked for; it comes
    // from the data size of 0 given at creation.
    EXPECT_EQ(flags, uint32_t(KV_LIST_NODATA | KV_LIST_UNIQUE | KV_LIST_MOVE_TO_FRONT));
}

TEST(ListSetFlag, SortedOnAStringListKeepsOrderButSortsNewCells) {
    ListGuard g;
    ASSERT_EQ(KV_ListCreate(&g.list, 8, 0, KV_LIST_STRING_ID, nullptr, nullptr), 0);
    ASSERT_EQ(KV_ListAddLast(g, "m", nullptr), 0);
    ASSERT_EQ(KV_ListAddLast(g, "c", nullptr), 0);
    // The error reports that the present cells could not be sorted, yet the flag is set. This
    // differs from the unique bit, which stays off when it is refused.
    EXPECT_EQ(KV_ListSetFlag(g, KV_LIST_SORTED, 1), KV_LIST_ERR_SORT_REFUSED);
    EXPECT_EQ(KV_ListFlagDetect(g, KV_LIST_SORTED, nullptr), 1);
    // Inserted before the first cell not smaller than it, in the present order.
    ASSERT_EQ(KV_ListAddTo(g, "d", nullptr), 0);
    // From m, c the new d stops at once before m. Then z finds no cell that is not smaller and
    // goes to the end, giving d, m, c, z.
    ASSERT_EQ(KV_ListAddTo(g, "z", nullptr), 0);
    std::vector<std::string> ids;
    char id[8];
    for (int32_t rc = KV_ListGetFirst(g, id, nullptr); rc == 0; rc = KV_ListGetNext(g, id, nullptr))
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string>{"d", "m", "c", "z"}));

    EXPECT_EQ(KV_ListSetFlag(g, KV_LIST_UNIQUE, 1), 0);
    EXPECT_EQ(KV_ListSetFlag(g, KV_LIST_UNIQUE, 0), 0);
    // This c lands before d, with d and m between it and the older c. The flag says sorted but the
    // chain is not, so the duplicate check may not rely on equal cells being neighbours.
    ASSERT_EQ(KV_ListAddTo(g, "c", nullptr), 0);
    EXPECT_EQ(KV_ListSetFlag(g, KV_LIST_UNIQUE, 1), KV_LIST_ERR_DUPLICATE);
    EXPECT_EQ(KV_ListFlagDetect(g, KV_LIST_UNIQUE, nullptr), 0);
}

// Compares the last decimal digits, so 11 and 21 are equal. The difference lies between -9 and 9
// and cannot overflow.
int32_t lastDigit(const void* a, const void* b, uint32_t) {
    uint32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return int32_t(x % 10) - int32_t(y % 10);
}

TEST(ListChangeCmp, RechecksUniqueAndResorts) {
    ListGuard g;
    ASSERT_EQ(KV_ListCreate(&g.list, 4, 0, KV_LIST_SORTED | KV_LIST_UNIQUE, nullptr, nullptr), 0);
    for (uint32_t v : {11u, 2u, 21u, 300u}) ASSERT_EQ(KV_ListAddTo(g, &v, nullptr), 0);
    // 11 and 21 collide under the new compare: refused, old compare back.
    EXPECT_EQ(KV_ListChangeCmpFct(g, lastDigit, nullptr), KV_LIST_ERR_DUPLICATE);
    EXPECT_EQ(g.list->idCmp, &KV_MemU32Cmp);
    uint32_t eleven = 11;
    ASSERT_EQ(KV_ListDeleteFrom(g, &eleven, nullptr), 0);

    // Under the descending compare the three remaining ids are still distinct, so the change is
    // accepted and the cells are put in the new order at once.
    EXPECT_EQ(KV_ListChangeCmpFct(g, descending, nullptr), 0);
    std::vector<uint32_t> ids;
    for (Pair p : contents(g)) ids.push_back(p.first);
    EXPECT_EQ(ids, (std::vector<uint32_t>{300, 21, 2}));
    uint32_t v = 50;
    // Unlike a compare given to KV_ListQuickSort, this one stays with the list: 50 is placed
    // between 300 and 21.
    ASSERT_EQ(KV_ListAddTo(g, &v, nullptr), 0);
    ids.clear();
    for (Pair p : contents(g)) ids.push_back(p.first);
    EXPECT_EQ(ids, (std::vector<uint32_t>{300, 50, 21, 2}));
}

}  // namespace
