/*
 * Runs the stream parser over a string, handing it one byte per call, and gathers code, tree,
 * version and messages into one result that owns the tree. PutChar is the matching output side and
 * appends to a string.
 */
#include "vcal/support/parse_text.h"

#include <cstdlib>

#include "vcal/vcal_parser.h"

namespace vcal_test {

namespace {

struct Source {
    const std::string* data;
    size_t at;
};

int32_t NextByte(void* stream, char* byte) {
    Source* s = static_cast<Source*>(stream);
    // Tested before the read, so an empty text ends at once.
    if (s->at >= s->data->size()) return VCAL_ERR_END_OF_STREAM;
    *byte = (*s->data)[s->at++];
    return 0;
}

}  // namespace

Parsed ParseText(const std::string& text) {
    Source source{&text, 0};
    PTree* tree = nullptr;
    char* errors = nullptr;
    char* warnings = nullptr;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    Parsed out;
    out.code = vCal_ParseTreeFromStreamGet(&tree, &source, NextByte, &errors, &warnings, nullptr,
                                           nullptr, &out.versionFound, version, 0);
    out.tree.reset(tree);
    out.version = version;
    if (errors != nullptr) out.errors = errors;
    if (warnings != nullptr) out.warnings = warnings;
    // Already copied into out; free accepts null.
    std::free(errors);
    std::free(warnings);
    return out;
}

int32_t PutChar(void* stream, char c) {
    static_cast<std::string*>(stream)->push_back(c);
    return 0;
}

}  // namespace vcal_test
