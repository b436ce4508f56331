// details.cpp - the item details: the title and body texts of the one
// selected row, composed from its item record.
//
// The title is the item's summary; the body holds its description, then
// its times, location, categories, status and priority. Records keep times
// as Tarvapi minutes (UTC since 1991); the details show each as local
// wall-clock text with the offset in force at that instant in the user's
// zone (the C library's zone rules), in the locale's formats with
// four-digit years. All-day items (see VCAL_RECORD_ALL_DAY) show dates as
// written, without a time.
//
// A person reads a few pages, not megabytes: a text longer than
// VCAL_DETAILS_MAX_TEXT is shown up to there and followed by a line that
// says how much is not shown, and a run without any break longer than
// VCAL_DETAILS_MAX_RUN gets line breaks. The text widget's line breaking
// costs far more than linear time on long lines, so both bounds keep the
// details quick whatever the file holds. Only the formatted date has a
// fixed buffer, and strftime never passes it.
#include "viewer/viewer.h"

#include "kvlib/clock.h"

#include <langinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr const char kUntitled[] = "Untitled";
constexpr const char kStartLabel[] = "Start: ";
constexpr const char kDateLabel[] = "Date: ";
constexpr const char kEndLabel[] = "End:   ";
constexpr const char kDueLabel[] = "Due:   ";
constexpr const char kLocationLabel[] = "Location: ";
constexpr const char kCategoriesLabel[] = "Categories: ";
constexpr const char kStatusLabel[] = "Status: ";
constexpr const char kPriorityLabel[] = "Priority: ";
constexpr const char kStartEnd[] = "\n";
constexpr const char kEndEnd[] = "\n\n";
constexpr const char kLineEnd[] = "\n";
constexpr const char kNotShownFormat[] = "\n[%zu more bytes not shown]";
constexpr size_t kNotShownSize = 64;
// The date pattern used when the locale has none.
constexpr const char kFallbackDate[] = "%Y-%m-%d";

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

constexpr Layout kHolidayLayout = {kStartLabel, kEndLabel, VCAL_FORMAT_DATE, true};
constexpr Layout kAwayLayout = {kDateLabel, nullptr, VCAL_FORMAT_DATE, true};
constexpr Layout kEventLayout = {kStartLabel, kEndLabel, VCAL_FORMAT_TIME_AND_DATE, true};
constexpr Layout kTodoLayout = {kStartLabel, kDueLabel, VCAL_FORMAT_TIME_AND_DATE, true};
constexpr Layout kAllDayLayout = {kStartLabel, kEndLabel, VCAL_FORMAT_ALL_DAY, true};
constexpr Layout kAllDayTodoLayout = {kStartLabel, kDueLabel, VCAL_FORMAT_ALL_DAY, true};

bool IsAllDay(const PropertyParam& record) {
    return (record.ReservedNumber & VCAL_RECORD_ALL_DAY) != 0;
}

const Layout& LayoutOf(const PropertyParam& record) {
    if (record.ItemType != VCAL_ITEM_EVENT)
        return IsAllDay(record) ? kAllDayTodoLayout : kTodoLayout;
    if (IsAllDay(record) && record.Categories != VCAL_CATEGORY_MISCELLANEOUS &&
        record.Categories != VCAL_CATEGORY_AWAY)
        return kAllDayLayout;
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

bool IsBreak(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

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
    // A text of any length, bounded as the header says.
    void AppendBounded(const char* piece) {
        if (!piece) return;
        char* shown = BoundDetailsText(piece);
        Append(shown);
        free(shown);
    }
};

// A minute of the last day of an all-day span: its end is the midnight
// after that day (or, as some suites write it, 23:59 on it), so the
// minute before the end lies on it.
uint32_t LastDayOf(uint32_t start, uint32_t end) { return end > start ? end - 1 : start; }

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

    // The summary is the heading; without one the description stands in
    // for it (and is not repeated below).
    const bool hasSummary = Has(flags.hasSummary, record->Summary);
    const bool hasDescription = Has(flags.hasDescription, record->Description);
    const char* name = kUntitled;
    if (hasSummary)
        name = record->Summary;
    else if (hasDescription)
        name = record->Description;
    if (title) *title = BoundDetailsText(name);

    Text text;
    if (hasSummary && hasDescription && *record->Description) {
        text.AppendBounded(record->Description);
        text.Append(kEndEnd);
    }
    if (flags.hasDtStart) {
        text.Append(layout.startLabel);
        text.AppendTime(record->DTStart, layout.format);
        text.Append(kStartEnd);
    }
    if (layout.endLabel && (flags.hasDtEnd || flags.hasDue)) {
        uint32_t end = flags.hasDtEnd ? record->DTEnd : record->Due;
        // An all-day span ends at the midnight after its last day.
        if (layout.format == VCAL_FORMAT_ALL_DAY && flags.hasDtEnd && flags.hasDtStart)
            end = LastDayOf(record->DTStart, end);
        text.Append(layout.endLabel);
        text.AppendTime(end, layout.format);
        text.Append(kEndEnd);
    }
    if (layout.location && Has(flags.hasLocation, record->Location) && *record->Location) {
        text.Append(kLocationLabel);
        text.AppendBounded(record->Location);
        text.Append(kLineEnd);
    }
    if (record->ReservedText && *record->ReservedText) {
        text.Append(kCategoriesLabel);
        text.AppendBounded(record->ReservedText);
        text.Append(kLineEnd);
    }
    const char* status = vCal_RecordStatus(record);
    if (flags.hasStatus && status && *status) {
        text.Append(kStatusLabel);
        text.Append(status);
        text.Append(kLineEnd);
    }
    const int32_t written = (record->ReservedNumber >> VCAL_RECORD_PRIORITY_SHIFT) - 1;
    if (flags.hasPriority && written > 0) {
        char priority[16];
        snprintf(priority, sizeof priority, "%d", static_cast<int>(written));
        text.Append(kPriorityLabel);
        text.Append(priority);
        text.Append(kLineEnd);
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

extern "C" char* BoundDetailsText(const char* text) {
    if (!text) return nullptr;
    size_t length = strlen(text);
    size_t keep = length;
    if (keep > VCAL_DETAILS_MAX_TEXT) {
        keep = VCAL_DETAILS_MAX_TEXT;
        while (keep > 0 && IsContinuationByte(text[keep])) --keep;  // whole characters only
    }
    // Room for a line break per run and the closing note.
    size_t room = keep + keep / VCAL_DETAILS_MAX_RUN + kNotShownSize + 1;
    char* out = static_cast<char*>(malloc(room));
    if (!out) return nullptr;
    size_t at = 0, run = 0;
    for (size_t i = 0; i < keep; ++i) {
        char c = text[i];
        if (IsBreak(c)) {
            run = 0;
        } else if (++run > VCAL_DETAILS_MAX_RUN && !IsContinuationByte(c)) {
            out[at++] = '\n';
            run = 1;
        }
        out[at++] = c;
    }
    out[at] = '\0';
    if (keep < length) snprintf(out + at, room - at, kNotShownFormat, length - keep);
    return out;
}

extern "C" void VcalDatePattern(char* pattern, size_t size) {
    if (!pattern || size == 0) return;
    const char* locale = nl_langinfo(D_FMT);
    if (!locale || !*locale) locale = kFallbackDate;
    // Years in two digits are ambiguous across centuries: the locale's
    // pattern is kept, with the full year.
    size_t at = 0;
    for (const char* p = locale; *p && at + 2 < size; ++p) {
        if (p[0] == '%' && p[1] == 'y') {
            pattern[at++] = '%';
            pattern[at++] = 'Y';
            ++p;
        } else if (p[0] == '%' && p[1] == 'D') {  // %m/%d/%y
            const char* full = "%m/%d/%Y";
            for (const char* f = full; *f && at + 1 < size; ++f) pattern[at++] = *f;
            ++p;
        } else {
            pattern[at++] = *p;
        }
    }
    pattern[at] = '\0';
}

extern "C" char* FormatDateTimeTogether(uint32_t minutes, int flags) {
    const bool wallClock = (flags & VCAL_FORMAT_WALL_CLOCK) != 0;
    const int parts = flags & VCAL_FORMAT_TIME_AND_DATE;
    if (!parts) return nullptr;
    char date[VCAL_DATE_TEXT_SIZE / 2];
    VcalDatePattern(date, sizeof date);
    std::string pattern;
    if (parts & VCAL_FORMAT_TIME) pattern = "%X";
    if (parts == VCAL_FORMAT_TIME_AND_DATE) pattern += " , ";
    if (parts & VCAL_FORMAT_DATE) pattern += date;
    char formatted[VCAL_DATE_TEXT_SIZE] = "";
    // 64 bits hold every minute count.
    time_t seconds = static_cast<time_t>(static_cast<long long>(minutes) * kSecondsPerMinute +
                                         VCAL_UNIX_SECONDS_AT_1991);
    struct tm fields;
    // Each instant gets the offset its own date has in the user's zone;
    // wall-clock values are shown as they were written.
    bool broken = wallClock ? gmtime_r(&seconds, &fields) != nullptr
                            : localtime_r(&seconds, &fields) != nullptr;
    if (broken && strftime(formatted, sizeof formatted, pattern.c_str(), &fields) == 0)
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
    return UtcOffsetInMinutesAt(kv_clock::Now());
}
