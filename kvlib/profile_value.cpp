// Value texts: the three forms an entry's value can take (quoted, list,
// plain), comments, and the string reader every other reader builds on.
// A list value is the one form that reaches past its line: it keeps taking
// lines until the collected text ends with "}", which is how long lists
// are written over several lines.
#include "kvlib/kv_profile.h"
#include "kvlib/profile_internal.h"

namespace kvprofile {

namespace {

constexpr std::string_view kTrailing = " \t\n";

// Quoted form: text starts at the opening quote.
int32_t ReadQuoted(std::string_view text, Buf& out) {
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') return out.failed() ? KV_PROFILE_ERR_NO_MEMORY : 0;
        if (c == '\\') {
            if (++i == text.size()) break;
            c = text[i] == 'n' ? '\n' : text[i] == 't' ? '\t' : text[i];
        }
        out.push(c);
    }
    return KV_PROFILE_ERR_QUOTES;
}

// A line or the first piece of a value with its comment and trailing
// blanks, tabs and line feeds removed.
std::string_view Uncommented(std::string_view text) {
    return TrimTrailing(text.substr(0, CommentStart(text)), kTrailing);
}

int32_t ReadList(std::string_view text, Lines& lines, Buf& out) {
    out.append(Uncommented(text));
    bool previousEmpty = false;
    std::string_view line;
    while (out.empty() || out.view().back() != '}') {
        if (!lines.next(line)) return KV_PROFILE_ERR_LIST_SYNTAX;
        std::string_view piece = Uncommented(TrimLeading(CutAtLineEnd(line), kBlanks));
        if (!previousEmpty) out.push(' ');
        out.append(piece);
        previousEmpty = piece.empty();
        if (out.failed()) return KV_PROFILE_ERR_NO_MEMORY;
    }
    return out.failed() ? KV_PROFILE_ERR_NO_MEMORY : 0;
}

}  // namespace

int32_t ReadValueText(std::string_view afterEquals, Lines& lines, Buf& out) {
    out.clear();
    std::string_view text = TrimLeading(CutAtLineEnd(afterEquals), kBlanks);
    if (!text.empty() && text[0] == '"') return ReadQuoted(text, out);
    if (!text.empty() && text[0] == '{') return ReadList(text, lines, out);
    std::string_view plain = Uncommented(text);
    if (plain.find('"') != std::string_view::npos) return KV_PROFILE_ERR_QUOTES;
    return out.append(plain) ? 0 : KV_PROFILE_ERR_NO_MEMORY;
}

int32_t LookupInSection(Lines lines, std::string_view key, Buf& out) {
    std::string_view line;
    while (lines.next(line) && !IsHeader(line)) {
        size_t eq = EntryEquals(line, key);
        if (eq != std::string_view::npos) return ReadValueText(line.substr(eq + 1), lines, out);
    }
    return KV_PROFILE_ERR_NO_KEY;
}

int32_t LookupValue(const char* path, const char* section, const char* key, Buf& out) {
    Buf file;
    Lines lines{std::string_view()};
    int32_t rc = LoadSection(path, section, file, lines);
    if (rc != 0) return rc;
    return LookupInSection(lines, key, out);
}

}  // namespace kvprofile

using namespace kvprofile;

extern "C" int32_t KV_GetProfileStr(const char* path, const char* section, const char* key,
                                    char* dst, uint32_t size, const char* def) {
    std::string_view fallback = def != nullptr ? def : "";
    int32_t rc = 0;
    if (path == nullptr && section == nullptr)
        rc = 0;
    else if (path == nullptr)
        rc = KV_PROFILE_ERR_NO_PATH;
    else if (section == nullptr)
        rc = KV_PROFILE_ERR_NO_SECTION_ARG;
    else if (key == nullptr)
        rc = KV_PROFILE_ERR_NO_KEY;
    else {
        Buf value;
        rc = LookupValue(path, section, key, value);
        if (rc == 0) {
            CopyCut(dst, size, value.view());
            return 0;
        }
    }
    CopyCut(dst, size, fallback);
    return rc;
}

extern "C" int32_t KV_GetProfileVersion(char* buffer) {
    if (buffer != nullptr) CopyCut(buffer, KV_PROFILE_VERSION_SIZE, KV_PROFILE_VERSION_TEXT);
    return 0;
}
