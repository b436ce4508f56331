// Shared by the profile readers and writers: the file held in memory as
// lines, the section and entry matchers, the value-text rules and the
// number conversions. A file is read whole into one heap block and walked
// as byte ranges, so lines of any length are seen whole and the writers
// know every byte offset they need.
#ifndef KVLIB_PROFILE_INTERNAL_H
#define KVLIB_PROFILE_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kvprofile {

constexpr std::string_view kBlanks = " \t";

// A growable, always NUL-terminated heap text. Allocation failure is kept
// in `failed` instead of throwing; callers test it once at the end.
class Buf {
public:
    Buf() = default;
    Buf(const Buf&) = delete;
    Buf& operator=(const Buf&) = delete;
    ~Buf();

    bool append(std::string_view s);
    bool push(char c) { return append(std::string_view(&c, 1)); }
    bool appendRepeated(char c, size_t count);
    void clear();
    // Shortens the text to n bytes (n <= size()).
    void cut(size_t n);

    bool failed() const { return failed_; }
    size_t size() const { return len_; }
    bool empty() const { return len_ == 0; }
    const char* c_str() const { return data_ != nullptr ? data_ : ""; }
    char* data() { return data_; }
    std::string_view view() const { return std::string_view(c_str(), len_); }

private:
    bool reserve(size_t n);
    char* data_ = nullptr;
    size_t len_ = 0;
    size_t cap_ = 0;
    bool failed_ = false;
};

// Reads the whole of fd into out. 0, or KV_PROFILE_ERR_OPEN on a read
// error, KV_PROFILE_ERR_NO_MEMORY.
int32_t ReadAll(int fd, Buf& out);
// Opens path read-only and reads it whole. 0, KV_PROFILE_ERR_OPEN,
// KV_PROFILE_ERR_NO_MEMORY.
int32_t LoadFile(const char* path, Buf& out);

// Walks a text as lines; each line includes its line feed (the last one
// may have none).
struct Lines {
    const char* begin;  // start of the text, for offsets
    const char* pos;
    const char* end;

    explicit Lines(std::string_view text)
        : begin(text.data()), pos(text.data()), end(text.data() + text.size()) {}
    bool next(std::string_view& line);
    size_t offset() const { return size_t(pos - begin); }
};

inline bool IsHeader(std::string_view line) { return !line.empty() && line[0] == '['; }
// "[", blanks/tabs, name, blanks/tabs, "]".
bool HeaderMatches(std::string_view line, std::string_view name);
// Moves lines past the first header of the section; false when absent
// (lines then stands at the end).
bool FindSection(Lines& lines, std::string_view name);
// Reads path whole into file and moves lines (over file) past the first
// header of section. 0, KV_PROFILE_ERR_NO_SECTION, or LoadFile's codes.
int32_t LoadSection(const char* path, std::string_view section, Buf& file, Lines& lines);
// When line is an entry for key (blanks/tabs, key, blanks/tabs, "="),
// the offset of its "="; else npos.
size_t EntryEquals(std::string_view line, std::string_view key);
// The line up to its first line feed or carriage return.
std::string_view CutAtLineEnd(std::string_view line);
// Length of text before a comment: the first "#" outside double quotes,
// a backslash making the next character ordinary.
size_t CommentStart(std::string_view text);
std::string_view TrimLeading(std::string_view text, std::string_view set);
std::string_view TrimTrailing(std::string_view text, std::string_view set);

// The value text that follows an entry's "=" (afterEquals, the rest of
// the entry line), in its quoted, list or plain form; a list value takes
// further lines from lines. 0, KV_PROFILE_ERR_QUOTES,
// KV_PROFILE_ERR_LIST_SYNTAX, KV_PROFILE_ERR_NO_MEMORY.
int32_t ReadValueText(std::string_view afterEquals, Lines& lines, Buf& out);
// The whole value text of key in the section whose entries lines stands
// at (just after its header). 0, KV_PROFILE_ERR_NO_KEY or ReadValueText's
// codes.
int32_t LookupInSection(Lines lines, std::string_view key, Buf& out);
// The whole value text of section/key of the file at path. The arguments are
// non-null. 0 or the reading codes (KV_PROFILE_ERR_OPEN,
// KV_PROFILE_ERR_NO_SECTION, KV_PROFILE_ERR_NO_KEY, KV_PROFILE_ERR_QUOTES,
// KV_PROFILE_ERR_LIST_SYNTAX).
int32_t LookupValue(const char* path, const char* section, const char* key, Buf& out);

// Number and word conversions of value texts. 0 or
// KV_PROFILE_ERR_NEGATIVE/KV_PROFILE_ERR_NOT_NUMBER/KV_PROFILE_ERR_RANGE/KV_PROFILE_ERR_NOT_BOOL.
int32_t ParseUnsigned32(const char* text, uint32_t* out);
int32_t ParseSigned32(const char* text, int32_t* out);
int32_t ParseUnsigned16(const char* text, uint16_t* out);
int32_t ParseSigned16(const char* text, int16_t* out);
int32_t ParseBool(const char* text, int32_t* out);

// Copies at most size - 1 bytes of text and a NUL (nothing when size is 0).
void CopyCut(char* dst, uint32_t size, std::string_view text);

}  // namespace kvprofile

#endif
