// reader_fuzz.cpp - the content-line reader and the block readers as a
// program other than the parser drives them: line by line through
// vCal_GetALineFromStream, each line recognised and looked into with the
// exported helpers (encoding, value position, property token, BEGIN/END
// check, word and date tokens), an event or to-do block read by its block
// reader after its BEGIN line; and, on the same bytes, the classic filling
// loop over vCal_FillLineBuffer with a buffer exactly as large as its
// contract asks, guarded behind its end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "vcal/vcal_messages.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_reader.h"

namespace {

constexpr char kGuard = '\x5A';
constexpr size_t kGuardBytes = 16;
constexpr size_t kMessageSize = 160;
constexpr size_t kDateTokenSize = 17;
constexpr size_t kMostLines = 4096;

// A buffer of size bytes followed by guard bytes that must stay untouched.
struct Guarded {
    std::vector<char> bytes;
    explicit Guarded(size_t size) : bytes(size + kGuardBytes, kGuard) {}
    char* data() { return bytes.data(); }
    void Check(size_t size, const char* what) const {
        for (size_t i = size; i < bytes.size(); ++i) fuzz::Require(bytes[i] == kGuard, what);
    }
};

void LookInto(const char* line) {
    uint16_t encoding = 99;
    vCal_CheckEncoding(&encoding, line);
    fuzz::Require(encoding <= VCAL_ENCODING_8BIT, "encoding code");
    int32_t position = -1;
    if (vCal_GetValuePosition(line, &position) == 1) {
        fuzz::Require(position > 0 && static_cast<size_t>(position) <= strlen(line),
                      "value position outside the line");
        Guarded word(VCAL_WORD_BUFFER_SIZE);
        int32_t at = position;
        vCal_GetOneWordFromLine(word.data(), VCAL_WORD_BUFFER_SIZE, line, &at);
        word.Check(VCAL_WORD_BUFFER_SIZE, "word written past its buffer");
        Guarded date(kDateTokenSize);
        at = position;
        vCal_GetOneDateFromLine(date.data(), line, &at);
        date.Check(kDateTokenSize, "date token written past 17 bytes");
    }
    vCal_GetToken(vCal_PropertyNames, line);
    vCal_IsWordInTheString(line, "BEGIN", "VEVENT");
    Guarded message(kMessageSize);
    message.data()[0] = '\0';
    vCal_VerifyBeginEndLine(line, message.data(), 12345678);
    message.Check(kMessageSize, "BEGIN/END message past 160 bytes");
}

void ReadLines(const uint8_t* data, size_t size) {
    fuzz::ByteSource source{data, size, 0};
    char lookAhead = 0;
    uint32_t counter = 0;
    char* errors = nullptr;
    char* warnings = nullptr;
    for (size_t n = 0; n < kMostLines; ++n) {
        char* line = nullptr;
        int32_t code =
            vCal_GetALineFromStream(&source, fuzz::PullByte, &line, &lookAhead, &counter);
        fuzz::Require(code == 0 || code == VCAL_ERR_END_OF_STREAM, "reader code");
        fuzz::Require(code != 0 || line != nullptr, "a line promised and not given");
        if (!line) break;
        LookInto(line);
        bool event = vCal_IsWordInTheString(line, "BEGIN", "VEVENT");
        bool todo = vCal_IsWordInTheString(line, "BEGIN", "VTODO");
        PropertyNode* node = nullptr;
        if (vCal_GetPropertyFromLine(&node, &line, vCal_PropertyNames) == 0 && node)
            fuzz::Require(line == nullptr && node->id >= 1 && node->id <= VCAL_PROP_COUNT,
                          "property node");
        vCal_DestroyPropertyList(&node);
        free(line);
        if (code != 0) break;
        if (event) {
            VEventNode* block = nullptr;
            int32_t rc = vCal_GetVEventFromStream(&source, fuzz::PullByte, &block, &lookAhead,
                                                  vCal_PropertyNames, &counter, &errors, &warnings);
            fuzz::Require(rc == 0 || block == nullptr, "a failed block handed out");
            vCal_DestroyVEventList(&block);
        } else if (todo) {
            VTodoNode* block = nullptr;
            int32_t rc = vCal_GetVTodoFromStream(&source, fuzz::PullByte, &block, &lookAhead,
                                                 vCal_PropertyNames, &counter, &errors, &warnings);
            fuzz::Require(rc == 0 || block == nullptr, "a failed block handed out");
            vCal_DestroyVTodoList(&block);
        }
    }
    free(errors);
    free(warnings);
}

// The filling loop of a caller with its own buffer: start at 77 bytes,
// grow by 76 while the line is not complete.
void FillLines(const uint8_t* data, size_t size) {
    fuzz::ByteSource source{data, size, 0};
    uint32_t counter = 0;
    char current = 0;
    if (fuzz::PullByte(&source, &current) != 0) return;
    for (size_t n = 0; n < kMostLines && current != '\0' && current != '\xFF'; ++n) {
        uint16_t length = 0;
        int32_t complete = 0;
        std::string line;
        int32_t code = 0;
        while (!complete) {
            size_t room = length + VCAL_LINE_FILL_PASS + VCAL_LINE_FILL_SLACK;
            Guarded buffer(room);
            memcpy(buffer.data(), line.data(), line.size());
            code = vCal_FillLineBuffer(&source, fuzz::PullByte, buffer.data(), &current, &counter,
                                       &length, &complete);
            buffer.Check(room, "vCal_FillLineBuffer wrote past its buffer");
            fuzz::Require(length < room, "length past the buffer");
            fuzz::Require(buffer.data()[length] == '\0', "filled text not terminated");
            line.assign(buffer.data(), length);
            if (code != 0 || length == UINT16_MAX - VCAL_LINE_FILL_PASS - VCAL_LINE_FILL_SLACK)
                break;
            if (!complete && (current == '\0' || current == '\xFF')) break;
        }
        if (code != 0 || !complete) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadLines(data, size);
    FillLines(data, size);
    return 0;
}
