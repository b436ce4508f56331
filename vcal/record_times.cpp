// Date-valued properties: single times (COMPLETED, DCREATED, DUE, DTEND,
// DTSTART) and the date lists of EXDATE and RDATE.
//
// A date list is converted into a chain of its own and hung behind the
// record's head only when every date converted, so a bad later EXDATE
// leaves the earlier chain intact. Nodes are appended through a tail
// pointer: a list of many dates costs one pass.
#include <cstdint>
#include <cstdlib>

#include "kvlib/alloc.h"
#include "vcal/record_internal.h"
#include "vcal/vcal_datetime.h"

using namespace vcal_record;

namespace vcal_record {

int32_t ConvertTime(const char* text, uint32_t* result, const char* dayLightRule,
                    int32_t utcOffset) {
    if (utcOffset > INT16_MAX) utcOffset = INT16_MAX;
    if (utcOffset < INT16_MIN) utcOffset = INT16_MIN;
    const int16_t offset = static_cast<int16_t>(utcOffset);
    return vCal_ConvertDateStrToMinute(text, result, dayLightRule, &offset);
}

}  // namespace vcal_record

namespace {

void FreeChain(MultiDate* node) {
    while (node != nullptr) {
        MultiDate* next = node->Next;
        kv_alloc::Free(node);
        node = next;
    }
}

}  // namespace

extern "C" int32_t GetTarvapiTimeFromStr(uint32_t* field, const char* line,
                                         const char* dayLightRule, int32_t utcOffset) {
    if (field == nullptr || line == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "GetTarvapiTimeFromStr (null pointer)");
    int32_t pos = ValuePos(line);
    if (pos < 0) return Fail(VCAL_ERR_BAD_PROPERTY_STR, "GetTarvapiTimeFromStr (property str)");
    char token[kDateTokenSize];
    vCal_GetOneDateFromLine(token, line, &pos);
    uint32_t time = 0;
    const int32_t code = ConvertTime(token, &time, dayLightRule, utcOffset);
    if (code != 0) return Fail(code, "GetTarvapiTimeFromStr: vCal_ConvertDateStrToMinute");
    *field = time;
    return 0;
}

extern "C" int32_t GetMultiTarvapiTimeFromStr(MultiDate* head, const char* line,
                                              const char* dayLightRule, int32_t utcOffset) {
    if (head == nullptr || line == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "GetMultiTarvapiTimeFromStr (null pointer)");
    int32_t pos = ValuePos(line);
    if (pos < 0)
        return Fail(VCAL_ERR_BAD_PROPERTY_STR, "GetMultiTarvapiTimeFromStr (property str)");

    MultiDate* first = nullptr;
    MultiDate** tail = &first;
    for (;;) {
        char token[kDateTokenSize];
        const int32_t atLineEnd = vCal_GetOneDateFromLine(token, line, &pos);
        const bool read = token[0] != kNul;
        if (read) {
            auto* node = static_cast<MultiDate*>(kv_alloc::Malloc(sizeof(MultiDate)));
            if (node == nullptr) {
                FreeChain(first);
                return Fail(VCAL_ERR_NO_MEMORY, "GetMultiTarvapiTimeFromStr (malloc)");
            }
            node->Time = 0;
            node->Next = nullptr;
            *tail = node;
            tail = &node->Next;
            const int32_t code = ConvertTime(token, &node->Time, dayLightRule, utcOffset);
            if (code != 0) {
                FreeChain(first);
                return Fail(code, "GetMultiTarvapiTimeFromStr: vCal_ConvertDateStrToMinute");
            }
            if (atLineEnd) break;
        }
        if (line[pos] == ';') {
            ++pos;
        } else if (!read) {
            break;  // the end of the text, or a character such as ","
        }
    }
    vCal_FreeMultiDate(head);
    head->Next = first;
    return 0;
}
