// A text delivered one byte per call, as a caller's byte callback
// delivers a stream, with an optional failure after a number of bytes.
#ifndef VCAL_TESTS_SUPPORT_BYTE_SOURCE_H
#define VCAL_TESTS_SUPPORT_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace vcal_test {

struct ByteSource {
    std::string data;
    size_t pos = 0;
    size_t calls = 0;             // every call, the failing ones included
    size_t failAfter = SIZE_MAX;  // deliver this many bytes, then failCode
    int32_t failCode = 0;
};

// The byte callback over a ByteSource: the next byte and 0, or failCode
// once failAfter bytes went out, or the end-of-stream code after the last.
int32_t Pull(void* stream, char* byte);

// The bytes the plug-in's stream buffer delivers for text: the text, then
// the one 0 byte it ends with.
std::string WithStreamEnd(const std::string& text);

}  // namespace vcal_test

#endif
