// parse_ahead_fuzz.cpp - the parse with blocks read ahead by other threads
// against the one-thread parse of the same bytes.
//
// The input is copied into a heap block of exactly its size (so the
// sanitizers see any read behind it) and parsed by
// vCal_ParseTreeFromStreamGet over a vCal_MemoryStream, and by the read-
// ahead parse with stretches of a few bytes and 2 to 9 threads (picked by
// the first byte), so that threads start reading at many places of a small
// input: inside values, between calendars, in broken blocks. The code, the
// texts, the VERSION, where the input was left and the tree down to each
// line, flag and count must be the same; any difference stops the process.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "vcal/parser_internal.h"
#include "vcal/vcal_parser.h"

namespace {

constexpr uint32_t kThreadChoices = 8;
constexpr size_t kStretchChoices = 5;
constexpr size_t kStretches[kStretchChoices] = {1, 16, 64, 200, 1024};

// What one parse gave, as one string.
template <typename Call>
std::string Outcome(Call call) {
    fuzz::TreeParse parse;
    size_t consumed = 0;
    const int32_t code = call(&parse.tree, &parse.errors, &parse.warnings, &parse.versionFound,
                              parse.version, &consumed);
    std::string log;
    fuzz::Put(&log, consumed);
    parse.Log(code, &log);
    return log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* bytes = static_cast<char*>(malloc(size > 0 ? size : 1));
    fuzz::Require(bytes != nullptr, "out of memory");
    if (size > 0) memcpy(bytes, data, size);
    const unsigned pick = size > 0 ? static_cast<unsigned char>(bytes[0]) : 0;
    const uint32_t threads = 2 + pick % kThreadChoices;
    const size_t stretch = kStretches[(pick / kThreadChoices) % kStretchChoices];

    const std::string one =
        Outcome([&](PTree** t, char** e, char** w, int32_t* f, char* v, size_t* consumed) {
            vCal_MemoryStream memory{bytes, bytes + size};
            const int32_t code = vCal_ParseTreeFromStreamGet(t, &memory, vCal_MemoryNextByte, e, w,
                                                             nullptr, nullptr, f, v, 0);
            *consumed = static_cast<size_t>(memory.next - bytes);
            return code;
        });
    const std::string ahead =
        Outcome([&](PTree** t, char** e, char** w, int32_t* f, char* v, size_t* consumed) {
            return vcal_parser::ParseMemoryAhead(t, bytes, size, e, w, f, v, threads, stretch,
                                                 nullptr, consumed);
        });
    fuzz::Require(one == ahead, "the read-ahead parse differs from the one-thread parse");
    free(bytes);
    return 0;
}
