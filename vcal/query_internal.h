/*
 * query_internal.h - what the query interface's files share.
 */
#ifndef VCAL_QUERY_INTERNAL_H
#define VCAL_QUERY_INTERNAL_H

#include <cstdint>

#include "vcal/vcal_record.h"

namespace vcal_query {

// Logs code under message (log id 2) and returns it.
int32_t Fail(int32_t code, const char* message);

// Releases everything a converted record holds, its two rule-date lists
// included, leaving it empty.
void ReleaseRecord(PropertyParam* record);

}  // namespace vcal_query

#endif
