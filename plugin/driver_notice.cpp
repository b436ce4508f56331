// driver_notice.cpp - the texts that tell the user why items are missing
// from the viewer: a document that could not be read, a transfer that did
// not arrive whole, and in lenient reading the items the parser could not
// keep.
//
// The parser's messages name what it expected; a user needs what to fix.
// Two causes get their own words because people meet them first: an empty
// line between blocks (which the parser reports as an unknown BEGIN) and
// an iCalendar (VERSION:2.0) document handed to a vCalendar viewer.
#include "plugin/driver_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>

#include "plugin/driver.h"
#include "plugin/plugin.h"
#include "vcal/vcal_codes.h"

namespace {

constexpr const char kLineWord[] = "line ";
// How far into the document the version is looked for: calendars put it
// near their beginning.
constexpr size_t kVersionLookahead = 64 * 1024;
constexpr const char kICalendarVersion[] = "VERSION:2.0";
// Longest reason the notice quotes, in bytes, and what ends a cut one.
constexpr size_t kMaxReasonBytes = 240;
constexpr const char kCutMark[] = "\xE2\x80\xA6";  // U+2026

// The line number the parser's message names, 0 when none.
unsigned long LineOfMessage(const char* message) {
    const char* at = message ? strstr(message, kLineWord) : nullptr;
    if (!at) return 0;
    return strtoul(at + sizeof kLineWord - 1, nullptr, 10);
}

// Whether line number (1-based, lines ended by LF) of the stream is empty
// or white space only.
bool LineIsBlank(unsigned long number) {
    const VcalPluginState& s = gVcalPlugin;
    if (!s.streamBuffer || number == 0) return false;
    const char* p = s.streamBuffer;
    const char* end = p + s.streamLength;
    for (unsigned long line = 1; line < number; ++line) {
        const void* lf = memchr(p, '\n', static_cast<size_t>(end - p));
        if (!lf) return false;
        p = static_cast<const char*>(lf) + 1;
    }
    for (; p < end && *p != '\n'; ++p)
        if (*p != '\r' && *p != ' ' && *p != '\t') return false;
    return true;
}

// Whether the document says it is iCalendar: a VERSION:2.0 line near its
// beginning.
bool IsICalendar() {
    const VcalPluginState& s = gVcalPlugin;
    if (!s.streamBuffer) return false;
    size_t length = static_cast<size_t>(s.streamLength);
    if (length > kVersionLookahead) length = kVersionLookahead;
    const size_t wanted = sizeof kICalendarVersion - 1;
    for (size_t at = 0; at + wanted <= length; ++at) {
        if (at > 0 && s.streamBuffer[at - 1] != '\n') continue;
        if (strncasecmp(s.streamBuffer + at, kICalendarVersion, wanted) != 0) continue;
        char next = at + wanted < length ? s.streamBuffer[at + wanted] : '\r';
        if (next == '\r' || next == '\n') return true;
    }
    return false;
}

// The parser's first error line, an empty line named as such.
std::string Reason() {
    const char* message = ParseErrorLine();
    if (!*message) return "";
    unsigned long line = LineOfMessage(message);
    if (line && LineIsBlank(line)) {
        char text[128];
        snprintf(text, sizeof text, VCAL_TEXT_BLANK_LINE_FORMAT, line);
        return text;
    }
    return message;
}

}  // namespace

std::string LoadProblemTitle(int32_t code) {
    if (IsICalendar()) return VCAL_TEXT_ICALENDAR;
    std::string reason = Reason();
    if (!reason.empty()) return reason;
    return code == VCAL_ERR_NO_BEGIN_VCALENDAR || code == VCAL_ERR_END_OF_STREAM
               ? VCAL_TEXT_NO_DATA
               : VCAL_TEXT_UNREADABLE;
}

std::string TransferNotes() {
    const VcalPluginState& s = gVcalPlugin;
    std::string notes;
    if (s.streamCut) notes = VCAL_TEXT_STREAM_CUT;
    if (s.transferBroken) {
        char text[160];
        if (s.announcedLength)
            snprintf(text, sizeof text, VCAL_TEXT_TRANSFER_CUT_OF_FORMAT,
                     static_cast<unsigned long>(s.streamLength),
                     static_cast<unsigned long>(s.announcedLength));
        else
            snprintf(text, sizeof text, VCAL_TEXT_TRANSFER_CUT_FORMAT,
                     static_cast<unsigned long>(s.streamLength));
        if (!notes.empty()) notes += "\n";
        notes += text;
    }
    return notes;
}

std::string MissingItemsNotice(int32_t code, const PTree* tree, size_t shown,
                               const RepairSummary& repair) {
    size_t seen = 0;
    if (tree) seen = static_cast<size_t>(tree->eventCount) + tree->todoCount;
    size_t missing = (seen > shown ? seen - shown : 0) + static_cast<size_t>(repair.itemsDropped);
    // The first reason in the file's order: the repair's notes name input
    // lines, which come before what the parser still refused.
    std::string reason = repair.firstReason;
    if (reason.empty() && code != 0) reason = Reason();
    if (missing == 0 && repair.linesDropped == 0 && reason.empty()) return "";
    // A note may quote the value it is about, of any length: the notice is
    // one line a person reads, never a request the X server refuses.
    if (reason.size() > kMaxReasonBytes) {
        size_t cut = kMaxReasonBytes;
        while (cut > 0 && (static_cast<unsigned char>(reason[cut]) & 0xC0) == 0x80) --cut;
        reason.resize(cut);
        reason += kCutMark;
    }
    char text[160];
    if (missing == 1)
        snprintf(text, sizeof text, "%s", VCAL_TEXT_ONE_ITEM_MISSING);
    else if (missing > 1)
        snprintf(text, sizeof text, VCAL_TEXT_ITEMS_MISSING_FORMAT, missing);
    else if (repair.linesDropped == 1)
        snprintf(text, sizeof text, "%s", VCAL_TEXT_ONE_LINE_DROPPED);
    else if (repair.linesDropped > 1)
        snprintf(text, sizeof text, VCAL_TEXT_LINES_DROPPED_FORMAT, repair.linesDropped);
    else
        snprintf(text, sizeof text, "%s", VCAL_TEXT_READ_WITH_ERRORS);
    std::string notice = text;
    if (!reason.empty()) notice += std::string(" ") + VCAL_TEXT_FIRST_REASON + reason;
    return notice;
}
