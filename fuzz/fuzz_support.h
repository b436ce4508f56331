/*
 * fuzz_support.h - what the fuzz targets share: byte sources and sinks over
 * memory, a parse of a byte string, a write of a tree with every writer,
 * and the release of item records.
 *
 * A target stops the process (abort) when a defined result is broken, so
 * libFuzzer keeps the input like a crash: a wrong code is as much a fault
 * as a wild write.
 */
#ifndef VCAL_FUZZ_FUZZ_SUPPORT_H
#define VCAL_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "vcal/vcal_parser.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_tree.h"

namespace fuzz {

// Aborts with the message when ok is false.
void Require(bool ok, const char* what);

// A byte source over memory, with the plug-in's ending: the bytes, one 0
// byte, then end of stream on every further call.
struct ByteSource {
    const uint8_t* data;
    size_t size;
    size_t position;
};
int32_t PullByte(void* source, char* byte);

// A byte sink appending to a std::string.
int32_t PushByte(void* sink, char byte);

// Parses text; *tree receives what the parser delivered. Checks that the
// code is one the parser may return and that a tree comes back exactly
// with the codes that deliver one. Returns the code.
int32_t Parse(const std::string& text, PTree** tree);

// Writes the tree with each of the three writers; the text of the
// everything-writer goes to *all (may be null). Each writer must finish
// with a code it documents.
void WriteAll(PTree* tree, std::string* all);

// Releases a record's texts, chains and both expanded date lists.
void ReleaseRecord(PropertyParam* record);

// True when code is one the parser documents.
bool IsParserCode(int32_t code);
// True when the parser delivers a tree with this code.
bool DeliversTree(int32_t code);

// Appends to a log that two readings are compared by: a number as its
// bytes, a text with its length (a null text as "N"), a run of bytes with
// its length, and a tree down to each count, flag and property line.
void Put(std::string* log, uint64_t n);
void Put(std::string* log, const char* text);
void PutBytes(std::string* log, const char* bytes, size_t n);
void PutTree(std::string* log, const PTree* tree);

// What a tree parse hands back, for a target to pass its addresses to the
// parse; released when it goes.
struct TreeParse {
    TreeParse();
    ~TreeParse();
    TreeParse(const TreeParse&) = delete;
    TreeParse& operator=(const TreeParse&) = delete;

    // Checks that a tree came exactly with a code that delivers one, and
    // logs the code, both texts, the VERSION and the tree.
    void Log(int32_t code, std::string* log) const;

    PTree* tree = nullptr;
    char* errors = nullptr;
    char* warnings = nullptr;
    int32_t versionFound = -1;
    char version[VCAL_PARSER_VERSION_SIZE];
};

}  // namespace fuzz

#endif
