/*
 * list.cpp - `vcal list FILE`: one line per event and to-do, read through
 * the query interface (so each calendar's TZ applies and implausible items
 * are left out, as for any program built on the engine).
 *
 * The text form is aligned columns for people; scripts take --json, which
 * carries every field of the record.
 */
#include <cstdio>
#include <optional>
#include <string>

#include <getopt.h>

#include "tools/vcal/cli.h"
#include "tools/vcal/json.h"
#include "tools/vcal/options.h"
#include "vcal/vcal_record.h"

namespace vcalcli {
namespace {

constexpr const char kCommand[] = "list";
constexpr const char kHelp[] =
    "Usage: vcal list [OPTION]... FILE\n"
    "Print one line per event and to-do of FILE (\"-\" for standard input):\n"
    "kind, start, end (for a to-do: due), category and title. Events and\n"
    "to-dos come from the engine's query interface, so an event without an\n"
    "end after its start is not listed.\n"
    "\n"
    "  -t, --tz=OFFSET  the UTC offset for times written without a zone, and\n"
    "                   the one every time is shown at: UTC, +HH, +HHMM or\n"
    "                   +HH:MM (-12:00 to +12:00); default: the machine's\n"
    "                   present offset. A calendar's own TZ takes precedence\n"
    "                   for its times.\n"
    "  -j, --json       print a JSON object with every field of each record\n"
    "  -h, --help       show this help\n";

constexpr int kTimeColumn = 16;     /* "1996-04-01 14:00" */
constexpr int kKindColumn = 5;      /* "event" */
constexpr int kCategoryColumn = 13; /* "miscellaneous" */

std::string TimeOrDash(int32_t flag, uint32_t minutes, int16_t offset) {
    return flag != 0 ? FormatLocal(minutes, offset) : "-";
}

void PrintLine(const Item& item, int16_t offset) {
    const PropertyParam& r = *item.record;
    const PropertyFlags& f = r.PropertyFlags;
    std::string start = TimeOrDash(f.hasDtStart, r.DTStart, offset);
    std::string end = item.type == VCAL_ITEM_TODO ? TimeOrDash(f.hasDue, r.Due, offset)
                                                  : TimeOrDash(f.hasDtEnd, r.DTEnd, offset);
    const char* category = CategoryName(r);
    std::printf("%-*s  %-*s  %-*s  %-*s  %s\n", kKindColumn, KindName(item.type), kTimeColumn,
                start.c_str(), kTimeColumn, end.c_str(), kCategoryColumn,
                *category != '\0' ? category : "-", OneLine(r.Summary).c_str());
}

}  // namespace

int RunList(int argc, char** argv) {
    ViewOptions view;
    std::string path;
    Parsed parsed;
    int status = kExitOk;
    if (!StartViewCommand(kCommand, kHelp, argc, argv, &view, &path, &parsed, &status))
        return status;

    std::optional<ItemStream> items;
    if (view.json) items.emplace(path, view.offset);
    int walk = WalkItems(path, parsed.tree, view.offset, [&](const Item& item) {
        if (view.json) {
            items->Add(JsonItem(item, view.offset));
        } else {
            PrintLine(item, view.offset);
        }
    });
    items.reset();
    if (walk > status) status = walk;
    int output = FinishOutput(kCommand);
    return output != kExitOk ? output : status;
}

}  // namespace vcalcli
