/*
 * parser_verify.cpp - the parser's whole-block checks (required and
 * misplaced properties), the BEGIN/END line check, and the small pieces
 * every parser stage shares: the message sink and the line source.
 *
 * Which property belongs where is read from the PropertyFlags layout: the
 * calendar group is the run DAYLIGHT..VERSION, the entity group the run
 * ATTACH..DUE, so a flag added in the wrong place shows up here at once.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kvlib/alloc.h"
#include "vcal/chars.h"
#include "vcal/fail.h"
#include "vcal/check_internal.h"
#include "vcal/parser_internal.h"

namespace vcal_parser {

namespace {

// BEGIN and END name at most this many letters of the block name.
constexpr int32_t kBlockNameMax = 14;

constexpr std::size_t kLineEndLength = 2;  // CR LF

bool EndsWithLineEnd(const vcal_reader::LineBuffer& b) {
    return b.length >= kLineEndLength && b.text[b.length - 2] == '\r' &&
           b.text[b.length - 1] == '\n';
}

using vcal_chars::IsBlankOrTab;
using vcal_chars::IsLetter;
using vcal_chars::Upper;

bool AnySet(const int32_t* first, const int32_t* last) {
    for (; first <= last; ++first)
        if (*first != 0) return true;
    return false;
}

}  // namespace

Messages::Messages(char** errText, char** warnText)
    : err(vcal_messages::OpenMessageText(errText)),
      warn(warnText == errText ? vcal_messages::MessageText{nullptr, 0, 0}
                               : vcal_messages::OpenMessageText(warnText)),
      sharedText(warnText != nullptr && warnText == errText) {}

int32_t Messages::Append(uint16_t kind, const char* message, bool toWarning) {
    // A warning text that is the error text itself is served through err,
    // so the two never hold different lengths for one text.
    vcal_messages::MessageText* warnText = sharedText ? &err : &warn;
    const bool warning = toWarning && warnText->text != nullptr && vCal_IsWarningKind(kind);
    int32_t rc = vcal_messages::AppendMessage(&err, warning ? warnText : nullptr, kind, message);
    if (rc == VCAL_OK && !warning) ++errors;
    return rc;
}

int32_t Messages::Add(int32_t number, uint16_t kind, uint32_t line, const int32_t* position,
                      bool toWarning) {
    char buffer[VCAL_MESSAGE_BUFFER_SIZE] = {};
    int32_t rc = vCal_MakeErrMesg(buffer, number, &line, position);
    if (rc != VCAL_OK) return rc;
    return Append(kind, buffer, toWarning);
}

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

int32_t VerifyAllProperty(const PropertyFlags& flags, Messages* msgs, uint32_t line, int32_t kind) {
    static constexpr const char* kSelf = "vCal_VerifyAllProperty";
    static constexpr const char* kStep = "vCal_AppendErrMesg";
    int32_t rc = VCAL_OK;
    if (kind == VCAL_BLOCK_CALENDAR) {
        if (flags.hasVersion == 0) {
            char buffer[VCAL_MESSAGE_BUFFER_SIZE] = {};
            rc = vCal_MakeErrMesg(buffer, VCAL_MSG_VERSION_MISSING, nullptr, nullptr);
            if (rc == VCAL_OK) rc = msgs->Append(VCAL_PROP_VERSION, buffer);
            if (rc != VCAL_OK) return FailStep(rc, kSelf, kStep, 1);
        }
        if (AnySet(&flags.hasAttach, &flags.hasDue)) {
            rc = msgs->Add(VCAL_MSG_ENTITY_IN_CALENDAR, VCAL_KIND_MISPLACED, line, nullptr, false);
            if (rc != VCAL_OK) return FailStep(rc, kSelf, kStep, 2);
        }
        return VCAL_OK;
    }
    if (kind != VCAL_BLOCK_EVENT && kind != VCAL_BLOCK_TODO) return VCAL_OK;
    if (AnySet(&flags.hasDaylight, &flags.hasVersion)) {
        const int32_t number =
            kind == VCAL_BLOCK_EVENT ? VCAL_MSG_CALENDAR_IN_EVENT : VCAL_MSG_CALENDAR_IN_TODO;
        rc = msgs->Add(number, VCAL_KIND_MISPLACED, line, nullptr, false);
        if (rc != VCAL_OK) return FailStep(rc, kSelf, kStep, 3);
    }
    if (kind == VCAL_BLOCK_EVENT) {
        if (flags.hasDtStart == 0) {
            rc = msgs->Add(VCAL_MSG_START_MISSING, VCAL_KIND_MISSING_START_END, line, nullptr,
                           false);
            if (rc != VCAL_OK) return FailStep(rc, kSelf, kStep, 4);
        }
        if (flags.hasDtEnd == 0) {
            rc = msgs->Add(VCAL_MSG_END_MISSING, VCAL_KIND_MISSING_START_END, line, nullptr, false);
            if (rc != VCAL_OK) return FailStep(rc, kSelf, kStep, 5);
        }
    }
    return VCAL_OK;
}

}  // namespace vcal_parser

extern "C" {

int32_t vCal_VerifyAllProperty(const PropertyFlags* flags, char** errmesg, char** warning,
                               uint32_t line, int32_t kind) {
    if (flags == nullptr || errmesg == nullptr)
        return vcal_parser::Fail(VCAL_ERR_NULL_ARG, "vCal_VerifyAllProperty (nullptr)");
    vcal_parser::Messages msgs{errmesg, warning};
    return vcal_parser::VerifyAllProperty(*flags, &msgs, line, kind);
}

int32_t vCal_VerifyBeginEndLine(const char* line, char* buffer, uint32_t lineNumber) {
    if (buffer == nullptr) return 0;
    buffer[0] = '\0';
    if (line == nullptr) return 0;
    if (vcal_parser::IsPlainBlockLine(line)) return 1;
    int failed = 0;  // message of the last failed step
    int32_t failedAt = 0;
    int32_t i = 0;

    // The keyword: letters only, up to the separator.
    while (line[i] != '\0' && line[i] != ':' && !vcal_parser::IsBlankOrTab(line[i])) {
        if (!vcal_parser::IsLetter(line[i])) failed = VCAL_MSG_MISSING_COLON;
        ++i;
    }
    while (vcal_parser::IsBlankOrTab(line[i])) ++i;
    if (line[i] == ':') {
        ++i;
    } else {
        failed = VCAL_MSG_MISSING_COLON;
    }
    while (vcal_parser::IsBlankOrTab(line[i])) ++i;

    char name[vcal_parser::kBlockNameMax + 1];
    int32_t n = 0;
    while (n < vcal_parser::kBlockNameMax && vcal_parser::IsLetter(line[i]))
        name[n++] = vcal_parser::Upper(line[i++]);
    name[n] = '\0';
    // The length picks the one block name that can match, so at most one
    // comparison runs.
    const auto is = [&](const char* block, std::size_t size) {
        return static_cast<std::size_t>(n) == size && std::memcmp(name, block, size) == 0;
    };
    if (!is("VCALENDAR", 9) && !is("VEVENT", 6) && !is("VTODO", 5)) failed = VCAL_MSG_INVALID_VALUE;

    while (vcal_parser::IsBlankOrTab(line[i])) ++i;
    if (line[i] != '\r' && line[i] != '\0') {
        failed = VCAL_MSG_ILLEGAL_CHARACTER;
        failedAt = i;
    }
    if (failed == 0) return 1;
    vCal_MakeErrMesg(buffer, failed, &lineNumber,
                     failed == VCAL_MSG_ILLEGAL_CHARACTER ? &failedAt : nullptr);
    return 0;
}

}  // extern "C"
