// Item records in tests: what a conversion left in a record released in
// one call, and a record that releases itself.
#ifndef VCAL_TESTS_SUPPORT_RECORDS_H
#define VCAL_TESTS_SUPPORT_RECORDS_H

#include <cstring>

#include "vcal/vcal_record.h"

namespace vcal_test {

// Releases everything a converted record holds, its two rule-date lists
// included; the record holds nothing afterwards.
void ReleaseRecord(PropertyParam* record);

// A record that starts zeroed and releases what it holds when it goes.
struct Record {
    Record() { std::memset(&r, 0, sizeof r); }
    ~Record() { Release(); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    void Release() { ReleaseRecord(&r); }

    PropertyParam r;
};

}  // namespace vcal_test

#endif
