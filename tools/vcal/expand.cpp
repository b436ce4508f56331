/*
 * expand.cpp - `vcal expand FILE`: the occurrences of every recurring
 * event and to-do (RRULE and RDATE, less EXRULE and EXDATE), from the
 * engine's occurrence list.
 *
 * The occurrence list comes newest first and may hold one start twice (an
 * RDATE on a day the rule also produces); it is shown sorted by start and
 * without such repeats, since one meeting does not take place twice.
 */
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <getopt.h>

#include "kvlib/kv_list.h"
#include "tools/vcal/cli.h"
#include "tools/vcal/json.h"
#include "tools/vcal/options.h"
#include "vcal/vcal_query.h"
#include "vcal/vcal_recur.h"

namespace vcalcli {
namespace {

constexpr const char kCommand[] = "expand";
constexpr const char kHelp[] =
    "Usage: vcal expand [OPTION]... FILE\n"
    "Print the occurrences of every recurring event and to-do of FILE (\"-\"\n"
    "for standard input): the dates of its RRULE and RDATE, without those of\n"
    "its EXRULE and EXDATE, each with its start and end, in time order.\n"
    "Items that do not recur are left out.\n"
    "\n"
    "  -t, --tz=OFFSET  the UTC offset for times written without a zone, and\n"
    "                   the one every time is shown at (see 'vcal list --help')\n"
    "  -j, --json       print a JSON object: each recurring item's record\n"
    "                   with its occurrences\n"
    "  -h, --help       show this help\n";

constexpr int kTimeColumn = 16;

struct Occurrence {
    uint32_t start;
    uint32_t duration;
    uint16_t place;
};

/* The occurrence list as a sorted vector; false (code in *code) when the
   engine could not build it. An item that does not recur gives an empty
   vector and true. */
bool Occurrences(const PropertyParam& record, std::vector<Occurrence>* out, int32_t* code) {
    out->clear();
    int32_t recurring = 0;
    TimePlaceRecurList list = nullptr;
    *code = vCal_GetRecurDateList(&record, &recurring, &list);
    if (*code != 0) return false;
    if (list == nullptr) return true;
    TimePlaceRecur element{};
    for (int32_t rc = KV_ListGetFirst(list, &element, nullptr); rc == 0;
         rc = KV_ListGetNext(list, &element, nullptr)) {
        out->push_back(Occurrence{element.Start, element.Duration, element.Place});
    }
    KV_ListDestroy(&list);
    std::sort(out->begin(), out->end(), [](const Occurrence& a, const Occurrence& b) {
        return a.start != b.start ? a.start < b.start : a.duration < b.duration;
    });
    out->erase(std::unique(out->begin(), out->end(),
                           [](const Occurrence& a, const Occurrence& b) {
                               return a.start == b.start && a.duration == b.duration &&
                                      a.place == b.place;
                           }),
               out->end());
    return true;
}

void PrintItem(const Item& item, const std::vector<Occurrence>& occurrences, int16_t offset) {
    const char* category = CategoryName(*item.record);
    std::printf("%s  %s%s%s  (%zu %s)\n", KindName(item.type),
                OneLine(item.record->Summary).c_str(), *category != '\0' ? "  " : "", category,
                occurrences.size(), occurrences.size() == 1 ? "occurrence" : "occurrences");
    for (const Occurrence& o : occurrences) {
        std::printf("  %-*s  %s\n", kTimeColumn, FormatLocal(o.start, offset).c_str(),
                    FormatLocal(o.start + o.duration, offset).c_str());
    }
}

Json JsonOccurrences(const std::vector<Occurrence>& occurrences, int16_t offset) {
    Json out = Json::array();
    for (const Occurrence& o : occurrences) {
        out.push_back(Json{{"start", JsonTime(o.start, offset)},
                           {"end", JsonTime(o.start + o.duration, offset)},
                           {"duration", o.duration},
                           {"place", o.place}});
    }
    return out;
}

}  // namespace

int RunExpand(int argc, char** argv) {
    ViewOptions view;
    std::string path;
    Parsed parsed;
    int status = kExitOk;
    if (!StartViewCommand(kCommand, kHelp, argc, argv, &view, &path, &parsed, &status))
        return status;

    std::optional<ItemStream> items;
    if (view.json) items.emplace(path, view.offset);
    std::vector<Occurrence> occurrences;
    int walk = WalkItems(path, parsed.tree, view.offset, [&](const Item& item) {
        int32_t code = 0;
        if (!Occurrences(*item.record, &occurrences, &code)) {
            Complain(path, "calendar " + std::to_string(item.calendar) + ", " +
                               KindName(item.type) + " " + std::to_string(item.index) +
                               ": cannot expand (" + CodeText(code) + ")");
            status = kExitContent;
            return;
        }
        if (occurrences.empty()) return;
        if (view.json) {
            Json entry = JsonItem(item, view.offset);
            entry["occurrences"] = JsonOccurrences(occurrences, view.offset);
            items->Add(entry);
        } else {
            PrintItem(item, occurrences, view.offset);
        }
    });
    items.reset();
    if (walk > status) status = walk;
    int output = FinishOutput(kCommand);
    return output != kExitOk ? output : status;
}

}  // namespace vcalcli
