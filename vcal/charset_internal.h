// The pieces the value conversion (charset.cpp) and the input transcoding
// (charset_input.cpp) share: a growing output text and the UTF-8 forms of
// code points and of U+FFFD.
#ifndef VCAL_CHARSET_INTERNAL_H
#define VCAL_CHARSET_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "vcal/vcal_charset.h"

namespace vcal_charset {

// U+FFFD in UTF-8: what stands for bytes that cannot be read.
constexpr char kReplacement[] = "\xEF\xBF\xBD";
constexpr size_t kReplacementLength = sizeof kReplacement - 1;
// The longest UTF-8 form of one code point.
constexpr size_t kUtf8Longest = 4;

// Code point limits of UTF-8 and UTF-16.
constexpr uint32_t kLastCodePoint = 0x10FFFF;
constexpr uint32_t kHighSurrogateFirst = 0xD800;
constexpr uint32_t kLowSurrogateFirst = 0xDC00;
constexpr uint32_t kSurrogateEnd = 0xE000;  // just past the low surrogates
constexpr uint32_t kSupplementaryFirst = 0x10000;
constexpr int kSurrogateBits = 10;

// A malloc'd text that grows as it is written; always 0-terminated once
// something was written. ok turns false for good when memory runs out.
class Output {
public:
    explicit Output(size_t expected);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Append(const char* bytes, size_t length);
    void Replacement() { Append(kReplacement, kReplacementLength); }
    // Appends the UTF-8 form of code point (U+FFFD for one that has none).
    void CodePoint(uint32_t code);
    // Room for at least length more bytes; null when memory ran out. The
    // caller writes there and then calls Wrote with how much it wrote.
    char* Reserve(size_t length);
    void Wrote(size_t length) { length_ += length; }

    bool ok() const { return ok_; }
    size_t length() const { return length_; }
    // The text (terminated) to the caller, who frees it; null without memory.
    char* Release(size_t* length);

private:
    char* text_ = nullptr;
    size_t length_ = 0;
    size_t room_ = 0;
    bool ok_ = true;
};

// Length of the well-formed UTF-8 sequence at bytes[i] of size bytes, or
// 0 when there is none (overlong forms and surrogates included).
size_t Utf8SequenceLength(const unsigned char* bytes, size_t size, size_t i);

// The UTF-8 form of code point into out (room for kUtf8Longest); returns
// its length, 0 for a surrogate or a value past U+10FFFF.
size_t EncodeUtf8(uint32_t code, char* out);

}  // namespace vcal_charset

#endif
