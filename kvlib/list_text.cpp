/*
 * list_text.cpp - building a list from its text form, e.g. "a=1;b=2"
 * (items separated by one character, id and data by another).
 *
 * The text is cut in place: the separator that ends a field becomes its
 * NUL. Fields are handed to KV_ListAddTo through zero-filled buffers of the
 * list's id and data size, so a short string field or a 4-byte number on a
 * list with a larger fixed size never makes the copy read past the field.
 */
#include "kvlib/list_internal.h"

#include <cstring>

using namespace kvlist;

namespace {

constexpr uint32_t kDecimalBase = 10;
constexpr uint32_t kHexBase = 16;

struct Scratch {
    MemHandle handle = nullptr;
    unsigned char* bytes = nullptr;
    ~Scratch() { KV_ListFree(handle); }
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decimal or 0x-hexadecimal, no sign, wrapping modulo 2^32; empty is 0.
bool ParseNumber(const char* field, int32_t* value) {
    uint32_t base = kDecimalBase;
    if (field[0] == '0' && (field[1] == 'x' || field[1] == 'X')) {
        base = kHexBase;
        field += 2;
    }
    uint32_t n = 0;
    for (; *field != '\0'; ++field) {
        int digit = base == kHexBase ? HexDigit(*field)
                                     : ((*field >= '0' && *field <= '9') ? *field - '0' : -1);
        if (digit < 0) return false;
        n = n * base + uint32_t(digit);
    }
    std::memcpy(value, &n, sizeof n);
    return true;
}

// Converts one field into buffer (size bytes, zero filled first).
// false: the field is not a number of a number kind.
bool FieldValue(int32_t kind, const char* field, unsigned char* buffer, uint32_t size) {
    KV_MemSet(buffer, 0, size);
    if (kind == KV_LIST_KIND_STRING) {
        // Raw characters, as many as fit: a string list cuts them to its
        // size when the cell is made, a fixed one keeps all size bytes.
        KV_MemCopy(buffer, field, uint32_t(strnlen(field, size)));
        return true;
    }
    int32_t number = 0;
    if (!ParseNumber(field, &number)) return false;
    KV_MemCopy(buffer, &number, size < sizeof number ? size : uint32_t(sizeof number));
    return true;
}

bool KnownKind(int32_t kind) { return kind == KV_LIST_KIND_STRING || kind == KV_LIST_KIND_NUMBER; }

// Cuts the field that starts at *pos at the first of the stop characters
// (or the end of the text) and moves *pos past it. Returns the character
// that ended the field ('\0' at the end of the text).
char CutField(char** pos, char stopA, char stopB) {
    char* p = *pos;
    while (*p != '\0' && *p != stopA && *p != stopB) ++p;
    char ended = *p;
    if (ended != '\0') {
        *p = '\0';
        ++p;
    }
    *pos = p;
    return ended;
}

int32_t Fill(HList list, int32_t idKind, int32_t dataKind, char* text, char itemSep, char pairSep) {
    const KV_ListRecord* r = RecordOf(list);
    Scratch id, data;
    int32_t code =
        KV_ListAlloc(list, &id.handle, reinterpret_cast<void**>(&id.bytes), KV_LIST_ALLOC_ID);
    if (code == 0 && HasData(r))
        code = KV_ListAlloc(list, &data.handle, reinterpret_cast<void**>(&data.bytes),
                            KV_LIST_ALLOC_DATA);
    char* pos = text;
    while (code == 0 && *pos != '\0') {
        char* idField = pos;
        char* dataField = nullptr;
        if (!HasData(r)) {
            char ended = CutField(&pos, itemSep, pairSep);
            if (ended != '\0' && ended == pairSep && pairSep != itemSep)
                return KV_LIST_ERR_TEXT_FORMAT;
        } else {
            char ended = CutField(&pos, pairSep, itemSep);
            if (ended == '\0' || ended != pairSep) return KV_LIST_ERR_TEXT_FORMAT;
            dataField = pos;
            CutField(&pos, itemSep, pairSep);
        }
        if (!KnownKind(idKind) || (HasData(r) && !KnownKind(dataKind))) continue;
        if (!FieldValue(idKind, idField, id.bytes, r->idSize)) return KV_LIST_ERR_TEXT_FORMAT;
        if (dataField && !FieldValue(dataKind, dataField, data.bytes, r->dataSize))
            return KV_LIST_ERR_TEXT_FORMAT;
        code = KV_ListAddTo(list, id.bytes, dataField ? data.bytes : nullptr);
    }
    return code;
}

}  // namespace

extern "C" {

int32_t KV_ListCreateFromStr(HList* list, int32_t idKind, uint32_t idSize, int32_t dataKind,
                             uint32_t dataSize, uint32_t flags, char* text, char itemSep,
                             char pairSep) {
    if (list == nullptr) return KV_LIST_ERR_CREATE_MEMORY;
    *list = nullptr;
    if (text == nullptr) return KV_LIST_ERR_TEXT_FORMAT;
    KV_ListCmpFct idCmp = idKind == KV_LIST_KIND_STRING ? KV_MemStrnCmp : nullptr;
    KV_ListCmpFct dataCmp = dataKind == KV_LIST_KIND_STRING ? KV_MemStrnCmp : nullptr;
    int32_t code = KV_ListCreate(list, idSize, dataSize, flags, idCmp, dataCmp);
    if (code != 0) return code;
    return Fill(*list, idKind, dataKind, text, itemSep, pairSep);
}

}  // extern "C"
