/*
 * Frees a record's general contents first, then whichever of its two rule-date lists is not null.
 */
#include "support/records.h"

#include "kvlib/kv_list.h"

namespace vcal_test {

void ReleaseRecord(PropertyParam* record) {
    vCal_FreePropertyParam(record);
    if (record->RRuleDates != nullptr) KV_ListDestroy(&record->RRuleDates);
    if (record->ExRuleDates != nullptr) KV_ListDestroy(&record->ExRuleDates);
}

}  // namespace vcal_test
