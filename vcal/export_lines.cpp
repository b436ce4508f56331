/*
 * export_lines.cpp - the line builders of the item export for dates,
 * numbers, enumerated values and multi-value texts.
 *
 * Every time leaves the engine in one form, universal time to the minute
 * ("YYYYMMDDTHHMM00Z"): records hold Tarvapi minutes on a universal base,
 * so no zone information is needed to write them. The enumerated fields
 * are written as the words the item record conversion reads back into the
 * same numbers.
 */
#include "vcal/export_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kvlib/alloc.h"
#include "vcal/fail.h"
#include "kvlib/kv_date.h"

namespace {

constexpr uint32_t kMinutesPerDay = 1440;
constexpr uint32_t kMinutesPerHour = 60;
constexpr uint16_t kEpochDay = 1;
constexpr uint16_t kLargestYearOfTheForm = 9999;

// Longest line of one date: prefix and the date text.
constexpr size_t kDateTextLength = VCAL_EXPORT_DATE_TEXT_SIZE - 1;
// "%lu" of a 32-bit number: at most ten digits.
constexpr size_t kNumberTextLength = 10;

constexpr char kCategoriesPrefix[] = "CATEGORIES:";
constexpr char kClassPrefix[] = "CLASS:";
constexpr char kMultiDateSeparator = ';';

using vcal_fail::Fail;

// A malloc'd copy of prefix followed by value; null when memory ran out.
char* Join(const char* prefix, const char* value) {
    size_t a = std::strlen(prefix), b = std::strlen(value);
    char* out = static_cast<char*>(kv_alloc::Malloc(a + b + 1));
    if (out == nullptr) return nullptr;
    std::memcpy(out, prefix, a);
    std::memcpy(out + a, value, b + 1);
    return out;
}

const char* CategoryName(uint16_t categories) {
    constexpr uint16_t kAlsoHoliday = 2;  // no longer made by the import, still read
    switch (categories) {
    case VCAL_CATEGORY_HOLIDAY:
    case kAlsoHoliday: return "HOLIDAY";
    case VCAL_CATEGORY_MISCELLANEOUS: return "MISCELLANEOUS";
    case VCAL_CATEGORY_AWAY: return "SPECIAL OCCASION";
    default: return "APPOINTMENT";
    }
}

const char* ClassName(int32_t classNumber, uint16_t itemType) {
    const int32_t confidential =
        itemType == VCAL_ITEM_TODO ? VCAL_CLASS_TODO_CONFIDENTIAL : VCAL_CLASS_EVENT_CONFIDENTIAL;
    constexpr int32_t kAlsoPrivate = 4;
    if (classNumber == confidential) return "CONFIDENTIAL";
    if (classNumber == VCAL_CLASS_PRIVATE || classNumber == kAlsoPrivate) return "PRIVATE";
    return "PUBLIC";
}

// Length of the separator or line break at text[i], 0 when there is none.
// start is where the current value began.
size_t SeparatorAt(const char* text, size_t i, size_t start, size_t length) {
    if (text[i] == '\r') return text[i + 1] == '\n' ? 2 : 1;
    if (text[i] == '\n') return 1;
    constexpr size_t kSeparatorLength = sizeof VCAL_EXPORT_PIECE_SEPARATOR - 1;
    if (i > start && i + 1 < length &&
        std::strncmp(text + i, VCAL_EXPORT_PIECE_SEPARATOR, kSeparatorLength) == 0) {
        return kSeparatorLength;
    }
    return 0;
}

// A backslash of a value the reader would take for the start of an escape.
bool EscapingBackslash(const char* value, size_t i, size_t length) {
    return value[i] == '\\' && i + 1 < length &&
           (value[i + 1] == ';' || value[i + 1] == ',' || value[i + 1] == '\\');
}

// The line "prefix[:]value", its escaping backslashes doubled; a value
// that brings its own parameters (begins with ";" or ":") stays as it is.
char* PieceLine(const char* value, size_t valueLength, const char* prefix) {
    size_t prefixLength = std::strlen(prefix);
    const bool ownParameters = value[0] == ':' || value[0] == ';';
    bool addColon = prefixLength > 0 && prefix[prefixLength - 1] != ':' && !ownParameters;
    size_t doubled = 0;
    for (size_t i = 0; i < valueLength && !ownParameters; ++i)
        doubled += EscapingBackslash(value, i, valueLength) ? 1 : 0;
    size_t size = prefixLength + (addColon ? 1 : 0) + valueLength + doubled + 1;
    char* line = static_cast<char*>(kv_alloc::Malloc(size));
    if (line == nullptr) return nullptr;
    char* p = line;
    std::memcpy(p, prefix, prefixLength);
    p += prefixLength;
    if (addColon) *p++ = ':';
    for (size_t i = 0; i < valueLength; ++i) {
        if (!ownParameters && EscapingBackslash(value, i, valueLength)) *p++ = '\\';
        *p++ = value[i];
    }
    *p = '\0';
    return line;
}

// Appends one node "prefix[:]value" behind *tail; a value that is not
// plain ASCII (and brings no parameters of its own) is written as
// quoted-printable UTF-8.
int32_t AppendPiece(PropertyNode*** tail, const char* value, size_t valueLength,
                    const char* prefix) {
    char* line = nullptr;
    if (value[0] != ':' && value[0] != ';' && TextNeedsUtf8(value, valueLength)) {
        const int32_t rc = ConvertUtf8PieceInExportForm(&line, value, valueLength, prefix);
        if (rc != 0) return rc;
    } else {
        line = PieceLine(value, valueLength, prefix);
        if (line == nullptr)
            return Fail(VCAL_ERR_NO_MEMORY, "CreateMultiInstanceProperty (malloc) 2");
    }

    PropertyNode* node = nullptr;
    if (vCal_CreatePropertyNode(&node) != 0) {
        kv_alloc::Free(line);
        return Fail(VCAL_ERR_NO_MEMORY, "CreateMultiInstanceProperty (vCal_CreatePropertyNode) 1");
    }
    node->line = line;
    **tail = node;
    *tail = &node->next;
    return VCAL_OK;
}

}  // namespace

int32_t LocalTimeToUTCDateStr(uint32_t time, char* buffer) {
    if (buffer == nullptr) return Fail(VCAL_ERR_NULL_BUFFER, "LocalTimeToUTCDateStr (buffer)");
    KV_Date date;
    int32_t rc = KV_DateSet(&date, kEpochDay, KV_DATE_JANUARY, KV_DATE_EPOCH_YEAR);
    // The 32-bit day count: a 16-bit one would wrap after the year 2080.
    if (rc == 0) rc = KV_DateOffsetFar(&date, static_cast<int32_t>(time / kMinutesPerDay));
    if (rc == 0 && date.year > kLargestYearOfTheForm) rc = VCAL_ERR_YEAR_OUT_OF_RANGE;
    if (rc != 0) return Fail(rc, nullptr);
    uint32_t minutes = time % kMinutesPerDay;
    // Formatted with room to spare; the year check above keeps it at 16.
    char text[2 * VCAL_EXPORT_DATE_TEXT_SIZE];
    std::snprintf(text, sizeof text, "%u%02u%02uT%02u%02u00Z", static_cast<unsigned>(date.year),
                  static_cast<unsigned>(date.month + 1), static_cast<unsigned>(date.day),
                  static_cast<unsigned>(minutes / kMinutesPerHour),
                  static_cast<unsigned>(minutes % kMinutesPerHour));
    std::memcpy(buffer, text, VCAL_EXPORT_DATE_TEXT_SIZE);
    buffer[kDateTextLength] = '\0';
    return VCAL_OK;
}

int32_t ConvertSingleDate(char** line, uint32_t time, const char* prefix) {
    char text[VCAL_EXPORT_DATE_TEXT_SIZE];
    int32_t rc = LocalTimeToUTCDateStr(time, text);
    if (rc != 0) return Fail(rc, "ConvertSingleDate: (LocalTimeToUTCDateStr)");
    char* out = Join(prefix, text);
    if (out == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "ConvertSingleDate (malloc)");
    *line = out;
    return VCAL_OK;
}

int32_t ConvertAlarm(char** line, const AlarmRecord* alarm, const char* prefix) {
    char text[VCAL_EXPORT_DATE_TEXT_SIZE];
    int32_t rc = LocalTimeToUTCDateStr(alarm->RunTime, text);
    if (rc != 0) return Fail(rc, "ConvertAlarm (LocalTimeToUTCDateStr)");
    char* out = Join(prefix, text);
    if (out == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "ConvertAlarm (malloc)");
    *line = out;
    return VCAL_OK;
}

int32_t ConvertSingleNumber(char** line, uint32_t number, const char* prefix) {
    char text[kNumberTextLength + 1];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(number));
    char* out = Join(prefix, text);
    if (out == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "ConvertSingleNumber (malloc)");
    *line = out;
    return VCAL_OK;
}

int32_t ConvertCategories(char** line, uint16_t categories) {
    char* out = Join(kCategoriesPrefix, CategoryName(categories));
    if (out == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "ConvertCategories (malloc)");
    *line = out;
    return VCAL_OK;
}

int32_t ConvertClass(char** line, int32_t classNumber, uint16_t itemType) {
    char* out = Join(kClassPrefix, ClassName(classNumber, itemType));
    if (out == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "ConvertClass (malloc)");
    *line = out;
    return VCAL_OK;
}

int32_t MultiDateHasDates(const MultiDate* head) {
    return head != nullptr && (head->Time != 0 || head->Next != nullptr) ? 1 : 0;
}

int32_t ConvertMultiDate(char** line, const MultiDate* head, const char* prefix) {
    // One pass to size the line, one to fill it: linear in the chain.
    size_t dates = head->Time != 0 ? 1 : 0;
    for (const MultiDate* d = head->Next; d != nullptr; d = d->Next) ++dates;
    size_t prefixLength = std::strlen(prefix);
    size_t size = prefixLength + dates * (kDateTextLength + 1) + 1;
    char* out = static_cast<char*>(kv_alloc::Malloc(size));
    if (out == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "ConvertMultiDate (malloc)");
    std::memcpy(out, prefix, prefixLength);
    char* p = out + prefixLength;
    const MultiDate* d = head->Time != 0 ? head : head->Next;
    for (; d != nullptr; d = d->Next) {
        if (p != out + prefixLength) *p++ = kMultiDateSeparator;
        int32_t rc = LocalTimeToUTCDateStr(d->Time, p);
        if (rc != 0) {
            kv_alloc::Free(out);
            return Fail(rc, "ConvertMultiDate: (LocalTimeToUTCDateStr)");
        }
        p += kDateTextLength;
    }
    *p = '\0';
    *line = out;
    return VCAL_OK;
}

int32_t CreateMultiInstanceProperty(PropertyNode** first, const char* text, const char* prefix) {
    PropertyNode* chain = nullptr;
    PropertyNode** tail = &chain;
    size_t length = text != nullptr ? std::strlen(text) : 0;
    size_t start = 0;
    int32_t rc = VCAL_OK;
    for (size_t i = 0; rc == 0 && i <= length;) {
        size_t cut = i == length ? 1 : SeparatorAt(text, i, start, length);
        if (cut == 0) {
            ++i;
            continue;
        }
        if (i > start) rc = AppendPiece(&tail, text + start, i - start, prefix);
        i += cut;
        start = i;
    }
    if (rc != 0) {
        vCal_DestroyPropertyList(&chain);
        return rc;
    }
    *first = chain;
    return VCAL_OK;
}
