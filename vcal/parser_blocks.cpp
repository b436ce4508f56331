/*
 * parser_blocks.cpp - the VEVENT and VTODO block readers.
 *
 * Events and to-dos have one layout and one grammar; a single template
 * reads both, with a small traits record for the names, codes and
 * messages that differ. Property lines are appended through a local tail
 * pointer, so a block of any size is read in linear time.
 */
#include <cstdlib>

#include "vcal/check_internal.h"
#include "vcal/parser_internal.h"
#include "vcal/vcal_check.h"

namespace vcal_parser {

namespace {

template <typename Entity>
struct Block;

template <>
struct Block<VEventNode> {
    static constexpr const char* kSelf = "vCal_GetVEventFromStream";
    static constexpr const char* kCreate = "vCal_CreateVEventNode";
    static constexpr BlockName kBlock = BlockName::kEvent;
    static constexpr uint16_t kLineKind = VCAL_KIND_EVENT_LINE;
    static constexpr int32_t kEndExpected = VCAL_MSG_END_VEVENT_EXPECTED;
    static int32_t Create(VEventNode** node) { return vCal_CreateVEventNode(node); }
    static void Destroy(VEventNode** node) { vCal_DestroyVEventList(node); }
};

template <>
struct Block<VTodoNode> {
    static constexpr const char* kSelf = "vCal_GetVTodoFromStream";
    static constexpr const char* kCreate = "vCal_CreateVTodoNode";
    static constexpr BlockName kBlock = BlockName::kTodo;
    static constexpr uint16_t kLineKind = VCAL_KIND_TODO_LINE;
    static constexpr int32_t kEndExpected = VCAL_MSG_END_VTODO_EXPECTED;
    static int32_t Create(VTodoNode** node) { return vCal_CreateVTodoNode(node); }
    static void Destroy(VTodoNode** node) { vCal_DestroyVTodoList(node); }
};

// Reads the property lines up to the block's END line. Returns 0 with the
// node, VCAL_ERR_BROKEN_BLOCK for a foreign BEGIN or END,
// VCAL_ERR_END_OF_STREAM when the stream ended first, or a reader or memory
// code; src->line is null afterwards.
template <typename Entity>
int32_t ReadBlock(LineSource* src, const char* const* table, Messages* msgs, Entity** out) {
    using B = Block<Entity>;
    *out = nullptr;
    int32_t rc = src->Next(B::kSelf, 1);
    if (rc != VCAL_OK) return rc;
    Entity* node = nullptr;
    if ((rc = B::Create(&node)) != VCAL_OK) {
        src->Drop();
        return FailStep(rc, B::kSelf, B::kCreate, 1);
    }

    PropertyNode* tail = nullptr;
    PropertyNode scratch{};  // the line being checked when lines are not kept
    char buffer[VCAL_MESSAGE_BUFFER_SIZE];
    for (;;) {
        if (src->line == nullptr) {
            rc = VCAL_ERR_END_OF_STREAM;
            break;
        }
        if (src->IsEdge()) break;
        VCAL_COUNT_UP(node->propertyCount);
        const uint32_t lineNumber = *src->lineCounter;
        PropertyNode* prop = nullptr;
        if (src->keepLines) {
            rc = src->TakeProperty(table, &prop);
        } else {
            bool known = false;
            rc = src->BorrowProperty(table, &scratch, &known);
            if (known) prop = &scratch;
        }
        if (rc != VCAL_OK) {
            rc = FailStep(rc, B::kSelf, "vCal_GetPropertyFromLine", 1);
            break;
        }
        if (prop != nullptr) {
            if (prop != &scratch) {  // a borrowed line is checked, not kept
                if (tail != nullptr)
                    tail->next = prop;
                else
                    node->properties = prop;
                tail = prop;
            }
            buffer[0] = '\0';
            // Checks that accept a value may still leave a message; inside
            // a block only a rejection is reported.
            if (vcal_check::VerifyPropertyAt(prop, &node->propertyFlags, buffer, lineNumber,
                                             src->valueAt) == 0 &&
                buffer[0] != '\0' && (rc = msgs->Append(prop->id, buffer)) != VCAL_OK) {
                rc = FailStep(rc, B::kSelf, "vCal_AppendErrMesg", 1);
                break;
            }
        } else {
            src->Drop();
            if ((rc = msgs->Add(VCAL_MSG_UNKNOWN_PROPERTY, VCAL_KIND_UNKNOWN_PROPERTY,
                                lineNumber)) != VCAL_OK) {
                rc = FailStep(rc, B::kSelf, "vCal_AppendErrMesg", 2);
                break;
            }
        }
        if ((rc = src->Next(B::kSelf, 2)) != VCAL_OK) break;
    }

    if (rc == VCAL_OK) {
        const uint32_t lineNumber = *src->lineCounter;
        if (src->Is(Edge::kEnd, B::kBlock)) {
            if (vCal_VerifyBeginEndLine(src->line, buffer, lineNumber) == 0 &&
                (rc = msgs->Append(B::kLineKind, buffer)) != VCAL_OK)
                rc = FailStep(rc, B::kSelf, "vCal_AppendErrMesg", 3);
        } else {
            rc = msgs->Add(B::kEndExpected, VCAL_KIND_STRUCTURE, lineNumber);
            if (rc == VCAL_OK)
                rc = msgs->Add(VCAL_MSG_CANNOT_RECOVER, VCAL_KIND_STRUCTURE, lineNumber);
            rc = rc == VCAL_OK ? VCAL_ERR_BROKEN_BLOCK
                               : FailStep(rc, B::kSelf, "vCal_AppendErrMesg", 4);
        }
    }
    src->Drop();
    if (rc != VCAL_OK) {
        B::Destroy(&node);
        return rc;
    }
    *out = node;
    return VCAL_OK;
}

template <typename Entity>
int32_t ReadBlockFromStream(void* streamptr, vCal_NextByteGetFunc next, Entity** node,
                            char* lookAhead, const char* const* table, uint32_t* lineCounter,
                            char** errmesg, char** warning) {
    if (node == nullptr || next == nullptr || lookAhead == nullptr || lineCounter == nullptr ||
        errmesg == nullptr) {
        if (node != nullptr) *node = nullptr;
        return Fail(VCAL_ERR_NULL_ARG, Block<Entity>::kSelf);
    }
    LineSource src(streamptr, next, lookAhead, lineCounter);
    src.standardTable = IsStandardTable(table);
    Messages msgs{errmesg, warning};
    const int32_t rc = ReadBlock(&src, table, &msgs, node);
    src.Release();
    return rc;
}

}  // namespace

int32_t ReadVEvent(LineSource* src, const char* const* table, Messages* msgs, VEventNode** node) {
    return ReadBlock(src, table, msgs, node);
}

int32_t ReadVTodo(LineSource* src, const char* const* table, Messages* msgs, VTodoNode** node) {
    return ReadBlock(src, table, msgs, node);
}

}  // namespace vcal_parser

extern "C" {

int32_t vCal_GetVEventFromStream(void* streamptr, vCal_NextByteGetFunc NextByteGet,
                                 VEventNode** node, char* lookAhead, const char* const* table,
                                 uint32_t* lineCounter, char** errmesg, char** warning) {
    return vcal_parser::ReadBlockFromStream(streamptr, NextByteGet, node, lookAhead, table,
                                            lineCounter, errmesg, warning);
}

int32_t vCal_GetVTodoFromStream(void* streamptr, vCal_NextByteGetFunc NextByteGet, VTodoNode** node,
                                char* lookAhead, const char* const* table, uint32_t* lineCounter,
                                char** errmesg, char** warning) {
    return vcal_parser::ReadBlockFromStream(streamptr, NextByteGet, node, lookAhead, table,
                                            lineCounter, errmesg, warning);
}

}  // extern "C"
