/*
 * repair.cpp - `vcal repair FILE [-o OUT]`: the engine's repair pass on a
 * file, the repaired calendar on standard output (or OUT), every repair
 * it made on standard error.
 */
#include <cstdio>
#include <new>
#include <string>

#include <getopt.h>

#include "tools/vcal/cli.h"
#include "tools/vcal/repair.h"
#include "vcal/vcal_ical.h"

namespace vcalcli {
namespace {

constexpr const char kRepairCommand[] = "repair";
constexpr const char kRepairHelp[] =
    "Usage: vcal repair [OPTION]... FILE\n"
    "Repair FILE (\"-\" for standard input) into a vCalendar 1.0 stream that\n"
    "the strict parser reads without an error, and write it to standard\n"
    "output. Every repair is listed on standard error as FILE:LINE: what was\n"
    "changed and why. A file that already parses cleanly is written as it is.\n"
    "\n"
    "  -o, --output=OUT   write the repaired calendar to OUT instead\n"
    "  -q, --quiet        do not list the repairs\n"
    "  -h, --help         show this help\n"
    "\n"
    "Exit status: 0 when the file needed no repair or every item was kept,\n"
    "1 when an item had to be left out (or nothing usable remained), 2 for\n"
    "an input that cannot be read or output that cannot be written.\n";

const option kRepairOptions[] = {{"output", required_argument, nullptr, 'o'},
                                 {"quiet", no_argument, nullptr, 'q'},
                                 {"help", no_argument, nullptr, 'h'},
                                 {nullptr, 0, nullptr, 0}};

// Any action other than the two that leave something out, VCAL_REPAIR_CHANGED included, reads as
// "repaired".
const char* ActionWord(int32_t action) {
    switch (action) {
    case VCAL_REPAIR_DROPPED_LINE: return "left out";
    case VCAL_REPAIR_DROPPED_ITEM: return "item left out";
    default: return "repaired";
    }
}

}  // namespace

// Writes straight to standard error rather than through Complain, so the lines carry no program
// name and a MessageCapture does not collect them. A note whose line is 0 is printed without a
// line number.
void PrintRepairNotes(const std::string& name, const vCal_RepairResult& result) {
    for (size_t i = 0; i < result.noteCount; ++i) {
        const vCal_RepairNote& note = result.notes[i];
        if (note.line > 0)
            std::fprintf(stderr, "%s:%u: %s: %s\n", name.c_str(), note.line,
                         ActionWord(note.action), note.text);
        else
            std::fprintf(stderr, "%s: %s: %s\n", name.c_str(), ActionWord(note.action), note.text);
    }
}

// Returns false only when the input cannot be read, with the reason both reported and left in
// out->readError. True says nothing about the parse: the caller has to look at *out for that.
bool ReadRepairAndParse(const std::string& path, bool quiet, Parsed* out, uint64_t* itemsDropped) {
    *itemsDropped = 0;
    std::string bytes;
    std::string error;
    if (!ReadInput(path, &bytes, &error)) {
        out->readError = error;
        Complain(path, "cannot read: " + error);
        return false;
    }
    // Moved, not copied, so that RepairAndParse holds the only copy of the input and can release
    // it early.
    RepairAndParse(path, std::move(bytes), quiet, out, itemsDropped);
    return true;
}

// Takes one of three ways to a parse: iCalendar text is mapped and parsed without a repair, input
// the repair refuses is parsed as it stands, and anything else is parsed from the repaired text.
// *itemsDropped stays 0 on the first two. Each way out after the repair call has to free result,
// since nothing does so automatically.
void RepairAndParse(const std::string& path, std::string bytes, bool quiet, Parsed* out,
                    uint64_t* itemsDropped) {
    *itemsDropped = 0;
    // An iCalendar document is read as the vCalendar text it maps to
    // (through libical), which reads it better than a repair would.
    std::string mapped;
    if (MapICalendar(path, bytes, &mapped)) {
        ParseBytes(path, mapped, quiet, out);
        return;
    }
    vCal_RepairResult result;
    const int32_t code = vCal_RepairMemory(bytes.data(), bytes.size(), &result);
    // Running out of memory is not treated as input that cannot be repaired: it is thrown, after
    // result is freed, so that RunCommand can report it and end with the unusable status.
    if (code == VCAL_ERR_NO_MEMORY) {
        vCal_FreeRepairResult(&result);
        throw std::bad_alloc();
    }
    // With any other failure the parser gets the bytes unrepaired, and its own findings are what
    // the user sees.
    if (code != VCAL_OK) {
        vCal_FreeRepairResult(&result);
        ParseBytes(path, bytes, quiet, out);
        return;
    }
    // The input is not needed once the repaired text exists. clear() alone would keep the buffer,
    // so shrink_to_fit asks for it to be given back before the parse allocates its own memory.
    bytes.clear();
    bytes.shrink_to_fit();
    size_t changed = 0;
    for (size_t i = 0; i < result.noteCount; ++i) {
        const vCal_RepairNote& note = result.notes[i];
        // With five notes, of which three are changes, two messages are written here and the three
        // are summed up in one line after the loop.
        if (note.action == VCAL_REPAIR_CHANGED) {
            ++changed;
            continue;
        }
        // What the repair leaves out is said; what it mends is counted.
        Complain(path, (note.line > 0 ? "line " + std::to_string(note.line) + ": " : "") +
                           ActionWord(note.action) + ": " + note.text);
    }
    if (changed > 0)
        Complain(path, std::to_string(changed) + (changed == 1 ? " repair" : " repairs") +
                           " made before reading ('vcal repair " + path +
                           "' lists them; --strict reads the file as it is)");
    *itemsDropped = result.itemsDropped;
    // The copy lets result be freed before the parse. It is built from the length, so a zero byte
    // in the text would not cut it short.
    const std::string text(result.text, result.length);
    vCal_FreeRepairResult(&result);
    ParseBytes(path, text, quiet, out);
    return;
}

// Runs the repair only to learn what it would do, and keeps the notes but not the repaired text.
// Standard input cannot be read a second time, so its bytes come from pipeCopy. On any failure it
// returns without a message and leaves *preview untouched, which RepairPreviewLines turns into no
// lines if ran is still false.
void PreviewRepairs(const std::string& path, const std::string& pipeCopy, RepairPreview* preview) {
    std::string bytes;
    std::string error;
    if (path == kStdinName)
        bytes = pipeCopy;
    else if (!ReadInput(path, &bytes, &error))
        return;
    std::string mapped;  // an iCalendar document is repaired as what it maps to
    if (MapICalendar(path, bytes, &mapped)) bytes.swap(mapped);
    vCal_RepairResult result;
    if (vCal_RepairMemory(bytes.data(), bytes.size(), &result) != VCAL_OK) {
        vCal_FreeRepairResult(&result);
        return;
    }
    preview->ran = true;
    preview->unchanged = result.unchanged == 1;
    preview->empty = result.length == 0;
    preview->itemsDropped = result.itemsDropped;
    // The texts go with result when it is freed, so each is copied into texts at the same index as
    // its note; the two vectors must stay in step.
    for (size_t i = 0; i < result.noteCount; ++i) {
        preview->notes.push_back(result.notes[i]);
        preview->texts.push_back(result.notes[i].text);
    }
    // These pointers would dangle after the free below. Readers of a preview use texts[i] instead.
    for (size_t i = 0; i < preview->notes.size(); ++i) preview->notes[i].text = nullptr;
    vCal_FreeRepairResult(&result);
}

// Gives one line per note and then a closing line, or nothing when the repair did not run or had
// nothing to change.
std::vector<std::string> RepairPreviewLines(const RepairPreview& preview) {
    std::vector<std::string> lines;
    if (!preview.ran || preview.unchanged) return lines;
    for (size_t i = 0; i < preview.notes.size(); ++i) {
        const vCal_RepairNote& note = preview.notes[i];
        const std::string where =
            note.line > 0 ? "Repair, line " + std::to_string(note.line) : std::string("Repair");
        lines.push_back(where + ": " + ActionWord(note.action) + ": " + preview.texts[i]);
    }
    if (preview.empty) {
        lines.push_back("'vcal repair' finds no calendar and no item it could keep");
        return lines;
    }
    // The count is taken before this line is added, so it equals the number of notes, those for
    // left-out lines and items included. Three notes with one item dropped give "would make 3
    // repairs and still leave out 1 item".
    lines.push_back(std::string("'vcal repair' would make ") + std::to_string(lines.size()) +
                    (lines.size() == 1 ? " repair" : " repairs") +
                    (preview.itemsDropped == 0
                         ? " and keep every item"
                         : " and still leave out " + std::to_string(preview.itemsDropped) +
                               (preview.itemsDropped == 1 ? " item" : " items")));
    return lines;
}

// Reads and repairs the whole input before the output is opened, so an input that fails leaves an
// existing OUT as it was.
int RunRepair(int argc, char** argv) {
    std::string output;
    bool quiet = false;
    for (;;) {
        // The leading colon makes getopt_long return ':' for a missing value, apart from '?' for
        // an unknown option.
        const int c = getopt_long(argc, argv, ":o:qh", kRepairOptions, nullptr);
        if (c == -1) break;
        switch (c) {
        case 'o': output = optarg; break;
        case 'q': quiet = true; break;
        case 'h': std::fputs(kRepairHelp, stdout); return kExitOk;
        case ':': return UsageError(kRepairCommand, std::string("option needs a value"));
        default: return UsageError(kRepairCommand, std::string("unknown option"));
        }
    }
    if (argc - optind != 1) return UsageError(kRepairCommand, "one FILE expected");
    const std::string path = argv[optind];
    std::string bytes;
    std::string error;
    if (!ReadInput(path, &bytes, &error)) {
        std::fprintf(stderr, "%s %s: %s: %s\n", kProgram, kRepairCommand, path.c_str(),
                     error.c_str());
        return kExitUnusable;
    }
    std::string mapped;  // an iCalendar document is repaired as what it maps to
    // Unlike RepairAndParse, which parses the mapped text directly, this goes on to repair it,
    // because the text itself is the result here.
    if (MapICalendar(path, bytes, &mapped)) bytes.swap(mapped);
    vCal_RepairResult result;
    const int32_t code = vCal_RepairMemory(bytes.data(), bytes.size(), &result);
    if (code != VCAL_OK) {
        std::fprintf(stderr, "%s %s: %s: %s\n", kProgram, kRepairCommand, path.c_str(),
                     CodeText(code).c_str());
        vCal_FreeRepairResult(&result);
        return kExitUnusable;
    }
    if (!quiet) PrintRepairNotes(path, result);
    // An empty result counts as a content problem even when no item was dropped. A failed write
    // below replaces either status.
    int status = result.itemsDropped > 0 || result.length == 0 ? kExitContent : kExitOk;
    FILE* out = stdout;
    // The name that stands for standard input as a FILE means standard output as OUT.
    if (!output.empty() && output != kStdinName) {
        // Opening with "wb" empties the file, but the input is already in memory, so OUT may name
        // the same file as FILE.
        out = std::fopen(output.c_str(), "wb");
        if (out == nullptr) {
            std::perror(output.c_str());
            vCal_FreeRepairResult(&result);
            return kExitUnusable;
        }
    }
    // A full disk may show only when the buffer is flushed, so the result of fflush or fclose
    // counts as much as that of fwrite. Both steps run before the test, so OUT is closed after a
    // short write too; standard output is flushed but left open.
    const bool written = std::fwrite(result.text, 1, result.length, out) == result.length;
    const bool closed = out == stdout ? std::fflush(out) == 0 : std::fclose(out) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "%s %s: cannot write the output\n", kProgram, kRepairCommand);
        status = kExitUnusable;
    }
    // Printed even with --quiet, which silences only the list of repairs.
    if (result.itemsDropped > 0)
        std::fprintf(stderr, "%s %s: %s: %llu item(s) could not be kept\n", kProgram,
                     kRepairCommand, path.c_str(),
                     static_cast<unsigned long long>(result.itemsDropped));
    vCal_FreeRepairResult(&result);
    return status;
}

}  // namespace vcalcli
