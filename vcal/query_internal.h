/*
 * query_internal.h - what the query interface's files share.
 */
#ifndef VCAL_QUERY_INTERNAL_H
#define VCAL_QUERY_INTERNAL_H

#include <cstdint>

#include "vcal/fail.h"
#include "vcal/vcal_record.h"

namespace vcal_query {

using vcal_fail::Fail;

// Releases everything a converted record holds, its two rule-date lists
// included, leaving it empty.
void ReleaseRecord(PropertyParam* record);

}  // namespace vcal_query

#endif
