/* date_recur.cpp - the date recurrence generator (being written). */
#include "kvlib/kv_daterecur.h"

extern "C" int32_t KV_DateGenRecur(uint32_t, const RecurParam*, HList* output, uint32_t) {
    if (output != nullptr) *output = nullptr;
    return KV_RECUR_ERR_NO_LIST_FLAG;
}
