// details.cpp - the item details: the title and body texts of the one
// selected row, composed from its item record.
//
// Records keep times as Tarvapi minutes (UTC since 1991); the details show
// them as local wall-clock text in the locale's formats. The local offset
// used is the one in force now, not the one at the item's date, so that
// every time of a file shifts by the same amount (what users of the
// original viewer saw). Texts of any length are composed on the heap; only
// the formatted date has a fixed buffer, and strftime never passes it.
#include "viewer/viewer.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr const char kUntitled[] = "Untitled";
constexpr const char kStartLabel[] = "Start: ";
constexpr const char kDateLabel[] = "Date: ";
constexpr const char kEndLabel[] = "End:   ";
constexpr const char kDueLabel[] = "Due:   ";
constexpr const char kLocationLabel[] = "Location: ";
constexpr const char kStartEnd[] = "\n";
constexpr const char kEndEnd[] = "\n\n";

constexpr int kMinutesPerHour = 60;
constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerDay = 24 * kMinutesPerHour;

// How one kind of item is laid out.
struct Layout {
    const char* startLabel;
    const char* endLabel;  // null: no end line
    int format;            // VCAL_FORMAT_*
    bool location;
};

constexpr Layout kHolidayLayout = {kStartLabel, kEndLabel, VCAL_FORMAT_DATE, false};
constexpr Layout kAwayLayout = {kDateLabel, nullptr, VCAL_FORMAT_DATE, false};
constexpr Layout kEventLayout = {kStartLabel, kEndLabel, VCAL_FORMAT_TIME_AND_DATE, true};
constexpr Layout kTodoLayout = {kStartLabel, kDueLabel, VCAL_FORMAT_TIME_AND_DATE, false};

const Layout& LayoutOf(const PropertyParam& record) {
    if (record.ItemType != VCAL_ITEM_EVENT) return kTodoLayout;
    switch (record.Categories) {
    case VCAL_CATEGORY_HOLIDAY: return kHolidayLayout;
    case VCAL_CATEGORY_MISCELLANEOUS:
    case VCAL_CATEGORY_AWAY: return kAwayLayout;
    default: return kEventLayout;
    }
}

// A text flag counts only when its text is there too.
bool Has(int32_t flag, const char* text) { return flag && text; }

char* Duplicate(const char* text) {
    size_t length = strlen(text);
    char* copy = static_cast<char*>(malloc(length + 1));
    if (copy) memcpy(copy, text, length + 1);
    return copy;
}

// A heap text that grows as pieces are appended; stays null until the
// first piece. Out of memory it keeps what it had.
struct Text {
    char* data = nullptr;
    size_t length = 0;

    void Append(const char* piece) {
        if (!piece) return;
        size_t add = strlen(piece);
        char* grown = static_cast<char*>(realloc(data, length + add + 1));
        if (!grown) return;
        memcpy(grown + length, piece, add + 1);
        data = grown;
        length += add;
    }
    void AppendTime(uint32_t minutes, int format) {
        char* formatted = FormatDateTimeTogether(minutes, format);
        Append(formatted ? formatted : "");
        free(formatted);
    }
};

// Days from the start of 1970 to the broken-down date, for comparing two
// dates across month and year ends.
long DayNumber(const struct tm& t) {
    long year = t.tm_year + 1900L - 1;
    return year * 365 + year / 4 - year / 100 + year / 400 + t.tm_yday;
}

}  // namespace

extern "C" const PropertyParam* GetDetailsFromParam(const PropertyParam* record, char** title,
                                                    char** body) {
    if (!record) return nullptr;
    const PropertyFlags& flags = record->PropertyFlags;
    const Layout& layout = LayoutOf(*record);

    // The details prefer the description: it is the longer text, and the
    // row already shows the summary.
    const char* name = kUntitled;
    if (Has(flags.hasDescription, record->Description))
        name = record->Description;
    else if (Has(flags.hasSummary, record->Summary))
        name = record->Summary;
    if (title) *title = Duplicate(name);

    Text text;
    if (flags.hasDtStart) {
        text.Append(layout.startLabel);
        text.AppendTime(record->DTStart, layout.format);
        text.Append(kStartEnd);
    }
    if (layout.endLabel && (flags.hasDtEnd || flags.hasDue)) {
        text.Append(layout.endLabel);
        text.AppendTime(flags.hasDtEnd ? record->DTEnd : record->Due, layout.format);
        text.Append(kEndEnd);
    }
    if (layout.location && Has(flags.hasLocation, record->Location)) {
        text.Append(kLocationLabel);
        text.Append(record->Location);
    }
    if (body && text.data)
        *body = text.data;
    else
        free(text.data);
    return record;
}

extern "C" void ShowDetailsFromParam(const PropertyParam* record) {
    HideDetails();
    char* title = nullptr;
    char* body = nullptr;
    if (!GetDetailsFromParam(record, &title, &body)) return;
    ShowDetails(title, body);
    free(title);
    free(body);
}

extern "C" char* FormatDateTimeTogether(uint32_t minutes, int flags) {
    if (!(flags & VCAL_FORMAT_TIME_AND_DATE)) return nullptr;
    const char* pattern = nullptr;
    switch (flags) {
    case VCAL_FORMAT_TIME_AND_DATE: pattern = "%X , %x"; break;
    case VCAL_FORMAT_TIME: pattern = "%X"; break;
    case VCAL_FORMAT_DATE: pattern = "%x"; break;
    }
    char formatted[VCAL_DATE_TEXT_SIZE] = "";
    // Local wall-clock fields come from breaking the shifted moment down
    // as UTC; 64 bits hold every minute count with any offset.
    long long local = (static_cast<long long>(minutes) + CalcSystemTimeToUTCOffsetInMinutes()) *
                          kSecondsPerMinute +
                      VCAL_UNIX_SECONDS_AT_1991;
    time_t seconds = static_cast<time_t>(local);
    struct tm fields;
    if (pattern && gmtime_r(&seconds, &fields) &&
        strftime(formatted, sizeof formatted, pattern, &fields) == 0)
        formatted[0] = '\0';
    return Duplicate(formatted);
}

extern "C" int32_t UtcOffsetInMinutesAt(time_t when) {
    struct tm local, utc;
    if (!localtime_r(&when, &local) || !gmtime_r(&when, &utc)) return 0;
    int32_t offset = (local.tm_hour * kMinutesPerHour + local.tm_min) -
                     (utc.tm_hour * kMinutesPerHour + utc.tm_min);
    long days = DayNumber(local) - DayNumber(utc);
    if (days > 0)
        offset += kMinutesPerDay;
    else if (days < 0)
        offset -= kMinutesPerDay;
    return offset;
}

extern "C" int32_t CalcSystemTimeToUTCOffsetInMinutes(void) {
    return UtcOffsetInMinutesAt(time(nullptr));
}
