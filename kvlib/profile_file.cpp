// Profile files as text in memory: loading, walking lines, and matching
// section headers and entries. Files are small configuration files, so a
// whole read per call costs little and spares every reader the line-length
// limit and the re-reading a streamed reader would need.
#include "kvlib/kv_profile.h"
#include "kvlib/profile_internal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "kvlib/alloc.h"
namespace kvprofile {

namespace {
constexpr size_t kFirstCapacity = 256;
constexpr size_t kReadChunk = 16384;
}  // namespace

Buf::~Buf() { kv_alloc::Free(data_); }

// cap_ counts the NUL, so n text bytes need n + 1. Capacity starts at 256 and doubles: n = 1000
// goes 256, 512, 1024. Once failed_ is set, every later call returns false, so a text with a gap
// in it can't go on growing.
bool Buf::reserve(size_t n) {
    if (failed_) return false;
    if (n + 1 <= cap_) return true;
    size_t cap = cap_ != 0 ? cap_ : kFirstCapacity;
    while (cap < n + 1) {
        // Tested before the doubling, because a wrapped cap could stay below n + 1 and the loop
        // would not end.
        if (cap > SIZE_MAX / 2) {
            failed_ = true;
            return false;
        }
        cap *= 2;
    }
    // The result goes to a local first, so a null return leaves data_ holding the block the
    // destructor frees.
    char* grown = static_cast<char*>(kv_alloc::Realloc(data_, cap));
    if (grown == nullptr) {
        failed_ = true;
        return false;
    }
    data_ = grown;
    cap_ = cap;
    return true;
}

bool Buf::append(std::string_view s) {
    // The subtraction keeps len_ + s.size() + 1 from wrapping. An empty s still reserves, so the
    // NUL below has a block to go into.
    if (s.size() > SIZE_MAX - len_ - 1 || !reserve(len_ + s.size())) return false;
    if (!s.empty()) std::memcpy(data_ + len_, s.data(), s.size());
    len_ += s.size();
    data_[len_] = '\0';
    return true;
}

bool Buf::appendRepeated(char c, size_t count) {
    if (count > SIZE_MAX - len_ - 1 || !reserve(len_ + count)) return false;
    std::memset(data_ + len_, c, count);
    len_ += count;
    data_[len_] = '\0';
    return true;
}

void Buf::clear() { cut(0); }

// The test also covers a Buf that never allocated: len_ is 0 then, and data_ is not touched.
// Capacity and failed_ stay as they are.
void Buf::cut(size_t n) {
    if (n < len_) {
        len_ = n;
        data_[len_] = '\0';
    }
}

// Appends to whatever out already holds; on an error the bytes read so far remain in it.
int32_t ReadAll(int fd, Buf& out) {
    char chunk[kReadChunk];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0) {
            // A signal interrupted the read before any data arrived, so the same read is tried
            // again.
            if (errno == EINTR) continue;
            return KV_PROFILE_ERR_OPEN;
        }
        if (got == 0) return 0;
        if (!out.append(std::string_view(chunk, size_t(got)))) return KV_PROFILE_ERR_NO_MEMORY;
    }
}

int32_t LoadFile(const char* path, Buf& out) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return KV_PROFILE_ERR_OPEN;
    int32_t rc = ReadAll(fd, out);
    close(fd);
    return rc;
}

// The line is a view into the text, so the text must not grow or be freed while it is used. "a\nb"
// gives "a\n", then "b", then false.
bool Lines::next(std::string_view& line) {
    if (pos >= end) return false;
    const void* lf = std::memchr(pos, '\n', size_t(end - pos));
    const char* stop = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
    line = std::string_view(pos, size_t(stop - pos));
    pos = stop;
    return true;
}

// When text holds nothing but characters of set, the result is an empty view, not a position at
// the end of text.
std::string_view TrimLeading(std::string_view text, std::string_view set) {
    size_t i = text.find_first_not_of(set);
    return i == std::string_view::npos ? std::string_view() : text.substr(i);
}

std::string_view TrimTrailing(std::string_view text, std::string_view set) {
    size_t i = text.find_last_not_of(set);
    return i == std::string_view::npos ? std::string_view() : text.substr(0, i + 1);
}

bool HeaderMatches(std::string_view line, std::string_view name) {
    if (!IsHeader(line)) return false;
    std::string_view rest = TrimLeading(line.substr(1), kBlanks);
    // The prefix test alone would let "a" match "[ab]"; the "]" demanded after the blanks rules
    // that out. Whatever follows the "]" is ignored.
    if (rest.substr(0, name.size()) != name) return false;
    rest = TrimLeading(rest.substr(name.size()), kBlanks);
    return !rest.empty() && rest[0] == ']';
}

bool FindSection(Lines& lines, std::string_view name) {
    std::string_view line;
    while (lines.next(line))
        if (HeaderMatches(line, name)) return true;
    return false;
}

int32_t LoadSection(const char* path, std::string_view section, Buf& file, Lines& lines) {
    int32_t rc = LoadFile(path, file);
    if (rc != 0) return rc;
    // lines is set only after the load, because growing file may move its block. The caller must
    // keep file alive and unchanged while it walks lines.
    lines = Lines(file.view());
    return FindSection(lines, section) ? 0 : KV_PROFILE_ERR_NO_SECTION;
}

size_t EntryEquals(std::string_view line, std::string_view key) {
    size_t keyAt = line.find_first_not_of(kBlanks);
    // A longer key with the same start fails below: for key "ab", the line "abc=1" has "c" where
    // "=" must be. For key "a", "  a = 1" gives 4.
    if (keyAt == std::string_view::npos || line.substr(keyAt, key.size()) != key)
        return std::string_view::npos;
    size_t eq = line.find_first_not_of(kBlanks, keyAt + key.size());
    if (eq == std::string_view::npos || line[eq] != '=') return std::string_view::npos;
    return eq;
}

std::string_view CutAtLineEnd(std::string_view line) {
    size_t i = line.find_first_of("\n\r");
    return i == std::string_view::npos ? line : line.substr(0, i);
}

// In a\#b # c the first "#" is skipped with its backslash and the result is 5. A backslash at the
// very end moves i past the text, which ends the loop and returns the full length.
size_t CommentStart(std::string_view text) {
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\')
            ++i;  // the next character is ordinary
        else if (c == '"')
            quoted = !quoted;
        else if (c == '#' && !quoted)
            return i;
    }
    return text.size();
}

void CopyCut(char* dst, uint32_t size, std::string_view text) {
    if (dst == nullptr || size == 0) return;
    // size is at least 1 here, so size - 1 can't wrap. With size 4, "abcdef" is stored as "abc"
    // and its NUL.
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    if (n != 0) std::memmove(dst, text.data(), n);  // the default may be dst itself
    dst[n] = '\0';
}

}  // namespace kvprofile
