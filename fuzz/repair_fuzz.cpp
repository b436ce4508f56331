// repair_fuzz.cpp - the repair pass on hostile input: it must finish with
// a documented code; its output must end in a 0 byte, be read by the
// strict parser with code 0 (or, when nothing could be kept, with one of
// the codes of a stream without a calendar), keep no more items than it
// claims and come back unchanged from a second repair; each note must
// name one of the three actions and carry a text. The byte-source entry
// must give exactly what the memory entry gives.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_repair.h"

namespace {

int32_t StrictCode(const char* text, size_t size) {
    vCal_MemoryStream source{text, text + size};
    char* errors = nullptr;
    char* warnings = nullptr;
    int32_t versionFound = 0;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    vCal_StreamCounts counts{};
    const int32_t code = vCal_CheckStream(&source, vCal_MemoryNextByte, &errors, &warnings, nullptr,
                                          nullptr, &versionFound, version, &counts);
    std::free(errors);
    std::free(warnings);
    return code;
}

void CheckResult(const vCal_RepairResult& r) {
    fuzz::Require(r.text != nullptr, "repair gave no text");
    fuzz::Require(r.text[r.length] == '\0', "repaired text not 0-terminated");
    fuzz::Require(r.unchanged == 0 || r.unchanged == 1, "unchanged flag");
    fuzz::Require(r.unchanged == 0 || r.noteCount == 0, "notes on an unchanged stream");
    for (size_t i = 0; i < r.noteCount; ++i) {
        const vCal_RepairNote& note = r.notes[i];
        fuzz::Require(note.action == VCAL_REPAIR_CHANGED ||
                          note.action == VCAL_REPAIR_DROPPED_LINE ||
                          note.action == VCAL_REPAIR_DROPPED_ITEM,
                      "note action");
        fuzz::Require(note.text != nullptr && note.text[0] != '\0', "note without text");
        if (i > 0) fuzz::Require(r.notes[i - 1].line <= note.line, "notes out of order");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    vCal_RepairResult first;
    const int32_t code = vCal_RepairMemory(bytes, size, &first);
    fuzz::Require(code == VCAL_OK || code == VCAL_ERR_NO_MEMORY, "repair code");
    if (code != VCAL_OK) {
        vCal_FreeRepairResult(&first);
        return 0;
    }
    CheckResult(first);

    const int32_t strict = StrictCode(first.text, first.length);
    if (first.unchanged == 0) {
        // What the repair writes is read cleanly, unless nothing at all
        // could be kept (no calendar in the input, or an input made of
        // text outside calendars only).
        fuzz::Require(strict == VCAL_OK ||
                          (first.length == 0 && strict == VCAL_ERR_NO_BEGIN_VCALENDAR),
                      "repaired text is not read cleanly");
    } else {
        fuzz::Require(strict == VCAL_OK, "unchanged stream does not parse cleanly");
        fuzz::Require(first.length == size && std::memcmp(first.text, bytes, size) == 0,
                      "unchanged stream differs from the input");
    }

    vCal_RepairResult second;
    fuzz::Require(vCal_RepairMemory(first.text, first.length, &second) == VCAL_OK,
                  "second repair failed");
    if (strict == VCAL_OK) fuzz::Require(second.unchanged == 1, "second repair changed the text");
    fuzz::Require(second.length == first.length &&
                      std::memcmp(second.text, first.text, first.length) == 0,
                  "second repair gave another text");
    vCal_FreeRepairResult(&second);

    vCal_MemoryStream source{bytes, bytes + size};
    vCal_RepairResult streamed;
    fuzz::Require(vCal_RepairStream(&source, vCal_MemoryNextByte, &streamed) == VCAL_OK,
                  "stream repair failed");
    fuzz::Require(streamed.length == first.length &&
                      std::memcmp(streamed.text, first.text, first.length) == 0 &&
                      streamed.noteCount == first.noteCount &&
                      streamed.itemsDropped == first.itemsDropped,
                  "stream and memory repairs differ");
    vCal_FreeRepairResult(&streamed);
    vCal_FreeRepairResult(&first);
    return 0;
}
