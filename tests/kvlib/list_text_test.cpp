// Lists from their text form: fields, separators, number rules, format
// errors and what stays in the list after one.
#include "kvlib/kv_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t S = KV_LIST_KIND_STRING;
constexpr int32_t N = KV_LIST_KIND_NUMBER;

// Cells in list order, each as "id" or "id=data"; numbers in decimal.
std::vector<std::string> render(HList list, int32_t idKind, int32_t dataKind) {
    // Both buffers hold one zeroed byte more than the cell size, so data.data() stays a real
    // buffer even when the list has no data part (size 0).
    std::vector<std::string> out;
    uint32_t idSize = 0, dataSize = 0;
    KV_ListGetIdSize(list, &idSize);
    KV_ListGetDataSize(list, &dataSize);
    std::vector<char> id(idSize + 1), data(dataSize + 1);
    auto field = [](int32_t kind, const char* p, uint32_t size) {
        // A number cell is copied out as exactly 4 bytes, so kind N needs a cell size of 4. Any
        // other kind, such as the 0 used for "no data", falls through to the text branch.
        if (kind == N) {
            int32_t v;
            std::memcpy(&v, p, 4);
            return std::to_string(v);
        }
        // The length is bounded by the cell size, so an id that fills its cell without a
        // terminator still ends there.
        return std::string(p, strnlen(p, size));
    };
    for (int32_t rc = KV_ListGetFirst(list, id.data(), data.data()); rc == 0;
         rc = KV_ListGetNext(list, id.data(), data.data())) {
        std::string s = field(idKind, id.data(), idSize);
        if (dataSize) s += "=" + field(dataKind, data.data(), dataSize);
        out.push_back(s);
    }
    return out;
}

TEST(ListText, FieldsNumbersAndFormatErrors) {
    struct Case {
        const char* id;
        const char* text;
        int32_t idKind;
        uint32_t idSize;
        int32_t dataKind;
        uint32_t dataSize;
        uint32_t flags;
        int32_t code;
        std::vector<std::string> cells;  // in list order (AddTo prepends)
    };
    // Cells are expected last-added first unless KV_LIST_SORTED is set. 4294967297 is 2^32 + 1, so
    // 32 bits keep 1, and 0xFFFFFFFF reads back as -1 through int32_t. An empty number field
    // counts as 0. With KV_LIST_STRING_ID a 4-byte id keeps three characters and a terminator, so
    // "abcdefgh" becomes "abc". In "a=1=2" the pair is already stored when the second '=' is
    // refused, hence an error code together with one cell.
    const Case cases[] = {
        {"pairs", "a=1;b=2", S, 8, S, 8, 0, 0, {"b=2", "a=1"}},
        {"string-ids", "x;yy;zzz", S, 8, 0, 0, 0, 0, {"zzz", "yy", "x"}},
        {"sorted", "m=3;c=1;x=2", S, 8, N, 4, KV_LIST_SORTED, 0, {"c=1", "m=3", "x=2"}},
        {"numbers", "0x1F=12;0XaB=0;7=", N, 4, N, 4, 0, 0, {"7=0", "171=0", "31=12"}},
        {"empty-number", ";5", N, 4, 0, 0, 0, 0, {"5", "0"}},
        {"wraps", "4294967297;0xFFFFFFFF", N, 4, 0, 0, 0, 0, {"-1", "1"}},
        {"trailing-separator", "a=1;", S, 4, S, 4, 0, 0, {"a=1"}},
        {"empty-text", "", S, 4, S, 4, 0, 0, {}},
        {"long-id-cut", "abcdefgh=1", S, 4, N, 4, KV_LIST_STRING_ID, 0, {"abc=1"}},
        {"short-fixed-id", "ab=1", S, 8, N, 4, 0, 0, {"ab=1"}},
        {"data-ends-at-pair-sep", "a=1=2", S, 4, S, 4, 0, KV_LIST_ERR_TEXT_FORMAT, {"a=1"}},
        {"no-pair-separator", "a=1;b", S, 4, S, 4, 0, KV_LIST_ERR_TEXT_FORMAT, {"a=1"}},
        {"item-before-pair", "a;b=1", S, 4, S, 4, 0, KV_LIST_ERR_TEXT_FORMAT, {}},
        {"pair-sep-without-data", "a;b=c;d", S, 4, 0, 0, 0, KV_LIST_ERR_TEXT_FORMAT, {"a"}},
        {"bad-decimal", "1;12a;3", N, 4, 0, 0, 0, KV_LIST_ERR_TEXT_FORMAT, {"1"}},
        {"sign-refused", "-1", N, 4, 0, 0, 0, KV_LIST_ERR_TEXT_FORMAT, {}},
        {"bad-hex", "0x1G", N, 4, 0, 0, 0, KV_LIST_ERR_TEXT_FORMAT, {}},
        {"bad-number-data", "a=1;b=x", S, 4, N, 4, 0, KV_LIST_ERR_TEXT_FORMAT, {"a=1"}},
        {"unique-duplicate",
         "a;b;a;c",
         S,
         4,
         0,
         0,
         KV_LIST_UNIQUE,
         KV_LIST_ERR_DUPLICATE,
         {"b", "a"}},
        {"unknown-kind-adds-nothing", "a;b", 3, 4, 0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The parser writes into its text, so each case works on a mutable copy and not on the
        // literal.
        std::string text = c.text;
        HList list = nullptr;
        EXPECT_EQ(KV_ListCreateFromStr(&list, c.idKind, c.idSize, c.dataKind, c.dataSize, c.flags,
                                       &text[0], ';', '='),
                  c.code);
        // A format or duplicate error still hands back a list with the cells added before it, so
        // the caller has to destroy it in that case too.
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(render(list, c.idKind, c.dataKind), c.cells);
        KV_ListDestroy(&list);
    }
}

TEST(ListText, CutsTheTextInPlace) {
    char text[] = "a=1;b=2";
    HList list = nullptr;
    ASSERT_EQ(KV_ListCreateFromStr(&list, S, 4, S, 4, 0, text, ';', '='), 0);
    // Both kinds of separator become NUL. The explicit length 8 is needed because a plain literal
    // would end at the first NUL; in \0001 the octal escape takes three digits and leaves the
    // character '1'.
    EXPECT_EQ(std::string(text, sizeof text), std::string("a\0001\0b\0002\0", 8));
    KV_ListDestroy(&list);

    // A zero id size or a null text fails before there is anything to keep, so the handle is null
    // here, unlike after an error inside the text.
    EXPECT_EQ(KV_ListCreateFromStr(&list, S, 0, S, 4, 0, text, ';', '='),
              KV_LIST_ERR_CREATE_ID_SIZE);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(KV_ListCreateFromStr(&list, S, 4, S, 4, 0, nullptr, ';', '='),
              KV_LIST_ERR_TEXT_FORMAT);
    EXPECT_EQ(list, nullptr);
}

}  // namespace
