// The list cursor through its four states (unset, on a cell, past the end,
// deleted-current), and how insertions, updates and deletions keep it on
// the cell it names.
#include "kvlib/kv_list.h"
#include "kvlib/list_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using kvlist::Cell;

constexpr uint32_t kZero = 0;
constexpr uint32_t kFill = 0xEEEEEEEE;

// List 1..n appended in order, ids only.
class Cursor : public ::testing::Test {
protected:
    void Fill(uint32_t n, uint32_t flags = 0) {
        ASSERT_EQ(KV_ListCreate(&list, 4, 0, flags, nullptr, nullptr), 0);
        for (uint32_t i = 1; i <= n; ++i)
            ASSERT_EQ((flags & KV_LIST_SORTED) ? KV_ListAddTo(list, &i, nullptr)
                                               : KV_ListAddLast(list, &i, nullptr),
                      0);
    }
    void TearDown() override { KV_ListDestroy(&list); }

    // Result of one step and the id it delivered.
    std::pair<int32_t, uint32_t> next() {
        uint32_t id = kFill;
        int32_t rc = KV_ListGetNext(list, &id, nullptr);
        return {rc, id};
    }
    std::pair<int32_t, uint32_t> prev() {
        uint32_t id = kFill;
        int32_t rc = KV_ListGetPrev(list, &id, nullptr);
        return {rc, id};
    }
    std::vector<uint32_t> ids() const {
        std::vector<uint32_t> out;
        for (Cell* c = static_cast<Cell*>(list->first); c; c = c->link) {
            uint32_t v;
            std::memcpy(&v, kvlist::CellId(list, c), 4);
            out.push_back(v);
        }
        return out;
    }
    // previous precedes current unless both name the same cell.
    void expectInvariant() const {
        if (list->current == nullptr || list->current == list->previous) return;
        Cell* pred = nullptr;
        for (Cell* c = static_cast<Cell*>(list->first); c && c != list->current; c = c->link)
            pred = c;
        EXPECT_EQ(list->previous, pred);
    }
    using Step = std::pair<int32_t, uint32_t>;
    static Step ok(uint32_t id) { return {0, id}; }
    static Step end() { return {KV_LIST_END, kZero}; }

    HList list = nullptr;
};

TEST_F(Cursor, EmptyListZeroesTheIdBuffer) {
    Fill(0);
    uint32_t id = kFill;
    EXPECT_EQ(KV_ListGetFirst(list, &id, nullptr), KV_LIST_END);
    EXPECT_EQ(id, kZero);
    id = kFill;
    EXPECT_EQ(KV_ListGetNext(list, &id, nullptr), KV_LIST_END);
    EXPECT_EQ(id, kZero);
    EXPECT_EQ(KV_ListGetLast(list, &id, nullptr), KV_LIST_END);
    EXPECT_EQ(prev().first, KV_LIST_END);
    EXPECT_EQ(KV_ListDeleteCurrent(list), KV_LIST_END);
    EXPECT_EQ(KV_ListUpdateCurrent(list, &id, nullptr), KV_LIST_END);
}

TEST_F(Cursor, WrapsAroundAfterTheEnd) {
    Fill(3);
    // Unset: GetNext starts at the first cell.
    EXPECT_EQ(next(), ok(1));
    EXPECT_EQ(next(), ok(2));
    EXPECT_EQ(next(), ok(3));
    EXPECT_EQ(next(), end());  // past the end: the id is zeroed
    EXPECT_EQ(list->previous, list->last);
    EXPECT_EQ(next(), ok(1));  // and round again
    EXPECT_EQ(next(), ok(2));
    EXPECT_EQ(next(), ok(3));
    EXPECT_EQ(next(), end());
    EXPECT_EQ(prev(), ok(3));  // back from past the end: the last cell
    EXPECT_EQ(prev(), ok(2));
    EXPECT_EQ(prev(), ok(1));
    EXPECT_EQ(prev(), Step(KV_LIST_END, kFill));  // no change, nothing copied
    EXPECT_EQ(next(), ok(2));
    expectInvariant();
}

TEST_F(Cursor, LastThenBackwards) {
    Fill(3);
    uint32_t id = 0;
    ASSERT_EQ(KV_ListGetLast(list, &id, nullptr), 0);
    EXPECT_EQ(id, 3u);
    expectInvariant();
    EXPECT_EQ(prev(), ok(2));
    EXPECT_EQ(next(), ok(3));
    EXPECT_EQ(next(), end());
    ASSERT_EQ(KV_ListGetFirst(list, &id, nullptr), 0);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(list->previous, nullptr);
}

TEST_F(Cursor, DeletedCurrentState) {
    struct Case {
        const char* id;
        int deleteAt;           // 1-based position of the deleted cell
        int32_t secondDelete;   // second KV_ListDeleteCurrent
        Step afterNext;         // then KV_ListGetNext
        Step afterPrevInstead;  // or KV_ListGetPrev (fresh run)
    };
    const Case cases[] = {
        {"middle", 2, KV_LIST_ERR_DELETED_CURRENT, ok(3), ok(1)},
        {"first", 1, KV_LIST_END, ok(2), Step(KV_LIST_END, kFill)},
        {"last", 4, KV_LIST_ERR_DELETED_CURRENT, end(), ok(3)},
    };
    for (const Case& c : cases) {
        for (bool forward : {true, false}) {
            SCOPED_TRACE(std::string(c.id) + (forward ? " next" : " prev"));
            KV_ListDestroy(&list);
            Fill(4);
            for (int i = 0; i < c.deleteAt; ++i) ASSERT_EQ(next().first, 0);
            ASSERT_EQ(KV_ListDeleteCurrent(list), 0);
            EXPECT_EQ(list->current, list->previous);
            EXPECT_EQ(KV_ListDeleteCurrent(list), c.secondDelete);
            uint32_t id = 5;
            EXPECT_EQ(KV_ListUpdateCurrent(list, &id, nullptr),
                      c.deleteAt == 1 ? KV_LIST_END : KV_LIST_ERR_UPDATE_REFUSED);
            EXPECT_EQ(forward ? next() : prev(), forward ? c.afterNext : c.afterPrevInstead);
            EXPECT_EQ(list->count, 3u);
            expectInvariant();
        }
    }
}

TEST_F(Cursor, DeleteWhileIteratingVisitsEveryCellOnce) {
    Fill(6);
    // Delete the even ids during one pass.
    std::vector<uint32_t> seen;
    for (Step s = next(); s.first == 0; s = next()) {
        seen.push_back(s.second);
        if (s.second % 2 == 0) {
            ASSERT_EQ(KV_ListDeleteCurrent(list), 0);
        }
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ids(), (std::vector<uint32_t>{1, 3, 5}));
    EXPECT_EQ(list->last, static_cast<Cell*>(list->first)->link->link);
}

TEST_F(Cursor, DeleteFromAroundTheCursor) {
    Fill(5);
    next();
    next();
    next();  // on 3
    uint32_t two = 2, three = 3;
    ASSERT_EQ(KV_ListDeleteFrom(list, &two, nullptr), 0);  // the previous cell
    expectInvariant();
    EXPECT_EQ(prev(), ok(1));
    EXPECT_EQ(next(), ok(3));
    ASSERT_EQ(KV_ListDeleteFrom(list, &three, nullptr), 0);  // the current cell
    EXPECT_EQ(list->current, list->previous);
    EXPECT_EQ(KV_ListDeleteCurrent(list), KV_LIST_ERR_DELETED_CURRENT);
    EXPECT_EQ(next(), ok(4));

    // Past the end, deleting the last cell keeps previous on the new last.
    EXPECT_EQ(next(), ok(5));
    EXPECT_EQ(next(), end());
    uint32_t five = 5;
    ASSERT_EQ(KV_ListDeleteFrom(list, &five, nullptr), 0);
    EXPECT_EQ(prev(), ok(4));
}

TEST_F(Cursor, InsertionsKeepTheCursorOnItsCell) {
    Fill(3);
    next();
    next();  // on 2
    uint32_t two = 2, one = 1, a = 10, b = 11, c = 12, d = 13;
    ASSERT_EQ(KV_ListAddBefore(list, &two, nullptr, &a, nullptr), 0);
    ASSERT_EQ(KV_ListAddAfter(list, &two, nullptr, &b, nullptr), 0);
    ASSERT_EQ(KV_ListAddTo(list, &c, nullptr), 0);
    ASSERT_EQ(KV_ListAddLast(list, &d, nullptr), 0);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{12, 1, 10, 2, 11, 3, 13}));
    expectInvariant();
    EXPECT_EQ(prev(), ok(10));
    EXPECT_EQ(next(), ok(2));
    EXPECT_EQ(next(), ok(11));

    // On the first cell: a new first cell becomes its predecessor.
    uint32_t id;
    KV_ListGetFirst(list, &id, nullptr);
    uint32_t e = 14;
    ASSERT_EQ(KV_ListAddBefore(list, &id, nullptr, &e, nullptr), 0);
    EXPECT_EQ(prev(), ok(14));
    // Past the end, an appended cell is where GetPrev lands.
    while (next().first == 0) {}
    uint32_t f = 15;
    ASSERT_EQ(KV_ListAddAfter(list, &one, nullptr, &f, nullptr), 0);
    ASSERT_EQ(KV_ListAddLast(list, &f, nullptr), 0);
    EXPECT_EQ(prev(), ok(15));
}

TEST_F(Cursor, UpdateCurrent) {
    Fill(3, KV_LIST_SORTED);
    uint32_t v = 7;
    next();
    EXPECT_EQ(KV_ListUpdateCurrent(list, &v, nullptr), KV_LIST_ERR_UPDATE_REFUSED);
    // The forced update writes in place; keeping the order is the caller's.
    Cell* cell = static_cast<Cell*>(list->current);
    EXPECT_EQ(KV_ListForceUpdateCurrent(list, &v, nullptr), 0);
    EXPECT_EQ(list->current, cell);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{7, 2, 3}));
    // A sorted insertion after that walks instead of trusting the last cell.
    uint32_t four = 4;
    ASSERT_EQ(KV_ListAddTo(list, &four, nullptr), 0);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{4, 7, 2, 3}));
}

TEST(CursorStrings, UpdateReplacesTheCellInPlace) {
    HList list = nullptr;
    ASSERT_EQ(
        KV_ListCreate(&list, 16, 16, KV_LIST_STRING_ID | KV_LIST_STRING_DATA, nullptr, nullptr), 0);
    ASSERT_EQ(KV_ListAddLast(list, "one", "1"), 0);
    ASSERT_EQ(KV_ListAddLast(list, "two", "2"), 0);
    char id[16], data[16];
    ASSERT_EQ(KV_ListGetLast(list, id, data), 0);
    ASSERT_EQ(KV_ListUpdateCurrent(list, "second", "a longer value"), 0);
    EXPECT_EQ(list->current, list->last);
    EXPECT_EQ(KV_ListGetPrev(list, id, data), 0);
    EXPECT_STREQ(id, "one");
    EXPECT_EQ(KV_ListGetNext(list, id, data), 0);
    EXPECT_STREQ(id, "second");
    EXPECT_STREQ(data, "a longer value");
    EXPECT_EQ(KV_ListGetNext(list, id, data), KV_LIST_END);
    KV_ListDestroy(&list);
}

}  // namespace
