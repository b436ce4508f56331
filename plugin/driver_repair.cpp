// driver_repair.cpp - lenient reading: the stream buffer is run through
// the engine's repair pass before the parser sees it, so the items that
// phones and sync suites write in forms the strict parser refuses are
// shown. What the pass had to drop is counted for the notice line, with
// its first note (the input line and why).
#include "plugin/driver_internal.h"

#include <cstdio>
#include <cstring>

#include "kvlib/alloc.h"
#include "plugin/plugin.h"
#include "vcal/vcal_repair.h"

namespace {

// Finds lines of a text by number. The notes come in input order, so the
// search goes on from the line found last, and a whole set of notes costs
// one pass over the text; a number before the last one starts again from
// the top.
class LineFinder {
public:
    LineFinder(const char* text, size_t length) : text_(text), end_(text + length), at_(text) {}

    // Whether line number (1-based) is empty or blanks only: an empty line
    // the pass leaves out holds no data.
    bool Blank(uint32_t number) {
        if (number == 0) return false;
        if (number < line_) {
            line_ = 1;
            at_ = text_;
        }
        for (; line_ < number; ++line_) {
            const void* lf = memchr(at_, '\n', static_cast<size_t>(end_ - at_));
            if (!lf) return false;
            at_ = static_cast<const char*>(lf) + 1;
        }
        for (const char* p = at_; p < end_ && *p != '\n'; ++p)
            if (*p != '\r' && *p != ' ' && *p != '\t') return false;
        return true;
    }

private:
    const char* text_;
    const char* end_;
    const char* at_;  // start of line line_
    uint32_t line_ = 1;
};

std::string ReasonOf(const vCal_RepairNote& note) {
    char line[32] = "";
    if (note.line) snprintf(line, sizeof line, "line %lu: ", static_cast<unsigned long>(note.line));
    return std::string(line) + note.text;
}

}  // namespace

RepairSummary RepairStreamBuffer() {
    RepairSummary summary;
    VcalPluginState& s = gVcalPlugin;
    if (!s.streamBuffer || s.streamLength <= 0) return summary;
    vCal_RepairResult result;
    int32_t code = vCal_RepairMemory(s.streamBuffer, static_cast<size_t>(s.streamLength), &result);
    // The notes name lines of the stream as it came: read them first.
    if (code == 0) {
        summary.itemsDropped = result.itemsDropped;
        std::string lineReason;
        LineFinder lines(s.streamBuffer, static_cast<size_t>(s.streamLength));
        for (size_t i = 0; i < result.noteCount; ++i) {
            const vCal_RepairNote& note = result.notes[i];
            if (!note.text) continue;
            if (note.action == VCAL_REPAIR_DROPPED_ITEM && summary.firstReason.empty())
                summary.firstReason = ReasonOf(note);
            if (note.action == VCAL_REPAIR_DROPPED_LINE && !lines.Blank(note.line)) {
                ++summary.linesDropped;
                if (lineReason.empty()) lineReason = ReasonOf(note);
            }
        }
        if (summary.firstReason.empty()) summary.firstReason = lineReason;
    }
    // A pass that failed (memory ran out) leaves the stream as it came:
    // the parser still reads what it can.
    if (code == 0 && !result.unchanged && result.text &&
        result.length <= static_cast<size_t>(VCAL_STREAM_MAX_LENGTH)) {
        kv_alloc::Free(s.streamBuffer);
        s.streamBuffer = result.text;
        s.streamLength = static_cast<int32_t>(result.length);
        s.streamCapacity = result.length + 1;
        s.readPosition = 0;
        result.text = nullptr;
        summary.repaired = true;
    }
    vCal_FreeRepairResult(&result);
    return summary;
}
