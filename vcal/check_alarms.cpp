/*
 * check_alarms.cpp - checks of AALARM/DALARM values and of durations.
 *
 * An alarm value is run time;snooze time;repeat count;content. Only the
 * run time is essential: the later fields may be empty, a repeat count
 * that is not a number is reported but kept, and the content (a sound
 * file or a text) is never examined. A duration is validated by walking
 * its designators with a rank that may only grow, which enforces both the
 * order Y M W D T H M S and "each at most once" in one comparison.
 */
#include "vcal/check_internal.h"

namespace {

using namespace vcal_check;

// Designator ranks in their required order; the duration's P is rank 0.
enum Rank : int {
    kStart = 0,
    kYears = 1,
    kMonths = 2,
    kWeeks = 3,
    kDays = 4,
    kTime = 5,
    kHours = 6,
    kMinutes = 7,
    kSeconds = 8
};

// The rank of designator c given the rank reached so far (M means months
// before the T and minutes after it), or -1 for a character that is no
// designator.
int DesignatorRank(char c, int rank) {
    switch (c) {
    case 'Y': return kYears;
    case 'M': return rank >= kTime ? kMinutes : kMonths;
    case 'W': return kWeeks;
    case 'D': return kDays;
    case 'T': return kTime;
    case 'H': return kHours;
    case 'S': return kSeconds;
    default: return -1;
    }
}

bool AllDigits(const char* word) {
    for (; *word != kNul; ++word)
        if (!IsDigit(*word)) return false;
    return true;
}

}  // namespace

extern "C" int32_t vCal_VerifyDuration(const char* word) {
    if (word == nullptr || Upper(word[0]) != 'P') return 0;
    int rank = kStart;
    int digits = 0;
    for (const char* p = word + 1; *p != kNul; ++p) {
        if (IsDigit(*p)) {
            ++digits;
            continue;
        }
        const int next = DesignatorRank(Upper(*p), rank);
        if (next <= rank) return 0;  // not a designator, out of order or repeated
        if (next == kTime) {
            if (digits != 0) return 0;  // T follows a letter, never a number
        } else {
            if (digits == 0) return 0;
            // Hours, minutes and seconds belong to the time part.
            if (next >= kHours && rank < kTime) return 0;
        }
        rank = next;
        digits = 0;
    }
    return digits == 0 ? 1 : 0;
}

namespace vcal_check {

int32_t AlarmAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber) {
    if (line == nullptr || buffer == nullptr) return 0;
    int32_t pos = value;
    if (!LeadingDateTime(line, buffer, lineNumber, &pos)) return 0;
    // A text without its line end must not be stepped over.
    if (line[pos] == kCR || line[pos] == kNul) return 1;
    ++pos;  // the separator after the run time

    char word[VCAL_WORD_BUFFER_SIZE] = {};
    WordEnd end = TakeWord(word, line, &pos);
    if (end == WordEnd::TooLong) return Reject(buffer, VCAL_MSG_INVALID_VALUE, lineNumber);
    if (word[0] != kNul) {
        if (vCal_VerifyDuration(word) == 0)
            return Reject(buffer, VCAL_MSG_INVALID_VALUE, lineNumber);
    } else if (end == WordEnd::Line) {
        return RejectAt(buffer, VCAL_MSG_MISSING_VALUE, lineNumber, pos);
    }
    if (end == WordEnd::Line) return 1;
    ++pos;  // the semicolon after the snooze time

    end = TakeWord(word, line, &pos);
    if (end == WordEnd::TooLong) return Reject(buffer, VCAL_MSG_INVALID_VALUE, lineNumber);
    if (word[0] == kNul) {
        if (end == WordEnd::Line) return RejectAt(buffer, VCAL_MSG_MISSING_VALUE, lineNumber, pos);
    } else if (!AllDigits(word)) {
        Note(buffer, VCAL_MSG_INVALID_VALUE, lineNumber);
    }
    return 1;
}

}  // namespace vcal_check

extern "C" int32_t vCal_VerifyAlarm(const char* line, char* buffer, uint32_t lineNumber) {
    return vcal_check::AlarmAt(line, vcal_check::kValueUnknown, buffer, lineNumber);
}
