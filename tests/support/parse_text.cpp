/*
 * Runs the parser over a string and moves its raw results into a Parsed that owns them.
 */
#include "support/parse_text.h"

#include <cstdlib>

#include "support/byte_source.h"
#include "vcal/vcal_parser.h"

namespace vcal_test {

Parsed ParseText(const std::string& text) {
    ByteSource source{text};
    PTree* tree = nullptr;
    char* errors = nullptr;
    char* warnings = nullptr;
    // Zeroed so that it reads as an empty string if no version is written.
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    Parsed out;
    out.code = vCal_ParseTreeFromStreamGet(&tree, &source, Pull, &errors, &warnings, nullptr,
                                           nullptr, &out.versionFound, version, 0);
    out.tree.reset(tree);
    out.version = version;
    // The messages are copied before the buffers are freed; a null one leaves its string empty.
    if (errors != nullptr) out.errors = errors;
    if (warnings != nullptr) out.warnings = warnings;
    std::free(errors);
    std::free(warnings);
    return out;
}

int32_t PutChar(void* stream, char c) {
    static_cast<std::string*>(stream)->push_back(c);
    return 0;
}

}  // namespace vcal_test
