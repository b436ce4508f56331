// List values: item-by-item enumeration of list texts, and the list
// readers that turn a list value of the fixture into typed lists.
#include "kvlib/kv_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kValues = std::string(VCAL_TEST_DATA_DIR) + "/profile/values.ini";

// Every item of text, or the failing code in *rc.
std::vector<std::string> Items(const char* text, int32_t* rc) {
    // KV_EnumProfileStr moves the cursor itself, so the loop only switches from the first mode to
    // the next one. The call that reports end == 1 delivers no item, and on a failure the items
    // read so far are still returned.
    std::vector<std::string> out;
    const char* cursor = text;
    char item[KV_PROFILE_ITEM_SIZE];
    for (int32_t mode = KV_PROFILE_ENUM_FIRST;; mode = KV_PROFILE_ENUM_NEXT) {
        // Reset on each round, so an end mark is believed only if this call set it.
        int32_t end = -1;
        *rc = KV_EnumProfileStr(item, &cursor, mode, &end);
        if (*rc != 0 || end == 1) return out;
        // The text is copied out because the next call reuses the item buffer.
        out.emplace_back(item);
    }
}

TEST(ProfileEnum, ItemsOfListTexts) {
    using V = std::vector<std::string>;
    // The cut is exercised only while KV_PROFILE_ITEM_MAX is below 200. longList must outlive the
    // table, which keeps just its c_str() pointer.
    const std::string longItem(200, 'z');
    const std::string longList = "{" + longItem + ", b}";
    struct Case {
        const char* id;
        const char* text;
        int32_t rc;
        V items;
    };
    // An empty pair of braces gives one empty item, not zero items, and a trailing comma adds an
    // empty one. Quoted items may hold commas and have their escapes decoded. A closing brace ends
    // the list only if no text follows: "{1} 2}" continues with 2, while "{1} 2" delivers 1 and
    // then fails because 2 is never closed.
    const Case cases[] = {
        {"plain", "{1, 2, 3}", 0, {"1", "2", "3"}},
        {"leading-blanks", "  \t{ a ,\tb }", 0, {"a", "b"}},
        {"quoted", "{\"x, y\" , \"q\\\"t\\n\"}", 0, {"x, y", "q\"t\n"}},
        {"empty-list", "{}", 0, {""}},
        {"trailing-comma", "{a,}", 0, {"a", ""}},
        {"long-item-cut", longList.c_str(), 0, {longItem.substr(0, KV_PROFILE_ITEM_MAX), "b"}},
        {"no-brace", "1, 2}", KV_PROFILE_ERR_LIST_SYNTAX, {}},
        {"no-close", "{1, 2", KV_PROFILE_ERR_LIST_SYNTAX, {"1"}},
        {"text-after-quote", "{\"a\" b}", KV_PROFILE_ERR_LIST_SYNTAX, {}},
        {"unclosed-quote", "{\"a}", KV_PROFILE_ERR_LIST_SYNTAX, {}},
        {"text-after-close", "{1} 2", KV_PROFILE_ERR_LIST_SYNTAX, {"1"}},
        {"item-after-close", "{1} 2}", 0, {"1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        int32_t rc = -1;
        // Items has to run before the next check, since it is what fills rc.
        EXPECT_EQ(Items(c.text, &rc), c.items);
        EXPECT_EQ(rc, c.rc);
    }
}

TEST(ProfileEnum, ModesAndArguments) {
    const char* cursor = "{a}";
    char item[KV_PROFILE_ITEM_SIZE];
    int32_t end = 0;
    // A refused mode must leave the cursor at the opening brace, because the later call with
    // KV_PROFILE_ENUM_FIRST starts from the same cursor and succeeds.
    EXPECT_EQ(KV_EnumProfileStr(item, &cursor, 3, &end), KV_PROFILE_ERR_ENUM_MODE);
    EXPECT_EQ(KV_EnumProfileStr(item, nullptr, KV_PROFILE_ENUM_FIRST, &end),
              KV_PROFILE_ERR_LIST_SYNTAX);
    // Without an item buffer the cursor still moves on.
    EXPECT_EQ(KV_EnumProfileStr(nullptr, &cursor, KV_PROFILE_ENUM_FIRST, &end), 0);
    EXPECT_EQ(end, 0);
    // Running out of items is a success with end set to 1, not an error code.
    EXPECT_EQ(KV_EnumProfileStr(item, &cursor, KV_PROFILE_ENUM_NEXT, &end), 0);
    EXPECT_EQ(end, 1);
}

// T must be as wide as the ids in the list, since each call writes an id straight into v. The null
// data pointer asks for ids only.
template <typename T>
std::vector<T> Values(HList list) {
    std::vector<T> out;
    T v{};
    for (int32_t rc = KV_ListGetFirst(list, &v, nullptr); rc == 0;
         rc = KV_ListGetNext(list, &v, nullptr))
        out.push_back(v);
    return out;
}

TEST(ProfileLists, TypedReaders) {
    const char* path = kValues.c_str();
    HList list = nullptr;

    ASSERT_EQ(KV_GetProfileU16List(path, "lists", "u16", &list, 0), 0);
    EXPECT_EQ(Values<uint16_t>(list), (std::vector<uint16_t>{1, 2, 3}));
    KV_ListDestroy(&list);

    ASSERT_EQ(KV_GetProfileU32List(path, "lists", "gap", &list, 0), 0);
    EXPECT_EQ(Values<uint32_t>(list), (std::vector<uint32_t>{1, 2}));
    KV_ListDestroy(&list);

    // -2 comes first, so the sort is signed; as an unsigned 16-bit value it would be 65534 and
    // come last. The same key is read again below without KV_LIST_SORTED and gives 3, -2, 1.
    ASSERT_EQ(KV_GetProfileS16List(path, "lists", "s16", &list, KV_LIST_SORTED), 0);
    EXPECT_EQ(Values<int16_t>(list), (std::vector<int16_t>{-2, 1, 3}));
    KV_ListDestroy(&list);

    ASSERT_EQ(KV_GetProfileS32List(path, "lists", "s16", &list, 0), 0);
    EXPECT_EQ(Values<int32_t>(list), (std::vector<int32_t>{3, -2, 1}));
    KV_ListDestroy(&list);

    // Booleans are stored as 32-bit ids holding 1 or 0, so they are read back as uint32_t.
    ASSERT_EQ(KV_GetProfileBoolList(path, "lists", "bools", &list, 0), 0);
    EXPECT_EQ(Values<uint32_t>(list), (std::vector<uint32_t>{1, 0}));
    KV_ListDestroy(&list);

    ASSERT_EQ(KV_GetProfileStrList(path, "lists", "strs", &list, 0), 0);
    std::vector<std::string> texts;
    // String ids need a buffer of the full item size, so this loop stands in for Values, which
    // handles plain numeric types.
    char id[KV_PROFILE_ITEM_SIZE] = {};
    for (int32_t rc = KV_ListGetFirst(list, id, nullptr); rc == 0;
         rc = KV_ListGetNext(list, id, nullptr))
        texts.emplace_back(id);
    EXPECT_EQ(texts, (std::vector<std::string>{"a,b", "plain", "c\"d", ""}));
    uint32_t flags = 0;
    KV_ListGetFlags(list, &flags);
    // The flags passed in were 0, so the string reader adds KV_LIST_STRING_ID on its own.
    EXPECT_NE(flags & KV_LIST_STRING_ID, 0u);
    KV_ListDestroy(&list);
}

TEST(ProfileLists, FailuresLeaveNoList) {
    struct Case {
        const char* id;
        const char* section;
        const char* key;
        int32_t rc;
    };
    const Case cases[] = {
        {"bad-item", "lists", "badnum", KV_PROFILE_ERR_NOT_NUMBER},
        {"not-a-list", "lists", "notlist", KV_PROFILE_ERR_LIST_SYNTAX},
        {"empty-list-of-numbers", "lists", "emptylist", KV_PROFILE_ERR_NOT_NUMBER},
        {"unclosed", "unclosed", "open", KV_PROFILE_ERR_LIST_SYNTAX},
        {"missing-key", "lists", "nothere", KV_PROFILE_ERR_NO_KEY},
        {"missing-section", "nosuch", "u16", KV_PROFILE_ERR_NO_SECTION},
        {"null-section", nullptr, "u16", KV_PROFILE_ERR_NO_SECTION_ARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The handle starts as a non-null dummy, so finding nullptr afterwards proves that the
        // failing reader cleared it. It never refers to a real list and must not be destroyed.
        HList list = reinterpret_cast<HList>(0x1);
        EXPECT_EQ(KV_GetProfileU32List(kValues.c_str(), c.section, c.key, &list, 0), c.rc);
        EXPECT_EQ(list, nullptr);
    }
    HList list = nullptr;
    // The key "s16" holds -2, which an unsigned reader refuses. "u16" holds 1, 2, 3, and values
    // other than 0 and 1 are no booleans.
    EXPECT_EQ(KV_GetProfileU16List(kValues.c_str(), "lists", "s16", &list, 0),
              KV_PROFILE_ERR_NEGATIVE);
    EXPECT_EQ(KV_GetProfileBoolList(kValues.c_str(), "lists", "u16", &list, 0),
              KV_PROFILE_ERR_NOT_BOOL);
    // A null list pointer is accepted: the call returns 0 and leaves nothing to destroy.
    EXPECT_EQ(KV_GetProfileU32List(kValues.c_str(), "lists", "u16", nullptr, 0), 0);
}

TEST(ProfileLists, GivenFlagsReachTheList) {
    HList list = nullptr;
    ASSERT_EQ(KV_GetProfileStrList(kValues.c_str(), "lists", "dups", &list, 0), 0);
    uint32_t count = 0;
    KV_ListGetElemNum(list, &count);
    EXPECT_EQ(count, 3u);
    // The first list must go before the handle is reused, or it would leak.
    KV_ListDestroy(&list);
    // With KV_LIST_UNIQUE the repeated item fails the whole read and no list comes back, whereas
    // KV_ListCreateFromStr keeps the cells added before the duplicate.
    EXPECT_EQ(KV_GetProfileStrList(kValues.c_str(), "lists", "dups", &list, KV_LIST_UNIQUE),
              KV_LIST_ERR_DUPLICATE);
    EXPECT_EQ(list, nullptr);
}

}  // namespace
