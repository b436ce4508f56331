// Conversion of one VEVENT or VTODO node into an item record.
//
// The node's property lines are walked once, in order, each handed to the
// step for its property. A line that fails does not end the walk: a bad
// DCREATED or RNUM is only a warning to the parser, which keeps the item,
// and stopping there would leave the item's start, end and title behind.
// The failing property loses its presence flag (unless another of its
// lines converted) and the first failure's code is returned. The
// recurrence rules are expanded after the walk from the last DTSTART that
// converted, because a rule is anchored at the item's start date. A rule
// that cannot be read clears its presence flag, so no reader of the record
// takes the item for recurring.
#include <cstring>

#include "vcal/record_internal.h"
#include "vcal/vcal_recur.h"

using namespace vcal_record;

namespace {

// The record's text fields, collected line by line during the walk.
enum TextIndex {
    kAttach,
    kAttendee,
    kDescription,
    kLocation,
    kRelatedTo,
    kResources,
    kSummary,
    kUid,
    kTextCount
};

// What the walk remembers for the texts and the expansions.
struct Walk {
    PropertyParam* record;
    uint16_t itemType;
    const char* dayLightRule;
    int32_t utcOffset;
    const char* dtstartLine = nullptr;  // last DTSTART that converted
    const char* rruleLine = nullptr;
    const char* exruleLine = nullptr;
    TextField texts[kTextCount] = {};
};

using Step = int32_t (*)(Walk&, const char* line);

struct Row {
    uint16_t id;
    Step step;
    const char* failText;  // logged by the conversion when the step fails
};

// The RecordSkip part each left-out property belongs to; 0 for the rest.
uint32_t PartOf(uint16_t id) {
    switch (id) {
    case VCAL_PROP_EXDATE:
    case VCAL_PROP_RDATE: return kSkipDateLists;
    case VCAL_PROP_ATTACH:
    case VCAL_PROP_ATTENDEE:
    case VCAL_PROP_RELATED_TO:
    case VCAL_PROP_RESOURCES:
    case VCAL_PROP_UID: return kSkipLinkTexts;
    case VCAL_PROP_AALARM:
    case VCAL_PROP_DALARM:
    case VCAL_PROP_DCREATED:
    case VCAL_PROP_COMPLETED: return kSkipBookkeeping;
    default: return 0;
    }
}

// What a row of an item list reads (kSkipBeyondRow), DESCRIPTION aside.
bool ShownInRow(uint16_t id) {
    return id == VCAL_PROP_SUMMARY || id == VCAL_PROP_CATEGORIES || id == VCAL_PROP_STATUS;
}

int32_t Text(Walk& w, TextIndex field, const char* line) {
    return AppendTextValue(w.texts[field], line, false);
}

int32_t Time(Walk& w, uint32_t* field, const char* line) {
    return GetTarvapiTimeFromStr(field, line, w.dayLightRule, w.utcOffset);
}

// Resources are held one per line: ";" become line feeds as they arrive.
int32_t Resources(Walk& w, const char* line) {
    return AppendTextValue(w.texts[kResources], line, true);
}

int32_t DtStart(Walk& w, const char* line) {
    const int32_t code = Time(w, &w.record->DTStart, line);
    if (code == 0) w.dtstartLine = line;
    return code;
}

constexpr Row kRows[] = {
    {VCAL_PROP_AALARM,
     [](Walk& w, const char* l) {
         return GetAlarmFromStr(&w.record->AAlarm, l, w.dayLightRule, w.utcOffset);
     },
     "ChangeFormatPTreeToCTime: GetAlarmFromStr 1"},
    {VCAL_PROP_ATTACH, [](Walk& w, const char* l) { return Text(w, kAttach, l); },
     "ChangeFormatPTreeToCTime: vCal_mallocCopy2ndStrValueInFirst_QP 1"},
    {VCAL_PROP_ATTENDEE, [](Walk& w, const char* l) { return Text(w, kAttendee, l); },
     "ChangeFormatPTreeToCTime: vCal_mallocCopy2ndStrValueInFirst_QP 2"},
    {VCAL_PROP_CATEGORIES,
     [](Walk& w, const char* l) { return GetCategories(&w.record->Categories, l); },
     "ChangeFormatPTreeToCTime: GetCategories"},
    {VCAL_PROP_CLASS,
     [](Walk& w, const char* l) { return GetClass(&w.record->Class, l, w.itemType); },
     "ChangeFormatPTreeToCTime: GetCLass"},
    {VCAL_PROP_COMPLETED, [](Walk& w, const char* l) { return Time(w, &w.record->Completed, l); },
     "ChangeFormatPTreeToCTime: GetTarvapiTimeFromStr 1"},
    {VCAL_PROP_DALARM,
     [](Walk& w, const char* l) {
         return GetAlarmFromStr(&w.record->DAlarm, l, w.dayLightRule, w.utcOffset);
     },
     "ChangeFormatPTreeToCTime: GetAlarmFromStr 2"},
    {VCAL_PROP_DCREATED, [](Walk& w, const char* l) { return Time(w, &w.record->DCreated, l); },
     "ChangeFormatPTreeToCTime: GetTarvapiTimeFromStr 2"},
    {VCAL_PROP_DESCRIPTION, [](Walk& w, const char* l) { return Text(w, kDescription, l); },
     "ChangeFormatPTreeToCTime: vCal_mallocCopy2ndStrValueInFirst_QP 3"},
    {VCAL_PROP_DUE, [](Walk& w, const char* l) { return Time(w, &w.record->Due, l); },
     "ChangeFormatPTreeToCTime: GetTarvapiTimeFromStr 3"},
    {VCAL_PROP_DTEND, [](Walk& w, const char* l) { return Time(w, &w.record->DTEnd, l); },
     "ChangeFormatPTreeToCTime: GetTarvapiTimeFromStr 4"},
    {VCAL_PROP_DTSTART, DtStart, "ChangeFormatPTreeToCTime: GetTarvapiTimeFromStr 5"},
    {VCAL_PROP_EXDATE,
     [](Walk& w, const char* l) {
         return GetMultiTarvapiTimeFromStr(&w.record->ExDate, l, w.dayLightRule, w.utcOffset);
     },
     "ChangeFormatPTreeToCTime: GetMultiTarvapiTimeFromStr 1"},
    {VCAL_PROP_LOCATION, [](Walk& w, const char* l) { return Text(w, kLocation, l); },
     "ChangeFormatPTreeToCTime: vCal_mallocCopy2ndStrValueInFirst_QP 4"},
    {VCAL_PROP_PRIORITY,
     [](Walk& w, const char* l) { return GetPriorityFromStr(&w.record->Priority, l, w.itemType); },
     "ChangeFormatPTreeToCTime: GetPriorityFromStr"},
    {VCAL_PROP_RDATE,
     [](Walk& w, const char* l) {
         return GetMultiTarvapiTimeFromStr(&w.record->RDate, l, w.dayLightRule, w.utcOffset);
     },
     "ChangeFormatPTreeToCTime: GetMultiTarvapiTimeFromStr 2"},
    {VCAL_PROP_RELATED_TO, [](Walk& w, const char* l) { return Text(w, kRelatedTo, l); },
     "ChangeFormatPTreeToCTime: vCal_mallocCopy2ndStrValueInFirst_QP 5"},
    {VCAL_PROP_RESOURCES, Resources,
     "ChangeFormatPTreeToCTime: vCal_mallocCopy2ndStrValueInFirst_QP 6"},
    {VCAL_PROP_RNUM, [](Walk& w, const char* l) { return GetNumberFromStr(&w.record->RNum, l); },
     "ChangeFormatPTreeToCTime: GetNumberFromStr"},
    {VCAL_PROP_RRULE,
     [](Walk& w, const char* l) {
         w.rruleLine = l;
         return 0;
     },
     nullptr},
    {VCAL_PROP_STATUS, [](Walk& w, const char* l) { return GetStatus(w.record->Status, l); },
     "ChangeFormatPTreeToCTime: GetStatus"},
    {VCAL_PROP_SUMMARY, [](Walk& w, const char* l) { return Text(w, kSummary, l); },
     "ChangeFormatPTreeToCTime: vCal_mallocCopy2ndStrValueInFirst_QP 7"},
    {VCAL_PROP_TRANSP, [](Walk&, const char* l) { return GetTransp(l); },
     "ChangeFormatPTreeToCTime: GetTransp"},
    {VCAL_PROP_EXRULE,
     [](Walk& w, const char* l) {
         w.exruleLine = l;
         return 0;
     },
     nullptr},
    {VCAL_PROP_X, [](Walk&, const char* l) { return Get_X_(l); },
     "ChangeFormatPTreeToCTime: Get_X_"},
    // The export writes UID for every record that has the flag, so the
    // record must carry the text: without it every imported item with a
    // UID failed to export.
    {VCAL_PROP_UID, [](Walk& w, const char* l) { return Text(w, kUid, l); },
     "ChangeFormatPTreeToCTime: vCal_mallocCopy2ndStrValueInFirst_QP 8"},
};

// The step of each property id (null: the property is not converted).
struct StepTable {
    const Row* rows[VCAL_PROP_COUNT + 1] = {};
    constexpr StepTable() {
        for (const Row& row : kRows) rows[row.id] = &row;
    }
};
constexpr StepTable kSteps;

// Readers of the record trust a flag to mean that its field holds the
// value of one of the item's lines: a property none of whose lines
// converted loses its flag.
void ClearFailed(PropertyFlags* flags, const bool* failed, const bool* converted) {
    for (const Row& row : kRows) {
        if (!failed[row.id] || converted[row.id]) continue;
        if (int32_t* flag = vCal_PropertyFlagOf(flags, row.id)) *flag = 0;
    }
}

// Expands one rule line into *dates. Returns the code; *usable tells
// whether the rule could be read.
int32_t Expand(HList* dates, const char* rule, const char* dtstart, int32_t* usable) {
    const int32_t code = vCal_GenerateDateFromRrule(dates, rule, dtstart, usable);
    if (code != 0) return Fail(code, "ChangeFormatPTreeToCTime: vCal_GenerateDateFromRrule 1");
    return 0;
}

}  // namespace

extern "C" int32_t ChangeFormatPTreeToCTime(const void* itemNode, uint16_t itemType,
                                            PropertyParam* record, const char* dayLightRule,
                                            int32_t utcOffset) {
    return ConvertItem(itemNode, itemType, record, dayLightRule, utcOffset, kSkipNothing);
}

int32_t vcal_record::ConvertItem(const void* itemNode, uint16_t itemType, PropertyParam* record,
                                 const char* dayLightRule, int32_t utcOffset, uint32_t skip) {
    if (record == nullptr)
        return Fail(VCAL_ERR_NULL_RECORD, "ChangeFormatPTreeToCTime (PropertyParamPtr)");
    vCal_InitializePropertyParam(record);
    record->ItemType = itemType;
    if (itemType != VCAL_ITEM_EVENT && itemType != VCAL_ITEM_TODO)
        return Fail(VCAL_ERR_BAD_ITEM_TYPE, "ChangeFormatPTreeToCTime (no type)");
    if (itemNode == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "ChangeFormatPTreeToCTime (null pointer)");

    // Events and to-dos share one node layout.
    const auto* node = static_cast<const VEventNode*>(itemNode);
    std::memcpy(&record->PropertyFlags, &node->propertyFlags, sizeof(PropertyFlags));

    Walk walk{record, itemType, dayLightRule, utcOffset};
    // Per property id: its part is left out.
    bool leftOut[VCAL_PROP_COUNT + 1] = {};
    if (skip != kSkipNothing)
        for (const Row& row : kRows)
            leftOut[row.id] =
                (PartOf(row.id) & skip) != 0 || ((skip & kSkipBeyondRow) && !ShownInRow(row.id));
    bool converted[VCAL_PROP_COUNT + 1] = {};  // ids with a line that converted
    bool failed[VCAL_PROP_COUNT + 1] = {};     // ids with a line that did not
    char** const fields[kTextCount] = {&record->Attach,   &record->Attendee,  &record->Description,
                                       &record->Location, &record->RelatedTo, &record->Resources,
                                       &record->Summary,  &record->Uid};
    for (int k = 0; k < kTextCount; ++k) walk.texts[k] = OpenTextField(fields[k]);
    int32_t result = 0;
    auto walkLines = [&]() {
        for (const PropertyNode* property = node->properties; property != nullptr;
             property = property->next) {
            if (property->id > VCAL_PROP_COUNT || property->line == nullptr) continue;
            const Row* row = kSteps.rows[property->id];
            if (row == nullptr || leftOut[property->id]) continue;
            const int32_t code = row->step(walk, property->line);
            if (code != 0) {
                if (row->failText != nullptr) Fail(code, row->failText);
                if (result == 0) result = code;
                failed[property->id] = true;
                continue;
            }
            converted[property->id] = true;
        }
    };
    walkLines();
    if ((skip & kSkipBeyondRow) && !converted[VCAL_PROP_SUMMARY] &&
        node->propertyFlags.hasDescription) {
        // Without a summary the description is the row's title: its lines
        // alone are read now.
        for (const Row& row : kRows) leftOut[row.id] = row.id != VCAL_PROP_DESCRIPTION;
        walkLines();
    }

    PropertyFlags& flags = record->PropertyFlags;
    ClearFailed(&flags, failed, converted);
    if (skip & kSkipRuleDates) return result;
    if (walk.rruleLine != nullptr && walk.dtstartLine != nullptr) {
        int32_t usable = 1;
        const int32_t code = Expand(&record->RRuleDates, walk.rruleLine, walk.dtstartLine, &usable);
        if (code != 0 && result == 0) result = code;
        if (code == 0 && usable == 0) flags.hasRRule = flags.hasExRule = 0;
    }
    if (flags.hasExRule && walk.exruleLine != nullptr && walk.dtstartLine != nullptr) {
        int32_t usable = 1;
        const int32_t code =
            Expand(&record->ExRuleDates, walk.exruleLine, walk.dtstartLine, &usable);
        if (code != 0 && result == 0) result = code;
        if (code == 0 && usable == 0) flags.hasExRule = 0;
    }
    return result;
}
