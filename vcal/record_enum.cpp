// Enumerated properties turned into numbers: category, class, priority,
// RNUM and the STATUS word.
//
// The numbers are what the viewer's icons and the export were built on,
// not a general mapping: only the categories that change the icon are
// told apart, and class and priority are numbered differently for events
// and to-dos. Digit runs are read in place (no fixed buffer), and a run
// too long for 32 bits gives the largest number instead of wrapping.
#include <cstring>
#include <string_view>

#include "vcal/record_internal.h"

using namespace vcal_record;

namespace {

// Reads the words after the value start; the reading ends at the line end
// or at a word that closes the list.
struct CategoryWords {
    bool holiday = false;
    bool away = false;
    bool miscellaneous = false;

    // Returns false when the word ends the reading.
    bool Note(std::string_view word) {
        static constexpr std::string_view kAway[] = {"SICK DAY", "SPECIAL OCCASION", "TRAVEL",
                                                     "VACATION"};
        for (std::string_view away : kAway)
            if (word == away) this->away = true;
        if (word == "HOLIDAY") holiday = true;
        if (word == "MISCELLANEOUS") miscellaneous = true;
        return !holiday && !miscellaneous;
    }

    uint16_t Category() const {
        if (holiday) return VCAL_CATEGORY_HOLIDAY;
        if (away) return VCAL_CATEGORY_AWAY;
        if (miscellaneous) return VCAL_CATEGORY_MISCELLANEOUS;
        return VCAL_CATEGORY_OTHER;
    }
};

}  // namespace

extern "C" int32_t GetCategories(uint16_t* field, const char* line) {
    if (field == nullptr || line == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "GetCategories (null pointer)");
    int32_t pos = ValuePos(line);
    if (pos < 0) return Fail(VCAL_ERR_BAD_PROPERTY_STR, "GetCategories (property str)");
    CategoryWords words;
    for (;;) {
        char word[kWordSize];
        const int32_t end = vCal_GetOneWordFromLine(word, sizeof word, line, &pos);
        // A word that did not fit the buffer is longer than every known
        // category and is passed over like any other unknown word.
        if (end != VCAL_WORD_TOO_LONG && !words.Note(word)) break;
        if (end == 1 || line[pos] != ';') break;
        ++pos;
    }
    *field = words.Category();
    return 0;
}

extern "C" int32_t GetClass(int32_t* field, const char* line, uint16_t itemType) {
    if (field == nullptr || line == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "GetClass (null pointer)");
    const bool todo = itemType == VCAL_ITEM_TODO;
    if (vCal_IsWordInTheString(line, "CLASS", "PUBLIC")) {
        *field = todo ? VCAL_CLASS_TODO_PUBLIC : VCAL_CLASS_EVENT_PUBLIC;
    } else if (vCal_IsWordInTheString(line, "CLASS", "PRIVATE")) {
        *field = VCAL_CLASS_PRIVATE;
    } else if (vCal_IsWordInTheString(line, "CLASS", "CONFIDENTIAL")) {
        *field = todo ? VCAL_CLASS_TODO_CONFIDENTIAL : VCAL_CLASS_EVENT_CONFIDENTIAL;
    } else {
        return Fail(VCAL_ERR_BAD_CLASS, "GetClass");
    }
    return 0;
}

extern "C" int32_t GetPriorityFromStr(int32_t* field, const char* line, uint16_t itemType) {
    static constexpr const char* kBadLine = "GetPriorityFromStr (property str)";
    if (field == nullptr || line == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "GetPriorityFromStr (null pointer)");
    size_t pos = 0;
    while (line[pos] != ':' && line[pos] != kLF && line[pos] != kNul) ++pos;
    if (line[pos] != ':') return Fail(VCAL_ERR_BAD_PROPERTY_STR, kBadLine);
    while (line[pos] != kLF && line[pos] != kNul && !IsAlnum(line[pos])) ++pos;
    const size_t start = pos;
    bool word = false;
    for (; IsAlnum(line[pos]); ++pos) word = word || IsLetter(line[pos]);
    if (pos == start) return Fail(VCAL_ERR_BAD_PROPERTY_STR, kBadLine);
    if (word) {
        *field = VCAL_PRIORITY_WORD;
        return 0;
    }
    // Events count priorities from 0, to-dos from 1.
    const int32_t number = SaturatedNumber(line + start, pos - start);
    *field = (itemType == VCAL_ITEM_EVENT && number != 0) ? number - 1 : number;
    return 0;
}

extern "C" int32_t GetNumberFromStr(int32_t* field, const char* line) {
    static constexpr const char* kBadLine = "GetNumberFromStr (property str)";
    if (field == nullptr || line == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "GetNumberFromStr (null pointer)");
    const int32_t value = ValuePos(line);
    if (value < 0) return Fail(VCAL_ERR_BAD_PROPERTY_STR, kBadLine);
    size_t pos = static_cast<size_t>(value);
    while (line[pos] != kNul && !IsDigit(line[pos])) ++pos;
    const size_t start = pos;
    while (IsDigit(line[pos])) ++pos;
    if (pos == start) return Fail(VCAL_ERR_BAD_PROPERTY_STR, kBadLine);
    *field = SaturatedNumber(line + start, pos - start);
    return 0;
}

extern "C" int32_t GetStatus(char* field, const char* line) {
    if (field == nullptr || line == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "GetStatus (null pointer)");
    int32_t pos = ValuePos(line);
    if (pos < 0) return Fail(VCAL_ERR_BAD_PROPERTY_STR, "GetStatus (property str)");
    // A word longer than 15 characters is kept cut to its first 15.
    vCal_GetOneWordFromLine(field, VCAL_STATUS_SIZE, line, &pos);
    return 0;
}

extern "C" int32_t GetTransp(const char*) { return 0; }

extern "C" int32_t Get_X_(const char*) { return 0; }
