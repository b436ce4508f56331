// List values: "{a, b, ...}" read item by item, and the readers that turn
// a list value into an HList of strings, numbers or flags. The list
// readers take the whole collected value text (not a fixed-size copy), so
// a long list spread over many lines keeps its closing brace.
#include "kvlib/kv_profile.h"
#include "kvlib/profile_internal.h"

#include <cstring>

using namespace kvprofile;

namespace {

// The line feed is included so that an item followed by a line break before its comma does not
// keep the break.
constexpr std::string_view kItemTrailing = " \t\n";
static_assert(KV_PROFILE_ITEM_MAX + 1 <= KV_PROFILE_ITEM_SIZE,
              "an item and its NUL fit the buffer");

// Item characters beyond the buffer are passed over.
struct ItemOut {
    // May be null: the item is then parsed and checked in full but not stored.
    char* dst;
    // Counts the dropped characters too, so it can exceed KV_PROFILE_ITEM_MAX and finish() has to
    // clamp it.
    size_t len = 0;
    void push(char c) {
        if (dst != nullptr && len < KV_PROFILE_ITEM_MAX) dst[len] = c;
        ++len;
    }
    void finish() {
        if (dst != nullptr)
            dst[len < size_t{KV_PROFILE_ITEM_MAX} ? len : size_t{KV_PROFILE_ITEM_MAX}] = '\0';
    }
};

const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// A quoted item at p (its opening quote); on success *next is past the
// "," or "}" that must follow.
int32_t QuotedItem(const char* p, ItemOut& out, const char** next) {
    // Commas and braces between the quotes are ordinary characters here, unlike in PlainItem.
    for (++p; *p != '"'; ++p) {
        if (*p == '\0') return KV_PROFILE_ERR_LIST_SYNTAX;
        char c = *p;
        if (c == '\\') {
            // Stepping over the escaped character keeps \" from ending the item. The NUL test must
            // come before the loop's own ++p, which would otherwise walk past the end of the text.
            if (*++p == '\0') return KV_PROFILE_ERR_LIST_SYNTAX;
            c = *p == 'n' ? '\n' : *p == 't' ? '\t' : *p;
        }
        out.push(c);
    }
    p = SkipBlanks(p + 1);
    // A closing quote followed by other text, as in "a"b, is an error. *next is written only after
    // this test.
    if (*p != ',' && *p != '}') return KV_PROFILE_ERR_LIST_SYNTAX;
    *next = p + 1;
    return 0;
}

int32_t PlainItem(const char* p, ItemOut& out, const char** next) {
    // strcspn stops at the NUL when there is no delimiter, which the next line reports as an
    // unclosed list. From "a b , c}" the item is "a b" and *next stands after the comma.
    size_t n = std::strcspn(p, ",}");
    if (p[n] == '\0') return KV_PROFILE_ERR_LIST_SYNTAX;
    for (char c : TrimTrailing(std::string_view(p, n), kItemTrailing)) out.push(c);
    *next = p + n + 1;
    return 0;
}

}  // namespace

// The caller passes FIRST once, then NEXT with the same cursor. "," and "}" are both consumed with
// their item, so the end shows up one call later: "{a, b}" gives a, then b, and the third call
// finds the NUL and sets *end to 1 without touching item.
extern "C" int32_t KV_EnumProfileStr(char* item, const char** cursor, int32_t mode, int32_t* end) {
    if (mode != KV_PROFILE_ENUM_FIRST && mode != KV_PROFILE_ENUM_NEXT)
        return KV_PROFILE_ERR_ENUM_MODE;
    if (cursor == nullptr || *cursor == nullptr) return KV_PROFILE_ERR_LIST_SYNTAX;
    const char* p = SkipBlanks(*cursor);
    if (mode == KV_PROFILE_ENUM_FIRST) {
        if (*p != '{') return KV_PROFILE_ERR_LIST_SYNTAX;
        p = SkipBlanks(p + 1);
    }
    if (*p == '\0') {
        *cursor = p;
        if (end != nullptr) *end = 1;
        return 0;
    }
    ItemOut out{item};
    const char* next = p;
    int32_t rc = *p == '"' ? QuotedItem(p, out, &next) : PlainItem(p, out, &next);
    // Runs before the error test, so a non-null item is terminated even when parsing failed. The
    // cursor and *end are left alone in that case.
    out.finish();
    if (rc != 0) return rc;
    *cursor = next;
    if (end != nullptr) *end = 0;
    return 0;
}

namespace {

enum class ItemKind { String, U32, U16, S16, S32, Bool };

// What KV_ListCreate needs for one item kind. idSize must agree with the number of bytes
// ConvertItem writes for the same kind.
struct ListShape {
    uint32_t idSize;
    uint32_t extraFlags;
    KV_ListCmpFct idCmp;
};

ListShape ShapeOf(ItemKind kind) {
    switch (kind) {
    case ItemKind::String: return {KV_PROFILE_ITEM_SIZE, KV_LIST_STRING_ID, nullptr};
    case ItemKind::U16: return {sizeof(uint16_t), 0, nullptr};
    case ItemKind::S16: return {sizeof(int16_t), 0, KV_MemS16Cmp};
    case ItemKind::S32: return {sizeof(int32_t), 0, KV_MemS32Cmp};
    // Flags are stored as uint32_t, so they share the shape of U32.
    case ItemKind::U32:
    case ItemKind::Bool: break;
    }
    return {sizeof(uint32_t), 0, nullptr};
}

// The item's id bytes in id (room for KV_PROFILE_ITEM_SIZE bytes).
int32_t ConvertItem(ItemKind kind, const char* text, void* id) {
    switch (kind) {
    // Copies the whole buffer, not just up to the NUL, so text must point to KV_PROFILE_ITEM_SIZE
    // readable bytes. FillList's item buffer meets this.
    case ItemKind::String: std::memcpy(id, text, KV_PROFILE_ITEM_SIZE); return 0;
    case ItemKind::U16: return ParseUnsigned16(text, static_cast<uint16_t*>(id));
    case ItemKind::S16: return ParseSigned16(text, static_cast<int16_t*>(id));
    case ItemKind::S32: return ParseSigned32(text, static_cast<int32_t*>(id));
    case ItemKind::U32: return ParseUnsigned32(text, static_cast<uint32_t*>(id));
    case ItemKind::Bool: {
        // ParseBool writes an int32_t while the list id is a uint32_t, hence the conversion and
        // copy. After a failed parse id holds 0 and rc tells the caller to drop it.
        int32_t flag = 0;
        int32_t rc = ParseBool(text, &flag);
        uint32_t value = uint32_t(flag);
        std::memcpy(id, &value, sizeof value);
        return rc;
    }
    }
    return KV_PROFILE_ERR_NOT_NUMBER;
}

int32_t FillList(HList list, const char* text, ItemKind kind, bool sorted) {
    char item[KV_PROFILE_ITEM_SIZE];
    // ConvertItem writes through uint16_t and uint32_t pointers into this buffer, so it needs
    // their alignment.
    alignas(uint32_t) char id[KV_PROFILE_ITEM_SIZE];
    const char* cursor = text;
    int32_t mode = KV_PROFILE_ENUM_FIRST;
    for (;;) {
        int32_t end = 0;
        // Clears what a longer earlier item left behind, since a string id is copied with all its
        // bytes.
        std::memset(item, 0, sizeof item);
        int32_t rc = KV_EnumProfileStr(item, &cursor, mode, &end);
        if (rc != 0 || end != 0) return rc;
        mode = KV_PROFILE_ENUM_NEXT;
        std::memset(id, 0, sizeof id);
        rc = ConvertItem(kind, item, id);
        if (rc == 0)
            rc = sorted ? KV_ListAddTo(list, id, nullptr) : KV_ListAddLast(list, id, nullptr);
        // The first bad item ends the fill with earlier items already in the list; ReadList then
        // destroys it.
        if (rc != 0) return rc;
    }
}

int32_t ReadList(const char* path, const char* section, const char* key, HList* out, uint32_t flags,
                 ItemKind kind) {
    // Cleared before any check, so every error return leaves the caller with a null list.
    if (out != nullptr) *out = nullptr;
    if (path == nullptr) return KV_PROFILE_ERR_NO_PATH;
    if (section == nullptr) return KV_PROFILE_ERR_NO_SECTION_ARG;
    if (key == nullptr) return KV_PROFILE_ERR_NO_KEY;
    Buf text;
    int32_t rc = LookupValue(path, section, key, text);
    if (rc != 0) return rc;
    ListShape shape = ShapeOf(kind);
    HList list = nullptr;
    rc = KV_ListCreate(&list, shape.idSize, 0, flags | shape.extraFlags, shape.idCmp, nullptr);
    if (rc != 0) return rc;
    rc = FillList(list, text.c_str(), kind, (flags & KV_LIST_SORTED) != 0);
    // With a null out the value is still read and every item converted, so the call works as a
    // check of the entry. Otherwise ownership of the list passes to the caller.
    if (rc != 0 || out == nullptr)
        KV_ListDestroy(&list);
    else
        *out = list;
    return rc;
}

}  // namespace

extern "C" int32_t KV_GetProfileStrList(const char* path, const char* section, const char* key,
                                        HList* list, uint32_t flags) {
    return ReadList(path, section, key, list, flags, ItemKind::String);
}

extern "C" int32_t KV_GetProfileU32List(const char* path, const char* section, const char* key,
                                        HList* list, uint32_t flags) {
    return ReadList(path, section, key, list, flags, ItemKind::U32);
}

extern "C" int32_t KV_GetProfileU16List(const char* path, const char* section, const char* key,
                                        HList* list, uint32_t flags) {
    return ReadList(path, section, key, list, flags, ItemKind::U16);
}

extern "C" int32_t KV_GetProfileS16List(const char* path, const char* section, const char* key,
                                        HList* list, uint32_t flags) {
    return ReadList(path, section, key, list, flags, ItemKind::S16);
}

extern "C" int32_t KV_GetProfileS32List(const char* path, const char* section, const char* key,
                                        HList* list, uint32_t flags) {
    return ReadList(path, section, key, list, flags, ItemKind::S32);
}

// The ids are uint32_t values of 1 or 0. One word that ParseBool does not accept fails the whole
// list.
extern "C" int32_t KV_GetProfileBoolList(const char* path, const char* section, const char* key,
                                         HList* list, uint32_t flags) {
    return ReadList(path, section, key, list, flags, ItemKind::Bool);
}
