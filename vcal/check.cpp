/*
 * check.cpp - the property dispatch and the helpers every value check uses.
 *
 * The dispatch is one table indexed by property id: which properties may
 * repeat and which check each one runs is visible at a glance, and a new
 * property cannot be added without deciding both. The dispatch records
 * presence in the block's flags before the check runs, so a rejected value
 * still counts as present (a second copy is a duplicate either way).
 */
#include <cstring>

#include "vcal/check_internal.h"
#include "vcal/vcal_reader.h"

namespace vcal_check {

bool StartsWithWord(const char* text, const char* upperWord) {
    for (; *upperWord != kNul; ++text, ++upperWord)
        if (Upper(*text) != *upperWord) return false;  // also stops at the text's end
    return true;
}

int32_t Reject(char* buffer, int32_t message, uint32_t lineNumber) {
    vCal_MakeErrMesg(buffer, message, &lineNumber, nullptr);
    return 0;
}

int32_t RejectAt(char* buffer, int32_t message, uint32_t lineNumber, int32_t position) {
    vCal_MakeErrMesg(buffer, message, &lineNumber, &position);
    return 0;
}

void Note(char* buffer, int32_t message, uint32_t lineNumber) {
    vCal_MakeErrMesg(buffer, message, &lineNumber, nullptr);
}

void NoteAt(char* buffer, int32_t message, uint32_t lineNumber, int32_t position) {
    vCal_MakeErrMesg(buffer, message, &lineNumber, &position);
}

bool LocateValue(const char* line, char* buffer, uint32_t lineNumber, int32_t* pos) {
    if (*pos != kValueUnknown) return true;
    *pos = 0;
    if (vCal_GetValuePosition(line, pos) == 1) return true;
    Reject(buffer, VCAL_MSG_MISSING_COLON, lineNumber);
    return false;
}

WordEnd TakeWord(char* word, const char* line, int32_t* pos) {
    switch (vCal_GetOneWordFromLine(word, VCAL_WORD_BUFFER_SIZE, line, pos)) {
    case 1: return WordEnd::Line;
    case 0: return WordEnd::Semicolon;
    default: return WordEnd::TooLong;
    }
}

}  // namespace vcal_check

namespace {

using namespace vcal_check;

using Check = int32_t (*)(const char* line, int32_t value, char* buffer, uint32_t lineNumber);

// A check that finds the value itself.
template <int32_t (*Verify)(const char*, char*, uint32_t)>
int32_t Whole(const char* line, int32_t /*value*/, char* buffer, uint32_t lineNumber) {
    return Verify(line, buffer, lineNumber);
}

enum class Repeat { Once, Many, Unchecked, FlagOnly };

struct Entry {
    Repeat repeat;
    Check check;  // null: the value is not examined
};

// Indexed by property id. Unchecked: no flag and no check (EXNUM).
// FlagOnly: VERSION, which the calendar header checks itself; inside a
// VEVENT or VTODO its flag is tested but never set, so it always passes.
constexpr Entry kDispatch[VCAL_PROP_COUNT + 1] = {
    /* 0             */ {Repeat::Unchecked, nullptr},
    /* AALARM        */ {Repeat::Once, AlarmAt},
    /* ATTACH        */ {Repeat::Many, SyntaxAt},
    /* ATTENDEE      */ {Repeat::Many, SyntaxAt},
    /* CATEGORIES    */ {Repeat::Once, CategoriesAt},
    /* CLASS         */ {Repeat::Once, ClassAt},
    /* COMPLETED     */ {Repeat::Once, DateTimeAt},
    /* DALARM        */ {Repeat::Once, AlarmAt},
    /* DAYLIGHT      */ {Repeat::Once, DayLightAt},
    /* DCREATED      */ {Repeat::Once, DateTimeAt},
    /* DESCRIPTION   */ {Repeat::Once, SyntaxAt},
    /* DUE           */ {Repeat::Once, DateTimeAt},
    /* DTEND         */ {Repeat::Once, DateTimeAt},
    /* DTSTART       */ {Repeat::Once, DateTimeAt},
    /* EXDATE        */ {Repeat::Once, DateListAt},
    /* EXNUM         */ {Repeat::Unchecked, nullptr},
    /* GEO           */ {Repeat::Once, nullptr},
    /* LAST-MODIFIED */ {Repeat::Once, nullptr},
    /* LOCATION      */ {Repeat::Once, SyntaxAt},
    /* MALARM        */ {Repeat::Once, nullptr},
    /* PALARM        */ {Repeat::Once, nullptr},
    /* PRIORITY      */ {Repeat::Once, SingleWordAt},
    /* PRODID        */ {Repeat::Once, SyntaxAt},
    /* RDATE         */ {Repeat::Once, DateListAt},
    /* RELATED-TO    */ {Repeat::Once, nullptr},
    /* RESOURCES     */ {Repeat::Once, SyntaxAt},
    /* RNUM          */ {Repeat::Once, NumberAt},
    /* RRULE         */ {Repeat::Once, Whole<vCal_VerifyRecurrenceRule>},
    /* SEQUENCE      */ {Repeat::Once, nullptr},
    /* STATUS        */ {Repeat::Once, StatusAt},
    /* SUMMARY       */ {Repeat::Once, SyntaxAt},
    /* TRANSP        */ {Repeat::Once, nullptr},
    /* TZ            */ {Repeat::Once, TimeZoneAt},
    /* UID           */ {Repeat::Once, SyntaxAt},
    /* URL           */ {Repeat::Once, nullptr},
    /* VERSION       */ {Repeat::FlagOnly, nullptr},
    /* EXRULE        */ {Repeat::Once, Whole<vCal_VerifyRecurrenceRule>},
    /* X-            */ {Repeat::Once, nullptr},
};

int32_t RunDispatch(const PropertyNode* node, PropertyFlags* flags, char* buffer,
                    uint32_t lineNumber, int32_t value) {
    using namespace vcal_check;
    if (node->id == VCAL_PROP_NONE || node->id > VCAL_PROP_COUNT)
        return Reject(buffer, VCAL_MSG_UNKNOWN_PROPERTY, lineNumber);
    const Entry& d = kDispatch[node->id];
    if (d.repeat == Repeat::Unchecked) return 1;

    int32_t* present = vCal_PropertyFlagOf(flags, node->id);
    if (present == nullptr) return Reject(buffer, VCAL_MSG_UNKNOWN_PROPERTY, lineNumber);
    if (d.repeat != Repeat::Many && *present != 0)
        return Reject(buffer, VCAL_MSG_DUPLICATE_PROPERTY, lineNumber);
    if (d.repeat == Repeat::FlagOnly) return 1;
    *present = 1;
    // A node without text is judged as an empty line: it has no colon.
    if (node->line == nullptr)
        return d.check != nullptr ? d.check("", kValueUnknown, buffer, lineNumber) : 1;
    return d.check != nullptr ? d.check(node->line, value, buffer, lineNumber) : 1;
}

}  // namespace

namespace vcal_check {

int32_t VerifyPropertyAt(PropertyNode* node, PropertyFlags* flags, char* buffer,
                         uint32_t lineNumber, int32_t value) {
    if (flags == nullptr) return 0;
    int32_t accepted = 0;
    if (buffer != nullptr) {
        // Every message is written whole with its 0 byte, so an empty
        // first byte is all "no message" needs; clearing all 160 bytes for
        // each line of a large stream showed in the parse profile.
        buffer[0] = '\0';
        if (node != nullptr) accepted = RunDispatch(node, flags, buffer, lineNumber, value);
    }
    if (accepted == 0) flags->InvalidPropertySeen = 1;
    return accepted;
}

int32_t SyntaxAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber) {
    if (line == nullptr || buffer == nullptr) return 0;
    int32_t pos = value;
    return LocateValue(line, buffer, lineNumber, &pos) ? 1 : 0;
}

}  // namespace vcal_check

extern "C" int32_t vCal_VerifyProperty(PropertyNode* node, PropertyFlags* flags, char* buffer,
                                       uint32_t lineNumber) {
    return vcal_check::VerifyPropertyAt(node, flags, buffer, lineNumber, vcal_check::kValueUnknown);
}

extern "C" int32_t vCal_VerifySyntax(const char* line, char* buffer, uint32_t lineNumber) {
    return vcal_check::SyntaxAt(line, vcal_check::kValueUnknown, buffer, lineNumber);
}
