/*
 * record_names.h - the words a record's enumerated fields are shown by
 * outside the engine: in the tool's agenda and JSON and in the page's
 * JSON, so both show an item the same way.
 */
#ifndef VCAL_RECORD_NAMES_H
#define VCAL_RECORD_NAMES_H

#include "vcal/vcal_record.h"

namespace vcal_names {

// "holiday", "miscellaneous", "away" or "other" for the record's
// Categories field; "" when the item has no CATEGORIES property.
const char* CategoryName(const PropertyParam& record);

// The CLASS word by the item type's numbering; "" without CLASS.
const char* ClassName(const PropertyParam& record);

}  // namespace vcal_names

#endif  // VCAL_RECORD_NAMES_H
