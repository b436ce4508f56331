/*
 * line_source.cpp - the parser's line source: the reader on the parse's
 * stream, one reused buffer for every line, and the step that turns a
 * recognised property line into a node of the tree.
 *
 * The buffer stays with the source for the whole parse; a node gets an
 * exact-size copy of its line, so the tree holds about the bytes of the
 * file and not one buffer's worth per line.
 */
#include <cstring>

#include "kvlib/alloc.h"
#include "vcal/check_internal.h"
#include "vcal/parser_internal.h"
#include "vcal/vcal_tree.h"

namespace vcal_parser {

namespace {

constexpr std::size_t kLineEndLength = 2;  // CR LF

bool EndsWithLineEnd(const vcal_reader::LineBuffer& b) {
    return b.length >= kLineEndLength && b.text[b.length - 2] == '\r' &&
           b.text[b.length - 1] == '\n';
}

}  // namespace

LineSource::LineSource(void* stream, vCal_NextByteGetFunc next, char* lookAhead,
                       uint32_t* lineCounter)
    : stream(stream), next(next), lookAhead(lookAhead), lineCounter(lineCounter) {}

int32_t LineSource::Next(const char* caller, int site) {
    Drop();
    if (ended) return VCAL_OK;
    int32_t rc = vcal_reader::ReadLine(stream, next, &buffer, lookAhead, lineCounter);
    if (rc == VCAL_ERR_END_OF_STREAM) {
        ended = true;  // the text that came with the end is still a line
        if (buffer.length != 0) line = buffer.text;
        kind = ClassifyLine(line);
        return VCAL_OK;
    }
    if (rc != VCAL_OK) return FailStep(rc, caller, "vCal_GetALineFromStream", site);
    if (buffer.length == 0)
        return FailStep(VCAL_ERR_NO_LINE, caller, "vCal_GetALineFromStream", site);
    line = buffer.text;
    kind = ClassifyLine(line);
    return VCAL_OK;
}

namespace {

// Lines in the tree end with CR LF. A line the reader ended at a 0 byte or
// at the end of the stream has none; written back as it stands and
// followed by the writer's CR LF, a final "=" of a quoted-printable value
// would read as a soft break and swallow the next line.
int32_t CompleteLineEnd(vcal_reader::LineBuffer* buffer) {
    if (EndsWithLineEnd(*buffer)) return VCAL_OK;
    const std::size_t need = buffer->length + kLineEndLength + 1;
    if (need > buffer->size) {
        char* grown = static_cast<char*>(kv_alloc::Realloc(buffer->text, need));
        if (grown == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "vCal_GetPropertyFromLine (malloc)");
        buffer->text = grown;
        buffer->size = need;
    }
    std::memcpy(buffer->text + buffer->length, "\r\n", kLineEndLength + 1);
    buffer->length += kLineEndLength;
    return VCAL_OK;
}

}  // namespace

int32_t LineSource::TakeProperty(const char* const* table, PropertyNode** prop) {
    *prop = nullptr;
    valueAt = vcal_check::kValueUnknown;
    const int32_t id =
        standardTable ? vcal_words::StandardToken(line, buffer.size) : vCal_GetToken(table, line);
    if (id == VCAL_PROP_NONE) return VCAL_OK;
    if (standardTable) valueAt = PlainValueAt(line, id);
    // vCal_CreatePropertyNode, inline: this runs once per property line.
    PropertyNode* node = static_cast<PropertyNode*>(kv_alloc::Malloc(sizeof(PropertyNode)));
    if (node == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "vCal_CreatePropertyNode (malloc)");
    node->id = 0;
    node->line = nullptr;
    node->next = nullptr;
    if (const int32_t rc = CompleteLineEnd(&buffer); rc != VCAL_OK) {
        vCal_DestroyPropertyList(&node);
        return rc;
    }
    // The tree gets an exact-size copy and the read buffer stays for the
    // next line: lines average some 30 bytes while the buffer starts near
    // 80, so handing the buffer over made the tree several times the size
    // of the file it came from.
    char* copy = static_cast<char*>(kv_alloc::Malloc(buffer.length + 1));
    if (copy == nullptr) {
        vCal_DestroyPropertyList(&node);
        return Fail(VCAL_ERR_NO_MEMORY, "vCal_GetPropertyFromLine (malloc)");
    }
    std::memcpy(copy, buffer.text, buffer.length + 1);
    node->id = static_cast<uint16_t>(id);
    node->line = copy;
    *prop = node;
    line = nullptr;
    return VCAL_OK;
}

int32_t LineSource::BorrowProperty(const char* const* table, PropertyNode* scratch, bool* known) {
    *known = false;
    valueAt = vcal_check::kValueUnknown;
    const int32_t id =
        standardTable ? vcal_words::StandardToken(line, buffer.size) : vCal_GetToken(table, line);
    if (id == VCAL_PROP_NONE) return VCAL_OK;
    if (standardTable) valueAt = PlainValueAt(line, id);
    // The checks see the line exactly as the tree would hold it.
    if (const int32_t rc = CompleteLineEnd(&buffer); rc != VCAL_OK) return rc;
    scratch->id = static_cast<uint16_t>(id);
    scratch->line = buffer.text;
    scratch->next = nullptr;
    *known = true;
    line = nullptr;
    return VCAL_OK;
}

void LineSource::Release() {
    kv_alloc::Free(buffer.text);
    buffer = vcal_reader::LineBuffer{};
    line = nullptr;
}

bool IsStandardTable(const char* const* table) {
    if (table == nullptr) return false;
    for (int i = 0; i <= VCAL_PROP_COUNT; ++i)
        if (table[i] != vCal_PropertyNames[i] &&
            (table[i] == nullptr || vCal_PropertyNames[i] == nullptr ||
             std::strcmp(table[i], vCal_PropertyNames[i]) != 0))
            return false;
    return true;
}

}  // namespace vcal_parser
