// fuzz_support.cpp - helpers shared by the fuzz targets (see fuzz_support.h).
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kvlib/kv_list.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_writer.h"

namespace fuzz {

// Unlike assert, this check stays active when NDEBUG is defined, and stderr is unbuffered by
// default, so the message is out before abort ends the process.
void Require(bool ok, const char* what) {
    if (ok) return;
    fprintf(stderr, "fuzz check failed: %s\n", what);
    abort();
}

int32_t PullByte(void* source, char* byte) {
    ByteSource* s = static_cast<ByteSource*>(source);
    // With size 3, calls at positions 0 to 2 give the data, position 3 gives the 0 byte, and
    // position 4 ends the stream. The early return leaves position at 4, so the end repeats.
    if (s->position > s->size) return VCAL_ERR_END_OF_STREAM;
    *byte = s->position < s->size ? static_cast<char>(s->data[s->position]) : '\0';
    ++s->position;
    return 0;
}

int32_t PushByte(void* sink, char byte) {
    static_cast<std::string*>(sink)->push_back(byte);
    return 0;
}

bool DeliversTree(int32_t code) {
    return code == VCAL_OK || code == VCAL_ERR_PARSE_ERRORS || code == VCAL_ERR_BROKEN_BLOCK ||
           code == VCAL_ERR_UNCLOSED_CALENDAR;
}

bool IsParserCode(int32_t code) {
    // The byte sources here never fail and no progress callback is given,
    // so only content codes (and memory) can come back.
    return DeliversTree(code) || code == VCAL_ERR_NO_BEGIN_VCALENDAR ||
           code == VCAL_ERR_NO_KEPT_CALENDAR || code == VCAL_ERR_BAD_VERSION ||
           code == VCAL_ERR_NO_MEMORY;
}

int32_t Parse(const std::string& text, PTree** tree) {
    ByteSource source{reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0};
    char* errors = nullptr;
    char* warnings = nullptr;
    int32_t versionFound = 0;
    char version[VCAL_PARSER_VERSION_SIZE];
    int32_t code = vCal_ParseTreeFromStreamGet(tree, &source, PullByte, &errors, &warnings, nullptr,
                                               nullptr, &versionFound, version, 0);
    Require(IsParserCode(code), "parser code outside its list");
    // Works in both directions: a delivering code without a tree fails just as a refusing code
    // with one does.
    Require(DeliversTree(code) == (*tree != nullptr), "tree delivered with the wrong code");
    // An error text is tied to two codes only: required with VCAL_ERR_PARSE_ERRORS and forbidden
    // with VCAL_OK. The other codes may come with or without one, and warnings are not tied to a
    // code.
    Require(code != VCAL_ERR_PARSE_ERRORS || errors, "95772 without an error text");
    Require(code != VCAL_OK || !errors, "0 with an error text");
    // Runs for failing codes too, so the parser has to terminate version even when it delivers no
    // tree.
    Require(memchr(version, 0, sizeof version) != nullptr, "version text not terminated");
    free(errors);
    free(warnings);
    return code;
}

void WriteAll(PTree* tree, std::string* all) {
    std::string text;
    int32_t code = vCal_ParseTreeToStreamPut(tree, &text, PushByte, "1.0", nullptr);
    Require(code == 0 || code == VCAL_ERR_NO_CALENDAR || code == VCAL_ERR_NULL_TREE,
            "vCal_ParseTreeToStreamPut code");
    // Narrows the check above: once the tree has a calendar, VCAL_ERR_NO_CALENDAR no longer passes
    // and only 0 does.
    Require(tree == nullptr || tree->firstCalendar == nullptr || code == 0,
            "vCal_ParseTreeToStreamPut refused a tree with a calendar");
    if (all) *all = text;

    std::string selected;
    code = vCal_ParseTreeToStreamPutEx(tree, &selected, PushByte, "1.0", "-//fuzz//EN", nullptr);
    // This writer may also find no kept calendar, so a tree with calendars can still be refused
    // and no stricter check follows.
    Require(code == 0 || code == VCAL_ERR_NO_CALENDAR || code == VCAL_ERR_NULL_TREE ||
                code == VCAL_ERR_NO_KEPT_CALENDAR,
            "vCal_ParseTreeToStreamPutEx code");

    std::string dragged;
    // A different function from the first writer; the names differ only in the case of the V.
    code = VCal_ParseTreeToStreamPut(tree, &dragged, PushByte, "1.0");
    Require(code == 0 || code == VCAL_ERR_NO_CALENDAR || code == VCAL_ERR_NULL_TREE ||
                code == VCAL_ERR_NO_KEPT_CALENDAR,
            "VCal_ParseTreeToStreamPut code");
}

void ReleaseRecord(PropertyParam* record) {
    vCal_FreePropertyParam(record);
    KV_ListDestroy(&record->RRuleDates);
    KV_ListDestroy(&record->ExRuleDates);
}

// Narrower numbers widen to eight bytes in the machine's own byte order, so logs compare only
// within the same kind of build.
void Put(std::string* log, uint64_t n) { log->append(reinterpret_cast<const char*>(&n), sizeof n); }

void Put(std::string* log, const char* text) {
    // Null and empty stay distinct: null logs one N, while an empty text logs eight zero bytes of
    // length.
    if (text == nullptr) {
        log->push_back('N');
        return;
    }
    const size_t n = strlen(text);
    Put(log, n);
    log->append(text, n);
}

void PutBytes(std::string* log, const char* bytes, size_t n) {
    Put(log, n);
    log->append(bytes, n);
}

namespace {

void PutFlags(std::string* log, const PropertyFlags& flags) {
    // Copies the raw object, so two different nonzero values count as a difference, and padding
    // added to the struct would enter the comparison.
    log->append(reinterpret_cast<const char*>(&flags), sizeof flags);
}

void PutProperties(std::string* log, const PropertyNode* p) {
    for (; p != nullptr; p = p->next) {
        Put(log, p->id);
        Put(log, p->line);
    }
    // The end mark keeps a property from passing as part of the next block; an empty list logs
    // just the mark.
    log->push_back('.');
}

template <typename Block>
void PutBlocks(std::string* log, const Block* block) {
    for (; block != nullptr; block = block->next) {
        // The stored count is logged beside the list itself, so a counter that drifts from its
        // list shows up.
        Put(log, block->propertyCount);
        Put(log, static_cast<uint32_t>(block->valid));
        PutFlags(log, block->propertyFlags);
        PutProperties(log, block->properties);
    }
    log->push_back('.');
}

}  // namespace

void PutTree(std::string* log, const PTree* tree) {
    if (tree == nullptr) {
        log->push_back('N');
        return;
    }
    // The braced list deduces one element type, so all six counters must share the same type to
    // compile.
    for (uint16_t n : {tree->calendarCount, tree->keptCalendarCount, tree->eventCount,
                       tree->keptEventCount, tree->todoCount, tree->keptTodoCount})
        Put(log, n);
    for (const VCalendarNode* cal = tree->firstCalendar; cal != nullptr; cal = cal->next) {
        Put(log, cal->eventCount);
        Put(log, cal->todoCount);
        PutFlags(log, cal->propertyFlags);
        PutProperties(log, cal->properties);
        PutBlocks(log, cal->events);
        PutBlocks(log, cal->todos);
    }
}

// The fill has no terminator, so bytes the parse leaves untouched are equal in both readings and
// Log must bound its length with strnlen.
TreeParse::TreeParse() { memset(version, 'v', sizeof version); }

TreeParse::~TreeParse() {
    free(errors);
    free(warnings);
    // Also reached with a null tree after a refused parse.
    DestroyParseTree(&tree);
}

void TreeParse::Log(int32_t code, std::string* log) const {
    Require(DeliversTree(code) == (tree != nullptr), "tree with the wrong code");
    Put(log, static_cast<uint32_t>(code));
    Put(log, errors);
    Put(log, warnings);
    Put(log, static_cast<uint32_t>(versionFound));
    PutBytes(log, version, strnlen(version, sizeof version));
    PutTree(log, tree);
}

}  // namespace fuzz
