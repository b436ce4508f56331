// repair_steps.cpp - the repair pass on the bench files: on the clean file
// as generated (the strict check that lets it through unchanged, and the
// copy), and on the same file with the faults phones write in every item
// (a blank line between items, the end time left out, a date without a
// time in every fourth item), so the whole pass (reader, value repairs,
// the strict check of every block) runs over every line.
#include <cstdlib>
#include <string>

#include "bench/bench.h"
#include "bench/heap_count.h"
#include "vcal/vcal_repair.h"

namespace bench {
namespace {

StepResult Fail(const std::string& why) {
    StepResult r;
    r.error = why;
    return r;
}

// The generated file with its faults: every DTEND line goes, a blank line
// follows every END:VEVENT / END:VTODO, and every fourth DTSTART loses its
// time of day.
std::string Damage(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    size_t starts = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        at = end;
        if (line.compare(0, 6, "DTEND:") == 0) continue;
        if (line.compare(0, 8, "DTSTART:") == 0 && starts++ % 4 == 0 && line.size() >= 16) {
            out += line.substr(0, 16) + "\r\n";
            continue;
        }
        out += line;
        if (line.compare(0, 10, "END:VEVENT") == 0 || line.compare(0, 9, "END:VTODO") == 0)
            out += "\r\n";
    }
    return out;
}

StepResult RepairStep(const std::string& text, bool expectUnchanged) {
    StepResult result;
    result.bytes = text.size();
    const int64_t base = HeapInUse();
    HeapResetPeak();
    const Stopwatch clock;
    vCal_RepairResult repaired;
    const int32_t code = vCal_RepairMemory(text.data(), text.size(), &repaired);
    clock.Stop(&result);
    if (HeapCounting()) result.peakBytes = HeapPeak() - base;
    if (code != VCAL_OK) {
        vCal_FreeRepairResult(&repaired);
        return Fail("repair code " + std::to_string(code));
    }
    if ((repaired.unchanged == 1) != expectUnchanged) {
        vCal_FreeRepairResult(&repaired);
        return Fail(expectUnchanged ? "clean file was changed" : "damaged file passed unchanged");
    }
    result.items = CountItems(std::string(repaired.text, repaired.length)) - repaired.itemsDropped;
    result.note = std::to_string(repaired.noteCount) + " notes, " +
                  std::to_string(repaired.itemsDropped) + " items left out";
    vCal_FreeRepairResult(&repaired);
    result.ok = true;
    return result;
}

}  // namespace

StepResult RunRepairClean(const std::string& text) { return RepairStep(text, true); }

StepResult RunRepairDamaged(const std::string& text) { return RepairStep(Damage(text), false); }

}  // namespace bench
