// Merges, selections and copies: order in the destination, the stop at
// the first failed addition (a duplicate in a unique destination), type
// checks, and the source left as it was.
#include "kvlib/kv_list.h"
#include "kvlib/list_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using kvlist::Cell;

// Owns one list for the length of a scope, so an ASSERT that returns early from a test still
// destroys it. The struct is passed by reference because a copy would hold the same handle and
// destroy the list twice.
struct ListGuard {
    HList list = nullptr;
    ~ListGuard() { KV_ListDestroy(&list); }
    operator HList() const { return list; }
};

std::vector<uint32_t> idsOf(HList list) {
    std::vector<uint32_t> out;
    for (Cell* c = static_cast<Cell*>(list->first); c; c = c->link) {
        uint32_t v;
        std::memcpy(&v, kvlist::CellId(list, c), 4);
        out.push_back(v);
    }
    return out;
}

// Leaves the chain in the order of ids for an unsorted list. A sorted list refuses KV_ListAddLast,
// so it is filled through KV_ListAddTo, which picks the place itself. A failed ASSERT here leaves
// just this helper, and the calling test runs on.
void makeWith(ListGuard& g, uint32_t flags, std::vector<uint32_t> ids) {
    ASSERT_EQ(KV_ListCreate(&g.list, 4, 4, flags, nullptr, nullptr), 0);
    for (uint32_t id : ids) {
        // Data is ten times the id, which lets evenIds check that both pointers it gets belong to
        // the same cell.
        uint32_t data = id * 10;
        ASSERT_EQ((flags & KV_LIST_SORTED) ? KV_ListAddTo(g, &id, &data)
                                           : KV_ListAddLast(g, &id, &data),
                  0);
    }
}

// Counts its calls through user and accepts a cell when the id is even and the data fits it, as
// with id 2 and data 20.
int32_t evenIds(HList, const void* id, const void* data, void* user) {
    uint32_t v, d;
    std::memcpy(&v, id, 4);
    std::memcpy(&d, data, 4);
    ++*static_cast<int*>(user);
    return v % 2 == 0 && d == v * 10;
}

TEST(ListMerge, OrderAndStopAtFirstFailure) {
    struct Case {
        const char* id;
        uint32_t dstFlags;
        std::vector<uint32_t> dst;
        std::vector<uint32_t> src;
        int32_t code;
        std::vector<uint32_t> expect;
    };
    // In the unique case 5 is appended, 2 is refused and 7 is not tried any more, which leaves {2,
    // 5}. In the sorted case 256 must land between 3 and 300, which a bytewise compare of
    // little-endian ids would get wrong.
    const Case cases[] = {
        {"unsorted-appends-in-source-order", 0, {9}, {3, 1, 2}, 0, {9, 3, 1, 2}},
        {"sorted-inserts-in-order", KV_LIST_SORTED, {2, 300}, {256, 1, 3}, 0, {1, 2, 3, 256, 300}},
        {"unique-stops-at-duplicate",
         KV_LIST_UNIQUE,
         {2},
         {5, 2, 7},
         KV_LIST_ERR_DUPLICATE,
         {2, 5}},
        {"ignore-skips-duplicate", KV_LIST_IGNORE_DUPLICATES, {2}, {5, 2, 7}, 0, {2, 5, 7}},
        {"sorted-unique-stops",
         KV_LIST_SORTED | KV_LIST_UNIQUE,
         {4},
         {6, 4, 1},
         KV_LIST_ERR_DUPLICATE,
         {4, 6}},
        {"empty-source", 0, {1}, {}, 0, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ListGuard dst, src;
        makeWith(dst, c.dstFlags, c.dst);
        makeWith(src, 0, c.src);
        EXPECT_EQ(KV_ListMerge(dst, src), c.code);
        EXPECT_EQ(idsOf(dst), c.expect);
        EXPECT_EQ(idsOf(src), c.src);
        EXPECT_EQ(dst.list->count, c.expect.size());
    }
}

TEST(ListMerge, TypeChecksAndSourceCursor) {
    ListGuard a, b, s;
    makeWith(a, 0, {1});
    makeWith(b, 0, {2, 3, 4});
    // Eight data bytes against four make the types differ, so nothing may reach the destination.
    ASSERT_EQ(KV_ListCreate(&s.list, 4, 8, 0, nullptr, nullptr), 0);
    EXPECT_EQ(KV_ListMerge(a, s), KV_LIST_ERR_VERIFY_DIFFER);
    EXPECT_EQ(KV_ListMerge(nullptr, b), KV_LIST_ERR_VERIFY_NULL);
    EXPECT_EQ(KV_ListMerge(a, nullptr), KV_LIST_ERR_MERGE_ARG);

    // The first KV_ListGetNext on a fresh list gives the first cell, so two calls are needed to
    // reach 3.
    uint32_t id = 0;
    KV_ListGetNext(b, &id, nullptr);
    KV_ListGetNext(b, &id, nullptr);  // source cursor on 3
    HListCell cur = b.list->current, prev = b.list->previous;
    EXPECT_EQ(KV_ListMerge(a, b), 0);
    EXPECT_EQ(b.list->current, cur);
    EXPECT_EQ(b.list->previous, prev);
    EXPECT_EQ(KV_ListGetNext(b, &id, nullptr), 0);
    EXPECT_EQ(id, 4u);

    // A list merged into itself gets each of its cells once more.
    EXPECT_EQ(KV_ListMerge(a, a), 0);
    // This result needs the walk to end at the last cell present at the start. Running to the null
    // link would chase the cells being appended.
    EXPECT_EQ(idsOf(a), (std::vector<uint32_t>{1, 2, 3, 4, 1, 2, 3, 4}));
}

TEST(ListSelection, SelectCopyAndById) {
    ListGuard src;
    // The flag gives the later comparison of flags something to find, and the second 2 shows that
    // selections keep duplicates.
    makeWith(src, KV_LIST_MOVE_TO_FRONT, {1, 2, 3, 4, 2});
    int calls = 0;
    ListGuard even;
    ASSERT_EQ(KV_ListGetSelection(&even.list, src, evenIds, &calls), 0);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(idsOf(even), (std::vector<uint32_t>{2, 4, 2}));
    EXPECT_EQ(KV_ListVerifyType(even, src), 0);
    EXPECT_EQ(even.list->flags, src.list->flags);

    ListGuard copy;
    ASSERT_EQ(KV_ListCopy(&copy.list, src), 0);
    EXPECT_EQ(idsOf(copy), idsOf(src));
    EXPECT_NE(copy.list->first, src.list->first);

    ListGuard twos;
    uint32_t two = 2;
    ASSERT_EQ(KV_ListGetIdSelection(&twos.list, src, &two), 0);
    EXPECT_EQ(idsOf(twos), (std::vector<uint32_t>{2, 2}));

    // A selection that stops keeps what was merged before the failure.
    ListGuard part;
    ASSERT_EQ(KV_ListAddLast(src, &two, nullptr), 0);
    // The bit is set in the record itself because KV_ListSetFlag would refuse it here. The copy
    // takes over the flags, so its own second 2 is what fails.
    src.list->flags |= KV_LIST_UNIQUE;  // a unique source that is not unique
    EXPECT_EQ(KV_ListCopy(&part.list, src), KV_LIST_ERR_DUPLICATE);
    EXPECT_EQ(idsOf(part), (std::vector<uint32_t>{1, 2, 3, 4}));

    // A non-null start value makes it visible that a refused copy clears the output handle.
    HList out = reinterpret_cast<HList>(1);
    EXPECT_EQ(KV_ListCopy(&out, nullptr), KV_LIST_ERR_SELECTION_ARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(KV_ListCopy(nullptr, src), KV_LIST_ERR_SELECTION_ARG);
}

}  // namespace
