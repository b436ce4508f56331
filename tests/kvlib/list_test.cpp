// Lists: creation and properties, the cell layout, where each insertion
// puts its cell, duplicates, lookups (with move to front), change and
// deletion by id, and the argument codes of a null list.
//
// The chain is read through the list record itself, so looking at a list
// never moves its cursor, and every test can check first, last, count and
// the cursor against the chain.
#include "kvlib/kv_list.h"
#include "kvlib/list_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using kvlist::Cell;

// Lists the cell addresses in chain order, for checks on whether cells were kept, moved or
// replaced.
std::vector<Cell*> cellsOf(HList list) {
    std::vector<Cell*> out;
    for (Cell* c = static_cast<Cell*>(list->first); c != nullptr; c = c->link) out.push_back(c);
    return out;
}

// Fits lists with four-byte ids. The copy by memcpy matters because string data of odd length can
// leave the id unaligned.
std::vector<uint32_t> idsOf(HList list) {
    std::vector<uint32_t> out;
    for (Cell* c : cellsOf(list)) {
        uint32_t v = 0;
        std::memcpy(&v, kvlist::CellId(list, c), sizeof v);
        out.push_back(v);
    }
    return out;
}

// first/last/count agree with the chain; previous precedes current (or
// both name the same cell: the deleted-current state).
void expectConsistent(HList list) {
    std::vector<Cell*> cells = cellsOf(list);
    ASSERT_EQ(list->count, cells.size());
    EXPECT_EQ(list->first, cells.empty() ? nullptr : cells.front());
    EXPECT_EQ(list->last, cells.empty() ? nullptr : cells.back());
    // Without a cursor there is nothing to compare, and in the deleted-current state previous is
    // not a predecessor, so both cases are left out.
    if (list->current != nullptr && list->current != list->previous) {
        // Stays null when the cursor is on the first cell, which is the value previous must then
        // have.
        Cell* pred = nullptr;
        for (Cell* c : cells) {
            if (c == list->current) break;
            pred = c;
        }
        EXPECT_EQ(list->previous, pred);
    }
}

// Destroys its list when the scope ends, also after an early return from an ASSERT. A test that
// takes the handle away must set list to null, or the list would be destroyed twice.
struct ListGuard {
    HList list = nullptr;
    ~ListGuard() { KV_ListDestroy(&list); }
    operator HList() const { return list; }
};

HList make(ListGuard& g, uint32_t idSize, uint32_t dataSize, uint32_t flags,
           KV_ListCmpFct idCmp = nullptr, KV_ListCmpFct dataCmp = nullptr) {
    // ASSERT macros need a function that returns void, so a failed creation is recorded here and
    // the test goes on with whatever handle it has.
    EXPECT_EQ(KV_ListCreate(&g.list, idSize, dataSize, flags, idCmp, dataCmp), 0);
    return g.list;
}

// Makes data drop out of the order, so that cells with the same id count as equal cells.
int32_t alwaysEqual(const void*, const void*, uint32_t) { return 0; }

TEST(ListCreate, SizesFlagsAndDestroy) {
    // The made-up handle shows that a failed creation overwrites the output with null and does not
    // leave the old value standing.
    HList list = reinterpret_cast<HList>(1);
    EXPECT_EQ(KV_ListCreate(&list, 0, 4, 0, nullptr, nullptr), KV_LIST_ERR_CREATE_ID_SIZE);
    EXPECT_EQ(list, nullptr);

    ListGuard g;
    make(g, 4, 0, KV_LIST_ORDINARY);
    uint32_t v = 77;
    EXPECT_EQ(KV_ListGetFlags(g, &v), 0);
    // The data size of 0 adds KV_LIST_NODATA although the caller did not pass it.
    EXPECT_EQ(v, uint32_t(KV_LIST_ORDINARY | KV_LIST_NODATA));
    EXPECT_EQ(KV_ListGetIdSize(g, &v), 0);
    EXPECT_EQ(v, 4u);
    EXPECT_EQ(KV_ListGetDataSize(g, &v), 0);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(KV_ListGetElemNum(g, &v), 0);
    EXPECT_EQ(v, 0u);
    // A kind that is not known returns 0 and leaves the output alone, so 77 survives. A null list
    // is an error and sets the output to 0. A caller cannot take the return code 0 as proof that a
    // value was written.
    v = 77;
    EXPECT_EQ(KV_ListGetValue(g, &v, 9), 0);
    EXPECT_EQ(v, 77u);
    EXPECT_EQ(KV_ListGetValue(nullptr, &v, 0), KV_LIST_ERR_VALUE_ARG);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(g.list->first, nullptr);

    EXPECT_EQ(KV_ListFlagDetect(g, KV_LIST_ORDINARY | KV_LIST_NODATA, nullptr), 1);
    int32_t status = -1;
    EXPECT_EQ(KV_ListFlagDetect(g, KV_LIST_SORTED, &status), 0);
    EXPECT_EQ(status, 0);
    // The result 0 means both "not set" and "no list", and just the status tells the two apart.
    EXPECT_EQ(KV_ListFlagDetect(nullptr, 0, &status), 0);
    EXPECT_EQ(status, KV_LIST_ERR_VALUE_ARG);

    // The handle is taken out of the guard first, since the test destroys it by hand. After that
    // KV_ListDestroy has nulled the variable, which turns a second call into an error code and not
    // a second release.
    HList gone = g.list;
    g.list = nullptr;
    EXPECT_EQ(KV_ListDestroy(&gone), 0);
    EXPECT_EQ(gone, nullptr);
    EXPECT_EQ(KV_ListDestroy(&gone), KV_LIST_ERR_DESTROY_NULL);
    EXPECT_EQ(KV_ListDestroy(nullptr), KV_LIST_ERR_DESTROY_NULL);
}

TEST(ListCreate, VerifyTypeAllocAndElemSizes) {
    ListGuard a, b, c, s;
    // Four-byte ids get the unsigned compare by default. List c has the same sizes as a but a
    // signed compare, and that alone makes the types differ.
    make(a, 4, 8, 0);
    make(b, 4, 8, KV_LIST_SORTED);  // flags do not count
    make(c, 4, 8, 0, KV_MemS32Cmp);
    make(s, 5, 6, KV_LIST_STRING_ID | KV_LIST_STRING_DATA);
    EXPECT_EQ(KV_ListVerifyType(a, b), 0);
    EXPECT_EQ(KV_ListVerifyType(a, c), KV_LIST_ERR_VERIFY_DIFFER);
    EXPECT_EQ(KV_ListVerifyType(a, s), KV_LIST_ERR_VERIFY_DIFFER);
    EXPECT_EQ(KV_ListVerifyType(a, nullptr), KV_LIST_ERR_VERIFY_NULL);

    MemHandle h = nullptr;
    void* p = nullptr;
    // The kind must be the id or the data constant; 2 is neither.
    EXPECT_EQ(KV_ListAlloc(a, &h, &p, 2), KV_LIST_ERR_ALLOC_KIND);
    ASSERT_EQ(KV_ListAlloc(a, &h, &p, KV_LIST_ALLOC_ID), 0);
    std::memset(p, 1, 5);  // id size + 1 bytes are usable
    // The block is released through its handle, not through the pointer that was used to write to
    // it.
    KV_ListFree(h);
    ASSERT_EQ(KV_ListAlloc(a, &h, &p, KV_LIST_ALLOC_DATA), 0);
    std::memset(p, 1, 9);
    KV_ListFree(h);

    uint32_t n = 0;
    // The size of a string counts its zero byte and stops at the configured size: "ab" needs 3,
    // while "abcdefgh" would need 9 and is cut to 5. For fixed-size ids the content plays no part
    // and the answer is 4.
    EXPECT_EQ(KV_ListGetElemIdSize(s, &n, "ab"), 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(KV_ListGetElemIdSize(s, &n, "abcdefgh"), 0);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(KV_ListGetElemDataSize(s, &n, ""), 0);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(KV_ListGetElemIdSize(a, &n, "whatever"), 0);
    EXPECT_EQ(n, 4u);
}

// ---------------------------------------------------------------- insertion order

enum class Op { AddTo, AddLast, AddAfter, AddBefore };

// One insertion and the code it should return. The defaults keep plain steps short: {Op::AddTo, 1}
// has no match id and expects success.
struct Step {
    Op op;
    uint32_t id;         // new id
    uint32_t match = 0;  // AddAfter / AddBefore: id to look for
    int32_t code = 0;
};

// Runs one step. The lists used here have no data, so the data arguments are null, and for the two
// positional calls this means that the match is looked for by id alone. Those calls take the match
// first and the new cell second.
int32_t apply(HList list, const Step& s) {
    switch (s.op) {
    case Op::AddTo: return KV_ListAddTo(list, &s.id, nullptr);
    case Op::AddLast: return KV_ListAddLast(list, &s.id, nullptr);
    case Op::AddAfter: return KV_ListAddAfter(list, &s.match, nullptr, &s.id, nullptr);
    case Op::AddBefore: return KV_ListAddBefore(list, &s.match, nullptr, &s.id, nullptr);
    }
    return -1;
}

TEST(ListInsert, WhereEachInsertionGoes) {
    // Built with KV_ListAddLast, which sorted lists refuse. Cases with KV_LIST_SORTED therefore
    // set withBase to false and fill the list through KV_ListAddTo.
    const Step base[] = {{Op::AddLast, 1}, {Op::AddLast, 2}, {Op::AddLast, 3}};
    struct Case {
        const char* id;
        uint32_t flags;
        bool withBase;
        std::vector<Step> steps;
        std::vector<uint32_t> expect;
    };
    // Several cases end with an extra append of 7, which tests the last pointer: were it still on
    // 3 after 9 was added behind it, 7 would be linked to 3 and 9 would drop out of the chain. A
    // unique list reports a duplicate even where the match id exists, whereas an ignoring list
    // returns 0 and adds nothing, so success there does not mean that the list grew.
    const Case cases[] = {
        {"addto-prepends", 0, false, {{Op::AddTo, 1}, {Op::AddTo, 2}, {Op::AddTo, 3}}, {3, 2, 1}},
        {"addlast-appends", 0, true, {}, {1, 2, 3}},
        {"after-match", 0, true, {{Op::AddAfter, 9, 2}}, {1, 2, 9, 3}},
        {"after-last-moves-last",
         0,
         true,
         {{Op::AddAfter, 9, 3}, {Op::AddLast, 7}},
         {1, 2, 3, 9, 7}},
        {"after-no-match-appends",
         0,
         true,
         {{Op::AddAfter, 9, 5}, {Op::AddLast, 7}},
         {1, 2, 3, 9, 7}},
        {"after-on-empty", 0, false, {{Op::AddAfter, 9, 5}, {Op::AddLast, 7}}, {9, 7}},
        {"before-match", 0, true, {{Op::AddBefore, 9, 2}}, {1, 9, 2, 3}},
        {"before-first", 0, true, {{Op::AddBefore, 9, 1}}, {9, 1, 2, 3}},
        {"before-no-match-prepends",
         0,
         true,
         {{Op::AddBefore, 9, 5}, {Op::AddLast, 7}},
         {9, 1, 2, 3, 7}},
        {"equal-ids-allowed", 0, true, {{Op::AddTo, 2}, {Op::AddLast, 2}}, {2, 1, 2, 3, 2}},
        {"sorted-numeric",
         KV_LIST_SORTED,
         false,
         {{Op::AddTo, 300},
          {Op::AddTo, 1},
          {Op::AddTo, 256},
          {Op::AddTo, 2},
          {Op::AddTo, 70000},
          {Op::AddTo, 3}},
         {1, 2, 3, 256, 300, 70000}},
        {"sorted-refuses-positions",
         KV_LIST_SORTED,
         false,
         {{Op::AddTo, 5},
          {Op::AddLast, 9, 0, KV_LIST_ERR_ADD_LAST_SORTED},
          {Op::AddAfter, 9, 5, KV_LIST_ERR_ADD_AFTER_SORTED},
          {Op::AddBefore, 9, 5, KV_LIST_ERR_ADD_BEFORE_SORTED}},
         {5}},
        {"unique",
         KV_LIST_UNIQUE,
         true,
         {{Op::AddTo, 2, 0, KV_LIST_ERR_DUPLICATE},
          {Op::AddLast, 3, 0, KV_LIST_ERR_DUPLICATE},
          {Op::AddAfter, 1, 2, KV_LIST_ERR_DUPLICATE},
          {Op::AddTo, 4}},
         {4, 1, 2, 3}},
        {"ignore-duplicates",
         KV_LIST_IGNORE_DUPLICATES,
         true,
         {{Op::AddTo, 2}, {Op::AddLast, 3}, {Op::AddBefore, 1, 3}, {Op::AddLast, 4}},
         {1, 2, 3, 4}},
        {"sorted-unique",
         KV_LIST_SORTED | KV_LIST_UNIQUE,
         false,
         {{Op::AddTo, 2}, {Op::AddTo, 1}, {Op::AddTo, 2, 0, KV_LIST_ERR_DUPLICATE}},
         {1, 2}},
        // The duplicate check comes before the sorted-list refusal.
        {"sorted-unique-addlast",
         KV_LIST_SORTED | KV_LIST_UNIQUE,
         false,
         {{Op::AddTo, 2},
          {Op::AddLast, 2, 0, KV_LIST_ERR_DUPLICATE},
          {Op::AddLast, 3, 0, KV_LIST_ERR_ADD_LAST_SORTED}},
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ListGuard g;
        make(g, 4, 0, c.flags);
        if (c.withBase) {
            for (const Step& s : base) ASSERT_EQ(apply(g, s), 0);
        }
        // A wrong code does not end the case, so the final chain is still compared and shows what
        // the step did.
        for (const Step& s : c.steps) EXPECT_EQ(apply(g, s), s.code) << "adding " << s.id;
        EXPECT_EQ(idsOf(g), c.expect);
        expectConsistent(g);
    }
}

TEST(ListInsert, SortedKeepsNewestOfEqualCellsFirst) {
    struct Item {
        uint32_t id;
        uint32_t data;
    };
    // Data compare that sees every data as equal: cells with the same id
    // are then equal cells, and only their data tells them apart.
    ListGuard eq;
    make(eq, 4, 4, KV_LIST_SORTED, nullptr, alwaysEqual);
    // Each new cell goes before the first one that is not smaller. Data 30 lands before 10 and 40
    // before 30, while id 1 goes to the front and id 3 to the end.
    const Item items[] = {{2, 10}, {1, 20}, {2, 30}, {2, 40}, {3, 50}};
    for (const Item& it : items) ASSERT_EQ(KV_ListAddTo(eq, &it.id, &it.data), 0);
    std::vector<uint32_t> data;
    for (Cell* c : cellsOf(eq)) {
        uint32_t v;
        std::memcpy(&v, kvlist::CellData(c), 4);
        data.push_back(v);
    }
    EXPECT_EQ(data, (std::vector<uint32_t>{20, 40, 30, 10, 50}));

    // With a real data compare equal ids order by data; the descending
    // appends below also exercise the walk after the quick end check.
    ListGuard byData;
    make(byData, 4, 4, KV_LIST_SORTED);
    // 0x100 goes before 0x200, id 0 goes before both whatever its data, and 0x300 extends the end.
    // Then 0x150, stored as 50 01, is greater than 00 03 in its first byte and follows 0x300.
    const Item more[] = {{1, 0x200}, {1, 0x100}, {0, 7}, {1, 0x300}, {1, 0x150}};
    for (const Item& it : more) ASSERT_EQ(KV_ListAddTo(byData, &it.id, &it.data), 0);
    std::vector<std::pair<uint32_t, uint32_t>> got;
    uint32_t id = 0, d = 0;
    // Any code other than 0 ends the loop, a real error as well as the end of the list. The
    // comparison of the complete result is what catches a walk that stopped too soon.
    for (int32_t rc = KV_ListGetFirst(byData, &id, &d); rc == 0;
         rc = KV_ListGetNext(byData, &id, &d))
        got.emplace_back(id, d);
    // Data bytes compare bytewise (default data compare): 0x0150 -> 50 01,
    // 0x0100 -> 00 01, so byte order decides, not the number.
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{
                       {0, 7}, {1, 0x100}, {1, 0x200}, {1, 0x300}, {1, 0x150}}));
    expectConsistent(byData);
}

TEST(ListInsert, NumericDefaultForShortIds) {
    ListGuard g16;
    make(g16, 2, 0, KV_LIST_SORTED);
    // The values tell three orders apart. Bytewise, 256 (00 01) and 512 (00 02) would come before
    // 3, and a signed compare would put 65535 first as -1. Only an unsigned numeric compare gives
    // the expected row.
    for (uint16_t v : {uint16_t(512), uint16_t(3), uint16_t(256), uint16_t(65535), uint16_t(255)})
        ASSERT_EQ(KV_ListAddTo(g16, &v, nullptr), 0);
    std::vector<uint16_t> got;
    uint16_t v = 0;
    for (int32_t rc = KV_ListGetFirst(g16, &v, nullptr); rc == 0;
         rc = KV_ListGetNext(g16, &v, nullptr))
        got.push_back(v);
    EXPECT_EQ(got, (std::vector<uint16_t>{3, 255, 256, 512, 65535}));

    // Other sizes keep the bytewise default.
    ListGuard g3;
    make(g3, 3, 0, KV_LIST_SORTED);
    EXPECT_EQ(g3.list->idCmp, &KV_MemCmp);
}

TEST(ListInsert, StringIdsAndDataAreCutToTheirSizes) {
    ListGuard g;
    make(g, 4, 6, KV_LIST_STRING_ID | KV_LIST_STRING_DATA);
    // One byte of each size is kept for the closing zero: id size 4 leaves "abc" and data size 6
    // leaves "01234".
    ASSERT_EQ(KV_ListAddLast(g, "abcdef", "0123456789"), 0);
    ASSERT_EQ(KV_ListAddLast(g, "x", "ab"), 0);
    ASSERT_EQ(KV_ListAddLast(g, "y", nullptr), 0);  // null data: empty string

    char id[8], data[8];
    // Bytes that still hold Z after a read were not written, so the comparisons below show exactly
    // how far each call writes.
    std::memset(id, 'Z', sizeof id);
    std::memset(data, 'Z', sizeof data);
    ASSERT_EQ(KV_ListGetFirst(g, id, data), 0);
    EXPECT_EQ(std::string(id, 5), std::string("abc\0Z", 5));      // stored length only
    EXPECT_EQ(std::string(data, 7), std::string("01234\0Z", 7));  // zero fill to data size
    std::memset(id, 'Z', sizeof id);
    std::memset(data, 'Z', sizeof data);
    ASSERT_EQ(KV_ListGetNext(g, id, data), 0);
    EXPECT_EQ(std::string(id, 3), std::string("x\0Z", 3));
    // Two letters and four zeros make up the six configured bytes, and the seventh is untouched. A
    // caller's data buffer must hold the full data size even when the stored text is short.
    EXPECT_EQ(std::string(data, 7), std::string("ab\0\0\0\0Z", 7));
    std::memset(data, 'Z', sizeof data);
    ASSERT_EQ(KV_ListGetLast(g, id, data), 0);
    EXPECT_EQ(std::string(data, 2), std::string("\0Z", 2));  // last: stored length

    // The cut id is what the list holds: a lookup by the long text fails.
    EXPECT_EQ(KV_ListAlwaysGet(g, "abc", data), 0);
    EXPECT_STREQ(data, "01234");
    EXPECT_EQ(KV_ListAlwaysGet(g, "abcdef", data), KV_LIST_ERR_NOT_FOUND);

    // Fixed-size ids are copied with the configured size only.
    ListGuard f;
    make(f, 2, 0, 0);
    // Longer than the id size of 2, so a copy that ran on to the zero byte would show up as a C in
    // the third place.
    const char wide[] = "ABCDEF";
    ASSERT_EQ(KV_ListAddTo(f, wide, nullptr), 0);
    std::memset(id, 'Z', sizeof id);
    ASSERT_EQ(KV_ListGetFirst(f, id, nullptr), 0);
    EXPECT_EQ(std::string(id, 3), "ABZ");
}

TEST(ListCells, LayoutLinkDataId) {
    struct Case {
        const char* id;
        uint32_t dataSize;
        uint32_t flags;
        const char* data;
        ptrdiff_t offset;
    };
    const ptrdiff_t link = sizeof(void*);
    // The data follows the link and the id follows the data. Fixed data is rounded up to a
    // multiple of four, so 5 bytes take 8. String data takes its text and zero byte without
    // rounding, so "ab" takes 3 and the id after it is unaligned; eight letters are cut to the
    // data size of 4.
    const Case cases[] = {
        {"no-data", 0, 0, nullptr, link},
        {"fixed-4", 4, 0, "abc", link + 4},
        {"fixed-5-rounds-up", 5, 0, "abcd", link + 8},
        {"string-data", 16, KV_LIST_STRING_DATA, "ab", link + 3},
        {"string-data-cut", 4, KV_LIST_STRING_DATA, "abcdefgh", link + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ListGuard g;
        make(g, 4, c.dataSize, c.flags);
        // Four different bytes, so an id read from a wrong offset cannot match by chance.
        const uint32_t key = 0x01020304;
        ASSERT_EQ(KV_ListAddTo(g, &key, c.data), 0);
        // Starts as a made-up pointer to show that the call writes null for a cell without a
        // predecessor.
        HListCell cell = nullptr, pred = reinterpret_cast<HListCell>(1);
        ASSERT_EQ(KV_ListFind(g, &key, nullptr, &pred, &cell), 0);
        EXPECT_EQ(pred, nullptr);
        void* idp = nullptr;
        ASSERT_EQ(KV_ListGetIdPtr(g, cell, &idp), 0);
        EXPECT_EQ(static_cast<char*>(idp) - static_cast<char*>(cell), c.offset);
        EXPECT_EQ(std::memcmp(idp, &key, 4), 0);
        uint32_t got = 0;
        ASSERT_EQ(KV_ListGetData(g, &got, nullptr, cell), 0);
        EXPECT_EQ(got, key);
    }
}

// A data size near 4 GiB must not round up to a small cell that the copy
// of the data then overruns: such a cell cannot be had.
TEST(ListCells, SizesNearFourGibibytesAreRefused) {
    // For these three sizes rounding up to a multiple of four passes the 32-bit range: UINT32_MAX
    // - 2 plus 3 wraps to 0. UINT32_MAX - 3 is a multiple of four already and would not wrap.
    for (uint32_t dataSize : {UINT32_MAX, UINT32_MAX - 1, UINT32_MAX - 2}) {
        SCOPED_TRACE(dataSize);
        ListGuard g;
        // Creation accepts the size, since no cell is allocated yet. The refusal comes with the
        // first insertion, which must leave the count at 0.
        make(g, 4, dataSize, 0);
        const uint32_t key = 7;
        EXPECT_EQ(KV_ListAddLast(g, &key, nullptr), KV_LIST_ERR_CELL_MEMORY);
        uint32_t count = 1;
        EXPECT_EQ(KV_ListGetElemNum(g, &count), 0);
        EXPECT_EQ(count, 0u);
    }
}

// ---------------------------------------------------------------- lookup

TEST(ListLookup, FindGetAndMoveToFront) {
    ListGuard g;
    make(g, 4, 4, KV_LIST_MOVE_TO_FRONT);
    for (uint32_t i = 1; i <= 4; ++i) {
        uint32_t d = i * 10;
        ASSERT_EQ(KV_ListAddLast(g, &i, &d), 0);
    }
    uint32_t two = 2, d20 = 20, d99 = 99, missing = 7, data = 0;
    HListCell cell = nullptr, pred = nullptr;
    EXPECT_EQ(KV_ListFind(g, &two, &d20, &pred, &cell), 0);
    EXPECT_EQ(pred, g.list->first);
    // Id 2 exists, but with data 20. When data is given, both must match, and a failed search sets
    // the cell to null so that no earlier result is taken for a hit.
    EXPECT_EQ(KV_ListFind(g, &two, &d99, &pred, &cell), KV_LIST_ERR_NOT_FOUND);
    EXPECT_EQ(cell, nullptr);
    // Both outputs may be null, which makes the call a plain test for existence.
    EXPECT_EQ(KV_ListFind(g, &missing, nullptr, nullptr, nullptr), KV_LIST_ERR_NOT_FOUND);

    // Reads without moving the cell, although the list has the move-to-front flag. KV_ListGet
    // further down is the call that reorders.
    EXPECT_EQ(KV_ListAlwaysGet(g, &two, &data), 0);
    EXPECT_EQ(data, 20u);
    EXPECT_EQ(idsOf(g), (std::vector<uint32_t>{1, 2, 3, 4}));

    // Cursor on 3; moving 4 (last) to the front makes 3 last and keeps the
    // cursor on 3 with its new predecessor.
    uint32_t id = 0;
    KV_ListGetFirst(g, &id, nullptr);
    KV_ListGetNext(g, &id, nullptr);
    KV_ListGetNext(g, &id, nullptr);
    ASSERT_EQ(id, 3u);
    uint32_t four = 4;
    EXPECT_EQ(KV_ListGet(g, &four, &data), 0);
    EXPECT_EQ(data, 40u);
    EXPECT_EQ(idsOf(g), (std::vector<uint32_t>{4, 1, 2, 3}));
    expectConsistent(g);
    // 3 has become the last cell, so the walk ends here. The cell with 4 was not visited by this
    // walk, because it moved from behind the cursor's cell to before it.
    EXPECT_EQ(KV_ListGetNext(g, &id, nullptr), KV_LIST_END);
    // An append goes wrong if last still names the moved cell, which is now the first one.
    uint32_t five = 5, d50 = 50;
    ASSERT_EQ(KV_ListAddLast(g, &five, &d50), 0);
    EXPECT_EQ(idsOf(g), (std::vector<uint32_t>{4, 1, 2, 3, 5}));

    // Cursor on the first cell: the moved cell becomes its predecessor.
    KV_ListGetFirst(g, &id, nullptr);
    // 2 leaves the middle of 4, 1, 2, 3, 5 while the cursor is on 4. The cursor had no predecessor
    // before, so previous must change from null to the moved cell.
    EXPECT_EQ(KV_ListGet(g, &two, &data), 0);
    EXPECT_EQ(idsOf(g), (std::vector<uint32_t>{2, 4, 1, 3, 5}));
    expectConsistent(g);
    EXPECT_EQ(KV_ListGetPrev(g, &id, nullptr), 0);
    EXPECT_EQ(id, 2u);
    EXPECT_EQ(KV_ListGet(g, &missing, &data), KV_LIST_ERR_NOT_FOUND);
}

TEST(ListLookup, CompareHelpers) {
    ListGuard g;
    make(g, 4, 4, 0);
    uint32_t a = 1, b = 2, da = 9, db = 3;
    int32_t status = -1;
    EXPECT_LT(KV_ListCmpId(g, &a, &b, &status), 0);
    EXPECT_EQ(status, 0);
    // The ids are equal, so the result is that of the data compare. With null data on one side, as
    // in the next check, the ids alone decide and the cells count as equal.
    EXPECT_EQ(KV_ListCmpCell(g, &a, &da, &a, &db, &status), KV_MemCmp(&da, &db, 4));
    EXPECT_EQ(KV_ListCmpCell(g, &a, nullptr, &a, &db, nullptr), 0);
    // A null list gives 0, which by itself reads as "equal", so a caller that may hold a null list
    // must look at the status.
    EXPECT_EQ(KV_ListCmpId(nullptr, &a, &b, &status), 0);
    EXPECT_EQ(status, KV_LIST_ERR_CMP_ID_ARG);
    KV_ListCmpCell(nullptr, &a, &da, &b, &db, &status);
    EXPECT_EQ(status, KV_LIST_ERR_CMP_CELL_ARG);

    // Two words for a four-byte id: the second one shows that clearing stops at the id size.
    uint32_t buf[2] = {5, 5};
    EXPECT_EQ(KV_ListZeroId(g, buf), 0);
    EXPECT_EQ(buf[0], 0u);
    EXPECT_EQ(buf[1], 5u);
}

// ---------------------------------------------------------------- change and deletion

TEST(ListChange, FixedInPlaceStringsByNewCell) {
    ListGuard f;
    make(f, 4, 4, 0);
    for (uint32_t i = 1; i <= 3; ++i) ASSERT_EQ(KV_ListAddLast(f, &i, &i), 0);
    // Taken before the change: equal addresses afterwards prove that fixed-size data is
    // overwritten in its own cell, so pointers to that cell stay valid.
    std::vector<Cell*> before = cellsOf(f);
    uint32_t two = 2, wrong = 5, nd = 222, out = 0;
    // The old data is part of the search. Cell 2 holds data 2, so asking for 5 finds nothing and
    // changes nothing.
    EXPECT_EQ(KV_ListChangeData(f, &two, &wrong, &nd), KV_LIST_ERR_NOT_FOUND);
    EXPECT_EQ(KV_ListChangeData(f, &two, &two, &nd), 0);
    EXPECT_EQ(cellsOf(f), before);
    EXPECT_EQ(KV_ListAlwaysGet(f, &two, &out), 0);
    EXPECT_EQ(out, 222u);

    ListGuard s;
    make(s, 8, 16, KV_LIST_STRING_ID | KV_LIST_STRING_DATA);
    ASSERT_EQ(KV_ListAddLast(s, "a", "x"), 0);
    ASSERT_EQ(KV_ListAddLast(s, "b", "y"), 0);
    char id[8], data[16];
    ASSERT_EQ(KV_ListGetNext(s, id, data), 0);
    ASSERT_EQ(KV_ListGetNext(s, id, data), 0);  // cursor on the last cell
    // The longer text does not fit the old cell, so a new one takes its place. The old cell was
    // both the last one and the cursor's, and both pointers must move to the new cell. Of the
    // text, 15 characters and a zero byte fit the data size of 16.
    EXPECT_EQ(KV_ListChangeData(s, "b", nullptr, "a much longer text"), 0);
    expectConsistent(s);
    EXPECT_EQ(s.list->current, s.list->last);
    EXPECT_EQ(KV_ListAlwaysGet(s, "b", data), 0);
    EXPECT_STREQ(data, "a much longer t");
    // The new cell must keep its predecessor in the cursor too, or this step back would not reach
    // "a".
    EXPECT_EQ(KV_ListGetPrev(s, id, data), 0);
    EXPECT_STREQ(id, "a");

    ListGuard sorted;
    make(sorted, 4, 4, KV_LIST_SORTED);
    // New data could break the order of a sorted list, so the change is refused outright. The list
    // is empty, and the code still is not KV_LIST_ERR_NOT_FOUND, so the refusal comes before the
    // search.
    EXPECT_EQ(KV_ListChangeData(sorted, &two, nullptr, &nd), KV_LIST_ERR_CHANGE_SORTED);
}

TEST(ListDelete, FromEveryMatchAndAll) {
    ListGuard g;
    make(g, 4, 4, 0);
    // The 7 stands at the start, in the middle and at the end, so the deletions have to repair
    // first, an inner link and last.
    const uint32_t ids[] = {7, 1, 7, 2, 7};
    const uint32_t data[] = {1, 2, 3, 4, 5};
    for (int i = 0; i < 5; ++i) ASSERT_EQ(KV_ListAddLast(g, &ids[i], &data[i]), 0);
    uint32_t seven = 7, three = 3;
    EXPECT_EQ(KV_ListDeleteFrom(g, &seven, &three), 0);  // only the equal cell
    EXPECT_EQ(idsOf(g), (std::vector<uint32_t>{7, 1, 2, 7}));
    EXPECT_EQ(KV_ListDeleteFrom(g, &seven, nullptr), 0);  // first and last cell
    EXPECT_EQ(idsOf(g), (std::vector<uint32_t>{1, 2}));
    expectConsistent(g);
    EXPECT_EQ(KV_ListDeleteFrom(g, &seven, nullptr), KV_LIST_ERR_NOT_FOUND);
    uint32_t nine = 9;
    // With a stale last pointer this append would write its link into a deleted cell.
    ASSERT_EQ(KV_ListAddLast(g, &nine, &nine), 0);  // last was repaired
    EXPECT_EQ(idsOf(g), (std::vector<uint32_t>{1, 2, 9}));

    EXPECT_EQ(KV_ListDeleteAll(g), 0);
    expectConsistent(g);
    EXPECT_EQ(g.list->current, nullptr);
    EXPECT_EQ(g.list->previous, nullptr);
    // Emptying a list does not destroy it. The next append must set first as well as last, since
    // no cell is left to link from.
    ASSERT_EQ(KV_ListAddLast(g, &nine, &nine), 0);
    EXPECT_EQ(idsOf(g), (std::vector<uint32_t>{9}));
    // Removing the single cell must null both ends, which expectConsistent checks against the
    // empty chain.
    EXPECT_EQ(KV_ListDeleteFrom(g, &nine, nullptr), 0);
    expectConsistent(g);
}

// ---------------------------------------------------------------- null lists

TEST(ListArguments, NullListCodes) {
    uint32_t id = 1, out = 0;
    HListCell cell = nullptr;
    HList none = nullptr;
    struct Case {
        // The calls are stored and run later in the loop. They capture the locals by reference,
        // which works because those live until the test ends.
        const char* id;
        std::function<int32_t()> call;
        int32_t code;
    };
    // Most calls have a code of their own, which tells a caller where the null list was met.
    // KV_ListAddTo reports the prepend code, and the two update calls share one.
    const Case cases[] = {
        {"find", [&] { return KV_ListFind(none, &id, nullptr, nullptr, &cell); },
         KV_LIST_ERR_FIND_ARG},
        {"getvalue", [&] { return KV_ListGetValue(none, &out, 1); }, KV_LIST_ERR_VALUE_ARG},
        {"elemnum", [&] { return KV_ListGetElemNum(none, &out); }, KV_LIST_ERR_VALUE_ARG},
        {"next", [&] { return KV_ListGetNext(none, &out, nullptr); }, KV_LIST_ERR_NEXT_ARG},
        {"first", [&] { return KV_ListGetFirst(none, &out, nullptr); }, KV_LIST_ERR_FIRST_ARG},
        {"alwaysget", [&] { return KV_ListAlwaysGet(none, &id, nullptr); },
         KV_LIST_ERR_ALWAYS_GET_ARG},
        {"prev", [&] { return KV_ListGetPrev(none, &out, nullptr); }, KV_LIST_ERR_PREV_ARG},
        {"last", [&] { return KV_ListGetLast(none, &out, nullptr); }, KV_LIST_ERR_LAST_ARG},
        {"get", [&] { return KV_ListGet(none, &id, nullptr); }, KV_LIST_ERR_GET_ARG},
        {"addto", [&] { return KV_ListAddTo(none, &id, nullptr); }, KV_LIST_ERR_PREPEND_ARG},
        {"addbefore", [&] { return KV_ListAddBefore(none, &id, nullptr, &id, nullptr); },
         KV_LIST_ERR_BEFORE_ARG},
        {"addafter", [&] { return KV_ListAddAfter(none, &id, nullptr, &id, nullptr); },
         KV_LIST_ERR_AFTER_ARG},
        {"addlast", [&] { return KV_ListAddLast(none, &id, nullptr); }, KV_LIST_ERR_APPEND_ARG},
        {"changedata", [&] { return KV_ListChangeData(none, &id, nullptr, &id); },
         KV_LIST_ERR_CHANGE_ARG},
        {"update", [&] { return KV_ListUpdateCurrent(none, &id, nullptr); },
         KV_LIST_ERR_UPDATE_ARG},
        {"forceupdate", [&] { return KV_ListForceUpdateCurrent(none, &id, nullptr); },
         KV_LIST_ERR_UPDATE_ARG},
        {"deleteall", [&] { return KV_ListDeleteAll(none); }, KV_LIST_ERR_DELETE_ALL_ARG},
        {"deletefrom", [&] { return KV_ListDeleteFrom(none, &id, nullptr); },
         KV_LIST_ERR_DELETE_FROM_ARG},
        {"deletecurrent", [&] { return KV_ListDeleteCurrent(none); },
         KV_LIST_ERR_DELETE_CURRENT_ARG},
        {"setflag", [&] { return KV_ListSetFlag(none, KV_LIST_SORTED, 1); },
         KV_LIST_ERR_SET_FLAG_ARG},
        {"changecmp", [&] { return KV_ListChangeCmpFct(none, nullptr, nullptr); },
         KV_LIST_ERR_CHANGE_CMP_ARG},
        {"selection",
         [&] {
             HList o;
             return KV_ListGetSelection(&o, none, KV_ListAlwaysTrueFct, nullptr);
         },
         KV_LIST_ERR_SELECTION_ARG},
        {"merge", [&] { return KV_ListMerge(none, none); }, KV_LIST_ERR_MERGE_ARG},
        {"quicksort", [&] { return KV_ListQuickSort(none, nullptr, nullptr); },
         KV_LIST_ERR_SORT_ARG},
        {"qs-step",
         [&] {
             // The range is zeroed and holds no cells, so the null list is the argument under
             // test, and the call must refuse it before following any cell pointer.
             SortRange r{}, lo, up;
             return QuickSort(&r, &lo, &up, none, &out, &out);
         },
         KV_LIST_ERR_QUICKSORT_ARG},
        {"bubble",
         [&] {
             SortRange r{};
             return BubbleSort(&r, none, &out, &out);
         },
         KV_LIST_ERR_BUBBLESORT_ARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.call(), c.code);
    }

    // A null id where one is needed gets the same codes on a real list.
    ListGuard g;
    make(g, 4, 0, 0);
    EXPECT_EQ(KV_ListAddTo(g, nullptr, nullptr), KV_LIST_ERR_PREPEND_ARG);
    EXPECT_EQ(KV_ListDeleteFrom(g, nullptr, nullptr), KV_LIST_ERR_DELETE_FROM_ARG);
    EXPECT_EQ(KV_ListFind(g, nullptr, nullptr, nullptr, nullptr), KV_LIST_ERR_FIND_ARG);
    // The refused insertion left no half-built cell in the chain and did not raise the count.
    EXPECT_EQ(g.list->count, 0u);
}

}  // namespace
