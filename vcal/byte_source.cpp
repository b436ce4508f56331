/*
 * byte_source.cpp - the engine's memory byte sources as ordinary
 * one-byte callbacks. The reader recognises them and reads their memory
 * in place (byte_source.h); called directly, or by a reader that did not
 * recognise the record, they deliver the very same bytes one at a time.
 */
#include "vcal/fail.h"
#include "vcal/byte_source.h"

namespace {

using vcal_fail::Fail;

}  // namespace

extern "C" {

int32_t vCal_MemoryNextByte(void* streamptr, char* byte) {
    auto* memory = static_cast<vCal_MemoryStream*>(streamptr);
    if (memory == nullptr || byte == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "vCal_MemoryNextByte (nullptr)");
    if (memory->next == nullptr || memory->end == nullptr || memory->next >= memory->end)
        return VCAL_ERR_END_OF_STREAM;
    *byte = *memory->next++;
    return VCAL_OK;
}

int32_t vCal_ChunkNextByte(void* streamptr, char* byte) {
    auto* chunks = static_cast<vCal_ChunkStream*>(streamptr);
    if (chunks == nullptr || byte == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "vCal_ChunkNextByte (nullptr)");
    vCal_MemoryStream& memory = chunks->memory;
    if (!vcal_source::Readable(memory, true)) return VCAL_ERR_END_OF_STREAM;
    if (memory.next == memory.end) {
        const int32_t rc =
            vcal_source::NextRun(chunks->refill, chunks->context, &memory.next, &memory.end);
        if (rc != VCAL_OK) return rc;
    }
    *byte = *memory.next++;
    return VCAL_OK;
}

}  // extern "C"
