// ical_fuzz.cpp - both directions of the iCalendar conversion on arbitrary
// input: the bytes as vCalendar text to iCalendar (with and without the
// repair pass), and as iCalendar text to vCalendar; then each output is
// converted back. Every result must be a defined code with an output that
// matches its length, and a written iCalendar document must have no
// physical line longer than 75 octets.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "vcal/vcal_ical.h"

namespace {

constexpr size_t kFoldOctets = 75;

void CheckResult(int32_t code, const vCal_IcalResult& result) {
    fuzz::Require(code == 0 || result.noteCount == 0 || result.notes != nullptr, "notes");
    fuzz::Require(result.text == nullptr || std::strlen(result.text) <= result.length, "length");
    for (size_t i = 0; i < result.noteCount; ++i)
        fuzz::Require(result.notes[i].text != nullptr, "note");
}

void CheckFolded(const vCal_IcalResult& result) {
    if (result.text == nullptr) return;
    size_t run = 0;
    for (size_t i = 0; i < result.length; ++i) {
        if (result.text[i] == '\r' && i + 1 < result.length && result.text[i + 1] == '\n') {
            run = 0;
            ++i;
            continue;
        }
        fuzz::Require(++run <= kFoldOctets, "line longer than 75 octets");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const vCal_IcalOptions options[] = {{1, 0}, {1, 1}};
    for (const vCal_IcalOptions& option : options) {
        vCal_IcalResult ics{};
        const int32_t code = vCal_ToICalendar(text, size, &option, &ics);
        CheckResult(code, ics);
        if (code == 0) {
            CheckFolded(ics);
            vCal_IcalResult back{};
            CheckResult(vCal_FromICalendar(ics.text, ics.length, &back), back);
            vCal_FreeIcalResult(&back);
        }
        vCal_FreeIcalResult(&ics);
    }
    vCal_IcalResult vcs{};
    const int32_t code = vCal_FromICalendar(text, size, &vcs);
    CheckResult(code, vcs);
    if (code == 0) {
        vCal_IcalResult again{};
        const int32_t back = vCal_ToICalendar(vcs.text, vcs.length, &options[0], &again);
        CheckResult(back, again);
        if (back == 0) CheckFolded(again);
        vCal_FreeIcalResult(&again);
    }
    vCal_FreeIcalResult(&vcs);
    vCal_DetectCalendar(text, size);
    return 0;
}
