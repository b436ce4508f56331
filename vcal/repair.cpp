/*
 * repair.cpp - entry points of the repair pass: the clean-input test that
 * lets a stream through byte for byte, the input transcoding, and the
 * result the caller owns.
 */
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "kvlib/alloc.h"
#include "vcal/fail.h"
#include "vcal/repair_internal.h"
#include "vcal/vcal_charset.h"
#include "vcal/vcal_parser.h"

namespace {

using vcal_fail::Fail;
using vcal_fail::FailArg;

void Clear(vCal_RepairResult* result) { std::memset(result, 0, sizeof *result); }

// True when the strict parser reads text with code 0: such a stream needs
// no repair and is handed on as it came.
bool ParsesCleanly(const char* text, size_t size) {
    return vcal_repair::StrictCheck(text, size, nullptr) == VCAL_OK;
}

char* CopyText(const char* text, size_t size) {
    char* copy = static_cast<char*>(kv_alloc::Malloc(size + 1));
    if (copy == nullptr) throw std::bad_alloc();
    if (size > 0) std::memcpy(copy, text, size);
    copy[size] = '\0';
    return copy;
}

const char* EncodingName(int32_t encoding) {
    switch (encoding) {
    case VCAL_INPUT_UTF8_BOM: return "UTF-8 with a byte-order mark";
    case VCAL_INPUT_UTF16LE: return "UTF-16 little-endian";
    case VCAL_INPUT_UTF16BE: return "UTF-16 big-endian";
    default: return "an unknown encoding";
    }
}

// The reader ends the input at a 0xFF byte and at a 0x00 byte that begins
// a line, and drops a 0x00 byte inside one: what follows such a byte would
// be lost. Each becomes U+FFFD (the replacement character), so the reader
// goes on; 0x00 bytes at the very end (a C string's terminator sent along)
// are dropped.
std::string ReadableBytes(const char* text, size_t size, vcal_repair::Notes* notes) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    while (size > 0 && text[size - 1] == '\0') --size;
    std::string readable;
    readable.reserve(size);
    uint32_t line = 1;
    uint32_t notedLine = 0;
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '\n') ++line;
        if (c != '\0' && c != '\xFF') {
            readable.push_back(c);
            continue;
        }
        readable += kReplacement;
        if (notedLine != line) {
            notes->Changed(line, std::string("byte ") + (c == '\0' ? "0x00" : "0xFF") +
                                     " read as U+FFFD: the reader would end the line or the "
                                     "input there");
            notedLine = line;
        }
    }
    return readable;
}

void StoreNotes(vcal_repair::Notes& notes, vCal_RepairResult* result) {
    // The stages note as they go (a block's notes when it ends); callers
    // read them in the order of the input.
    std::stable_sort(
        notes.list.begin(), notes.list.end(),
        [](const vcal_repair::Note& a, const vcal_repair::Note& b) { return a.line < b.line; });
    result->itemsDropped = notes.itemsDropped;
    if (notes.list.empty()) return;
    result->notes = kv_alloc::CallocOf<vCal_RepairNote>(notes.list.size());
    if (result->notes == nullptr) throw std::bad_alloc();
    for (const vcal_repair::Note& note : notes.list) {
        vCal_RepairNote& slot = result->notes[result->noteCount];
        slot.line = note.line;
        slot.action = note.action;
        slot.text = CopyText(note.text.data(), note.text.size());
        ++result->noteCount;
    }
}

int32_t Repair(const char* data, size_t size, vCal_RepairResult* result) {
    char* converted = nullptr;
    size_t convertedSize = 0;
    int32_t encoding = VCAL_INPUT_PLAIN;
    int32_t code = vCal_InputToUtf8(data, size, &converted, &convertedSize, &encoding);
    if (code != VCAL_OK) return code;
    try {
        vcal_repair::Notes notes;
        const char* text = data;
        size_t length = size;
        if (converted != nullptr) {
            text = converted;
            length = convertedSize;
            notes.Changed(0, std::string("input in ") + EncodingName(encoding) + " read as UTF-8");
        }
        if (converted == nullptr && ParsesCleanly(text, length)) {
            result->text = CopyText(text, length);
            result->length = length;
            result->unchanged = 1;
            return VCAL_OK;
        }
        std::string out;
        if (converted != nullptr && ParsesCleanly(text, length)) {
            out.assign(text, length);
        } else {
            const std::string readable = ReadableBytes(text, length, &notes);
            vcal_repair::RepairText(readable.data(), readable.size(), &notes, &out);
        }
        kv_alloc::Free(converted);
        converted = nullptr;
        result->text = CopyText(out.data(), out.size());
        result->length = out.size();
        StoreNotes(notes, result);
        return VCAL_OK;
    } catch (const std::bad_alloc&) {
        kv_alloc::Free(converted);
        vCal_FreeRepairResult(result);
        return Fail(VCAL_ERR_NO_MEMORY, "vCal_RepairMemory (malloc)");
    }
}

}  // namespace

extern "C" {

int32_t vCal_RepairMemory(const char* data, size_t size, vCal_RepairResult* result) {
    if (result == nullptr) return FailArg(VCAL_ERR_NULL_ARG, "vCal_RepairMemory", "result");
    Clear(result);
    if (data == nullptr && size > 0) return FailArg(VCAL_ERR_NULL_ARG, "vCal_RepairMemory", "data");
    if (data == nullptr) data = "";
    return Repair(data, size, result);
}

int32_t vCal_RepairStream(void* streamptr, vCal_NextByteGetFunc NextByteGet,
                          vCal_RepairResult* result) {
    if (result == nullptr) return FailArg(VCAL_ERR_NULL_ARG, "vCal_RepairStream", "result");
    Clear(result);
    if (streamptr == nullptr) return FailArg(VCAL_ERR_NULL_ARG, "vCal_RepairStream", "streamptr");
    if (NextByteGet == nullptr)
        return FailArg(VCAL_ERR_NULL_ARG, "vCal_RepairStream", "NextByteGet");
    std::string input;
    try {
        for (;;) {
            char byte = 0;
            const int32_t code = NextByteGet(streamptr, &byte);
            if (code == VCAL_ERR_END_OF_STREAM) break;
            if (code != VCAL_OK) return Fail(code, "vCal_RepairStream: NextByteGet");
            input.push_back(byte);
        }
    } catch (const std::bad_alloc&) {
        return Fail(VCAL_ERR_NO_MEMORY, "vCal_RepairStream (malloc)");
    }
    return Repair(input.data(), input.size(), result);
}

void vCal_FreeRepairResult(vCal_RepairResult* result) {
    if (result == nullptr) return;
    kv_alloc::Free(result->text);
    for (size_t i = 0; i < result->noteCount; ++i) kv_alloc::Free(result->notes[i].text);
    kv_alloc::Free(result->notes);
    Clear(result);
}

}  // extern "C"
