// record_names.cpp - the words of a record's category and class.
//
// Events and to-dos number their classes differently (the record keeps
// each kind's own numbering), so the class word is looked up by kind.
#include "vcal/record_names.h"

namespace vcal_names {
namespace {

constexpr const char* kEventClass[] = {"", "CONFIDENTIAL", "PRIVATE", "PUBLIC"};
constexpr const char* kTodoClass[] = {"", "PUBLIC", "PRIVATE", "CONFIDENTIAL"};
constexpr int kClassWords = sizeof kEventClass / sizeof kEventClass[0];

}  // namespace

const char* CategoryName(const PropertyParam& record) {
    if (record.PropertyFlags.hasCategories == 0) return "";
    switch (record.Categories) {
    case VCAL_CATEGORY_HOLIDAY: return "holiday";
    case VCAL_CATEGORY_MISCELLANEOUS: return "miscellaneous";
    case VCAL_CATEGORY_AWAY: return "away";
    default: return "other";
    }
}

const char* ClassName(const PropertyParam& record) {
    if (record.PropertyFlags.hasClass == 0) return "";
    if (record.Class < 0 || record.Class >= kClassWords) return "";
    return record.ItemType == VCAL_ITEM_TODO ? kTodoClass[record.Class] : kEventClass[record.Class];
}

}  // namespace vcal_names
