/*
 * Plays a string back through a byte callback, counting calls.
 */
#include "support/byte_source.h"

#include "vcal/vcal_codes.h"

namespace vcal_test {

int32_t Pull(void* stream, char* byte) {
    auto* s = static_cast<ByteSource*>(stream);
    ++s->calls;
    // Tested first: with failAfter equal to data.size(), failCode wins over end of stream.
    if (s->pos >= s->failAfter) return s->failCode;
    if (s->pos >= s->data.size()) return VCAL_ERR_END_OF_STREAM;
    *byte = s->data[s->pos++];
    return 0;
}

std::string WithStreamEnd(const std::string& text) { return text + std::string(1, '\0'); }

}  // namespace vcal_test
