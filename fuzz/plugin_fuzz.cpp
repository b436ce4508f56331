// plugin_fuzz.cpp - the plug-in's whole stream path without X: the input
// is the document a page delivers. It is appended to the stream buffer in
// chunks (VcalReadData), the load driver parses it through GiveAChar and
// converts every event and to-do of the first calendar into a row
// (VcalStreamFinished), the tree is written with each writer (drag-out
// included), and the written text is parsed and written once more.
//
// The chunk size follows from the input's length, so one input always
// arrives the same way while the corpus as a whole covers chunks of one
// byte up to whole documents. Every other pair of lengths is read the
// lenient way a page can ask for (repaired first, every calendar shown).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "plugin/driver.h"
#include "plugin/plugin.h"
#include "vcal/vcal_parser.h"
#include "viewer/viewer.h"
#include "host/host.h"

namespace {

constexpr size_t kChunkSizes = 61;  // a prime, so lengths spread over all sizes
NPP_t gInstance;

size_t CountRows() {
    size_t rows = 0;
    while (GetNthRowData(static_cast<int>(rows))) ++rows;
    return rows;
}

size_t CountShownItems(const PTree* tree) {
    size_t items = 0;
    for (const VEventNode* e = GetFirstEvent(tree); e; e = GetNextEvent(e)) ++items;
    for (const VTodoNode* t = GetFirstTodo(tree); t; t = GetNextTodo(t)) ++items;
    return items;
}

size_t CountAllItems(const PTree* tree) {
    size_t items = 0;
    for (const VCalendarNode* c = tree ? tree->firstCalendar : nullptr; c; c = c->next) {
        for (const VEventNode* e = c->events; e; e = e->next) ++items;
        for (const VTodoNode* t = c->todos; t; t = t->next) ++items;
    }
    return items;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A zone with a half-hour offset and daylight saving, whatever the
    // machine says: the driver converts with the offset in force now.
    setenv("TZ", "NST3:30NDT,M3.2.0,M11.1.0", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VcalInitializePlugin(&gInstance, NP_EMBED);
    const bool lenient = size % 4 >= 2;
    gVcalPlugin.lenient = lenient ? 1 : 0;
    size_t chunk = 1 + size % kChunkSizes;
    if (size % 2) chunk = size ? size : 1;  // half the inputs arrive in one piece
    for (size_t at = 0; at < size; at += chunk) {
        size_t n = size - at < chunk ? size - at : chunk;
        fuzz::Require(VcalReadData(data + at, static_cast<int32_t>(n)) == VCAL_READ_STORED,
                      "a chunk was refused");
    }
    fuzz::Require(gVcalPlugin.streamLength == static_cast<int32_t>(size), "stream length");

    VcalStreamFinished();
    if (lenient) fuzz::Require(strlen(NoticeText()) < 4096, "the notice is one short line");
    fuzz::Require(gVcalPlugin.versionKnown == 1, "version flag after the load");
    fuzz::Require(memchr(gVcalPlugin.versionText, 0, sizeof gVcalPlugin.versionText) != nullptr,
                  "version text not terminated");
    size_t rows = CountRows();
    if (rows && !lenient)
        fuzz::Require(rows == CountShownItems(gVcalPlugin.parseTree),
                      "one row per event and to-do of the first calendar");
    if (rows && lenient)
        fuzz::Require(rows == CountAllItems(gVcalPlugin.parseTree),
                      "one row per event and to-do of every calendar");

    // A dropped uri-list is outside input too: the same bytes read as one.
    std::string path = FirstFilePath(std::string(reinterpret_cast<const char*>(data), size));
    fuzz::Require(path.empty() || path[0] == '/', "a dropped file's path is absolute");
    fuzz::Require(path.find('\0') == std::string::npos, "a dropped file's path holds no NUL");

    std::string written;
    fuzz::WriteAll(gVcalPlugin.parseTree, &written);
    if (!written.empty()) {
        PTree* again = nullptr;
        int32_t code = fuzz::Parse(written, &again);
        fuzz::Require(code != VCAL_ERR_NO_BEGIN_VCALENDAR, "written text lost its calendar");
        fuzz::WriteAll(again, nullptr);
        if (again) DestroyParseTree(&again);
    }

    VcalReleaseLoad();
    VcalShutdownPlugin();
    return 0;
}
