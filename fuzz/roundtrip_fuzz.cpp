// roundtrip_fuzz.cpp - writing a tree and reading it again gives the same
// tree. Every input that parses through to its end is written with the writer
// that serves vcal cat and drag-out; that text is parsed and written
// again, and must come out byte for byte the same, with the same counts.
// A second text without its empty lines (what a receiver that drops blank
// lines reads) must give the same lines too: a written line never ends in
// a soft line break that only the empty line behind it keeps apart.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "vcal/vcal_parser.h"

namespace {

// The text without the empty line behind every line.
std::string WithoutEmptyLines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        if (end > at) out.append(text, at, end - at).append("\r\n");
        at = end + 2;
    }
    return out;
}

// The writer adds its own product and version lines; like vcal cat, the
// tree's own are taken out first, so a second write does not repeat them.
void DropHeaderLines(PTree* tree) {
    for (VCalendarNode* calendar = tree->firstCalendar; calendar; calendar = calendar->next) {
        PropertyNode** link = &calendar->properties;
        while (PropertyNode* node = *link) {
            if (node->id != VCAL_PROP_PRODID && node->id != VCAL_PROP_VERSION) {
                link = &node->next;
                continue;
            }
            *link = node->next;
            free(node->line);
            free(node);
        }
    }
}

std::string WriteOf(PTree* tree) {
    DropHeaderLines(tree);
    std::string text;
    fuzz::WriteAll(tree, &text);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PTree* tree = nullptr;
    int32_t code = fuzz::Parse(std::string(reinterpret_cast<const char*>(data), size), &tree);
    // A tree cut short (a calendar without its END line, a broken block
    // structure) was never judged as a whole, so its text may read back
    // with fewer items; the fixed point holds for what the parser read
    // through to the end.
    if (tree != nullptr && code != VCAL_OK && code != VCAL_ERR_PARSE_ERRORS)
        DestroyParseTree(&tree);
    if (tree == nullptr) return 0;
    if (tree->firstCalendar == nullptr) {  // nothing to write, so nothing to read back
        DestroyParseTree(&tree);
        return 0;
    }
    const std::string first = WriteOf(tree);
    DestroyParseTree(&tree);

    PTree* again = nullptr;
    fuzz::Parse(first, &again);
    fuzz::Require(again != nullptr, "a written tree parses into a tree");
    const std::string second = WriteOf(again);
    DestroyParseTree(&again);
    fuzz::Require(second == first, "write, read and write again gives the same text");

    PTree* dense = nullptr;
    fuzz::Parse(WithoutEmptyLines(first), &dense);
    fuzz::Require(dense != nullptr, "the text without empty lines parses into a tree");
    const std::string third = WriteOf(dense);
    DestroyParseTree(&dense);
    fuzz::Require(third == first, "empty lines hold no line apart");
    return 0;
}
