// Helpers shared by the engine tests: a whole text parsed through the
// byte-pull interface, and a std::string as the writers' byte sink.
#ifndef VCAL_TESTS_PARSE_TEXT_H
#define VCAL_TESTS_PARSE_TEXT_H

#include <cstdint>
#include <memory>
#include <string>

#include "vcal/vcal_tree.h"

namespace vcal_test {

struct TreeDeleter {
    void operator()(PTree* tree) const { DestroyParseTree(&tree); }
};
using TreePtr = std::unique_ptr<PTree, TreeDeleter>;

// What the parser gave for a text: its code, the tree (may be null), the
// message texts ("" when none) and the VERSION it found.
struct Parsed {
    int32_t code = -1;
    TreePtr tree;
    std::string errors;
    std::string warnings;
    int32_t versionFound = 0;
    std::string version;
};

Parsed ParseText(const std::string& text);

// A byte sink for the writers: appends to the std::string at stream.
int32_t PutChar(void* stream, char c);

}  // namespace vcal_test

#endif
