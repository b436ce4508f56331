// Section-level readers: the names of all sections (a unique list, so a
// name given twice is caught), the numeric sections, all entries of one
// section, and the existence test. A section-entry list takes its key as
// the list id, so a key that occurs twice in a section is reported rather
// than silently shadowed as the single-value readers do.
#include "kvlib/kv_profile.h"
#include "kvlib/profile_internal.h"

#include <cstring>

using namespace kvprofile;

namespace {

constexpr std::string_view kNameEnd = " ]\n\r\t";
// Skipped before an entry line of KV_GetProfileSection is judged.
constexpr std::string_view kEntryLead = " =\t\n\r\b";
constexpr std::string_view kKeyEnd = " =\t";
constexpr size_t kMinEntryLength = 2;

// The cut texts below fill buffers of the list sizes, NUL included.
static_assert(KV_PROFILE_SECTION_NAME_MAX + 1 <= KV_PROFILE_SECTION_ID_SIZE, "section names fit");
static_assert(KV_PROFILE_KEY_MAX + 1 <= KV_PROFILE_KEY_ID_SIZE, "keys fit");
static_assert(KV_PROFILE_LONG_VALUE_MAX + 1 <= KV_PROFILE_ENTRY_DATA_SIZE, "entry values fit");

int32_t ListSections(const char* path, HList* out, bool numericOnly) {
    if (out != nullptr) *out = nullptr;
    if (path == nullptr) return KV_PROFILE_ERR_NO_PATH;
    Buf file;
    int32_t rc = LoadFile(path, file);
    if (rc != 0) return rc;
    HList list = nullptr;
    rc = KV_ListCreate(&list, KV_PROFILE_SECTION_ID_SIZE, 0, KV_LIST_STRING_ID | KV_LIST_UNIQUE,
                       nullptr, nullptr);
    if (rc != 0) return rc;
    Lines lines(file.view());
    std::string_view line;
    while (rc == 0 && lines.next(line)) {
        if (!IsHeader(line)) continue;
        std::string_view name = line.substr(1);
        name = name.substr(0, name.find_first_of(kNameEnd));
        if (numericOnly && (name.empty() || name.find_first_not_of("0123456789") != name.npos))
            continue;
        char id[KV_PROFILE_SECTION_ID_SIZE];
        CopyCut(id, KV_PROFILE_SECTION_NAME_MAX + 1, name);
        rc = KV_ListAddTo(list, id, nullptr);
        if (rc == KV_LIST_ERR_DUPLICATE) rc = KV_PROFILE_ERR_DUP_SECTION;
    }
    if (rc != 0 || out == nullptr)
        KV_ListDestroy(&list);
    else
        *out = list;
    return rc;
}

// Adds every entry of the section lines stand in, up to the next header.
int32_t FillEntries(HList list, Lines& lines) {
    std::string_view line;
    Buf value;
    while (lines.next(line) && !IsHeader(line)) {
        std::string_view rest = TrimLeading(line, kEntryLead);
        size_t eq = rest.find('=');
        if (rest.size() < kMinEntryLength || eq == rest.npos || rest[0] == '/' || rest[0] == '#')
            continue;
        char key[KV_PROFILE_KEY_ID_SIZE];
        CopyCut(key, KV_PROFILE_KEY_MAX + 1, rest.substr(0, rest.find_first_of(kKeyEnd)));
        int32_t rc = ReadValueText(rest.substr(eq + 1), lines, value);
        if (rc != 0) return rc;
        char data[KV_PROFILE_ENTRY_DATA_SIZE];
        CopyCut(data, KV_PROFILE_LONG_VALUE_MAX + 1, value.view());
        rc = KV_ListAddLast(list, key, data);
        if (rc == KV_LIST_ERR_DUPLICATE) return KV_PROFILE_ERR_DUP_KEY;
        if (rc != 0) return rc;
    }
    return 0;
}

}  // namespace

extern "C" int32_t KV_GetProfileSections(const char* path, HList* list) {
    return ListSections(path, list, false);
}

extern "C" int32_t KV_GetProfileNumericSections(const char* path, HList* list) {
    return ListSections(path, list, true);
}

extern "C" int32_t KV_GetProfileSection(const char* path, const char* section, HList* out) {
    if (out != nullptr) *out = nullptr;
    if (path == nullptr) return KV_PROFILE_ERR_NO_PATH;
    if (section == nullptr) return KV_PROFILE_ERR_NO_SECTION_ARG;
    Buf file;
    Lines lines{std::string_view()};
    int32_t rc = LoadSection(path, section, file, lines);
    if (rc != 0) return rc;
    HList list = nullptr;
    rc = KV_ListCreate(&list, KV_PROFILE_KEY_ID_SIZE, KV_PROFILE_ENTRY_DATA_SIZE,
                       KV_LIST_STRING_ID | KV_LIST_STRING_DATA | KV_LIST_UNIQUE, nullptr, nullptr);
    if (rc != 0) return rc;
    rc = FillEntries(list, lines);
    if (rc != 0 || out == nullptr)
        KV_ListDestroy(&list);
    else
        *out = list;
    return rc;
}

extern "C" int32_t KV_IsAProfileSection(const char* path, const char* section, int32_t* found) {
    if (found != nullptr) *found = 0;
    if (path == nullptr) return KV_PROFILE_ERR_NO_PATH;
    if (section == nullptr) return KV_PROFILE_ERR_NO_SECTION_ARG;
    Buf file;
    Lines lines{std::string_view()};
    int32_t rc = LoadSection(path, section, file, lines);
    if (rc == KV_PROFILE_ERR_NO_SECTION) return 0;
    if (rc != 0) return rc;
    if (found != nullptr) *found = 1;
    return 0;
}
