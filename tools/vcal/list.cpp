/*
 * list.cpp - `vcal list FILE...`: an agenda, one line per event and to-do
 * of every file, in time order, read through the query interface (so each
 * calendar's TZ applies and implausible items are left out, as for any
 * program built on the engine).
 *
 * The order is found before any record is converted: each item's start is
 * read from its own DTSTART (or a to-do's DUE) line, the items of every
 * file are sorted by it, and each record is then converted once, in that
 * order, and printed at once. Beside the trees only those few bytes per
 * item are kept, whatever the output form.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <getopt.h>

#include "tools/vcal/cli.h"
#include "tools/vcal/json.h"
#include "tools/vcal/options.h"
#include "tools/vcal/parallel.h"
#include "vcal/vcal_record.h"

namespace vcalcli {
namespace {

constexpr const char kCommand[] = "list";
constexpr const char kHelp[] =
    "Usage: vcal list [OPTION]... FILE...\n"
    "Print one line per event and to-do of every FILE (\"-\" for standard\n"
    "input), in time order: kind, start, end (for a to-do: due), category,\n"
    "location and title (the summary, else the description's first line).\n"
    "Events and to-dos come from the engine's query interface, so an event\n"
    "without an end after its start is not listed. \"-\" marks a value the\n"
    "item does not have (null in JSON).\n"
    "\n"
    "  -t, --tz=ZONE      the zone every time is shown in, and the one times\n"
    "                     written without a zone are read in: a zone name of\n"
    "                     the system (Europe/Berlin), UTC, local, or an offset\n"
    "                     from -12:00 to +14:00; default: TZ, else the system's\n"
    "                     zone. A calendar's own TZ (and its DAYLIGHT periods)\n"
    "                     takes precedence for its times. Each time is shown\n"
    "                     with the offset in force at that instant.\n"
    "      --from=DATE    only items that end at or after DATE (YYYY-MM-DD or\n"
    "                     YYYY-MM-DDTHH:MM in the zone)\n"
    "      --to=DATE      only items that start before DATE (a date alone\n"
    "                     takes in that whole day)\n"
    "      --format=TEXT  one line per item from a template of {field} names:\n"
    "                     kind start end start-iso end-iso start-utc end-utc\n"
    "                     category location title summary description uid\n"
    "                     class priority status file calendar index; \\t and\n"
    "                     \\n escapes; an absent value gives \"\"\n"
    "      --strict       read the files as they are, without the repairs\n"
    "  -j, --json         print a JSON object with every field of each record\n"
    "  -h, --help         show this help\n";

/* Items converted and written out by one worker at a time. */
constexpr size_t kItemGrain = 256;

/* What the items of one range come to: their text, and the messages given
   while they were converted. */
struct Piece {
    std::string text;
    std::string messages;
};

/* Items without a time of their own come after every timed one, in file
   order; items of one time in the order of the files given. */
struct Entry {
    ItemRef ref;
    uint32_t source;
    uint32_t order;
};

bool Earlier(const Entry& a, const Entry& b) {
    if (a.ref.timed != b.ref.timed) return a.ref.timed;
    if (a.ref.timed && a.ref.start != b.ref.start) return a.ref.start < b.ref.start;
    if (a.source != b.source) return a.source < b.source;
    return a.order < b.order;
}

/* In the range: starts before --to and ends at or after --from. An item
   without a time is in no range. */
bool InRange(const ItemRef& ref, const ViewOptions& view) {
    if (!view.hasFrom && !view.hasTo) return true;
    if (!ref.timed) return false;
    if (view.hasTo && ref.start >= view.to) return false;
    if (view.hasFrom && ref.end < view.from) return false;
    return true;
}

AgendaTimes TimesOf(const Item& item) {
    const PropertyParam& r = *item.record;
    const PropertyFlags& f = r.PropertyFlags;
    AgendaTimes t;
    t.hasStart = f.hasDtStart != 0;
    t.start = item.Instant(r.DTStart, VCAL_PROP_DTSTART);
    if (item.type == VCAL_ITEM_TODO) {
        t.hasEnd = f.hasDue != 0;
        t.end = item.Instant(r.Due, VCAL_PROP_DUE);
    } else {
        t.hasEnd = f.hasDtEnd != 0;
        t.end = item.Instant(r.DTEnd, VCAL_PROP_DTEND);
    }
    return t;
}

}  // namespace

int RunList(int argc, char** argv) {
    ViewOptions view;
    std::vector<Input> inputs;
    int status = kExitOk;
    if (!StartViewCommand(kCommand, kHelp, argc, argv, &view, &inputs, &status)) return status;
    LineFormat format;
    std::string why;
    if (view.formatted && !format.Parse(view.format, &why))
        return UsageError(kCommand, "bad --format: " + why);

    std::vector<std::unique_ptr<ItemSource>> sources;
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < inputs.size(); ++i) {
        SetCurrentInput(inputs[i].path);
        sources.push_back(std::make_unique<ItemSource>(inputs[i].path, static_cast<int>(i),
                                                       inputs[i].parsed->tree, view.zone));
        if (!inputs[i].usable) continue;
        sources.back()->SetRuleExpansion(view.json);
        uint32_t order = 0;
        for (const ItemRef& ref :
             sources.back()->Refs(view.hasFrom ? RefTimes::kStartAndEnd : RefTimes::kStart)) {
            if (InRange(ref, view)) entries.push_back(Entry{ref, i, order});
            ++order;
        }
    }
    /* JSON keeps one object per file: its items in time order. */
    if (view.json) {
        StableSortInParallel(&entries, [](const Entry& a, const Entry& b) {
            return a.source != b.source ? a.source < b.source : Earlier(a, b);
        });
    } else {
        StableSortInParallel(&entries, Earlier);
    }

    /* Items are converted and written out on worker threads, a range at a
       time, and the ranges' text taken in order: the output is the same
       whatever the number of threads. */
    if (view.json) {
        JsonOut out;
        BeginReport(&out, kCommand, &view.zone);
        size_t next = 0;
        for (uint32_t i = 0; i < inputs.size(); ++i) {
            SetCurrentInput(inputs[i].path);
            BeginFile(&out, inputs[i].path, *inputs[i].parsed);
            out.Key("items").BeginArray();
            const size_t first = next;
            while (next < entries.size() && entries[next].source == i) ++next;
            const ItemSource& source = *sources[i];
            const std::string& path = inputs[i].path;
            InOrder<Piece>(
                next - first, kItemGrain,
                [&](size_t begin, size_t end, Piece* piece) {
                    MessageCapture capture(&piece->messages);
                    JsonOut part(out.Depth());
                    for (size_t k = first + begin; k < first + end; ++k) {
                        source.Visit(entries[k].ref, [&](const Item& item) {
                            BeginItem(&part, item, path);
                            part.EndObject();
                        });
                    }
                    piece->text = part.Take();
                },
                [&](const Piece& piece) {
                    WriteMessages(piece.messages);
                    out.Elements(piece.text);
                });
            out.EndArray();
            out.Key("status").Int(std::max(source.Status(), inputs[i].status));
            out.EndObject();
        }
        EndReport(&out);
    } else {
        InOrder<Piece>(
            entries.size(), kItemGrain,
            [&](size_t begin, size_t end, Piece* piece) {
                MessageCapture capture(&piece->messages);
                for (size_t k = begin; k < end; ++k) {
                    const Entry& entry = entries[k];
                    sources[entry.source]->Visit(entry.ref, [&](const Item& item) {
                        const AgendaFields fields = FieldsOf(item, inputs[entry.source].path);
                        if (view.formatted) {
                            format.Append(fields, TimesOf(item), view.zone, &piece->text);
                        } else {
                            AppendAgendaLine(fields, TimesOf(item), view.zone, &piece->text);
                        }
                    });
                }
            },
            [&](const Piece& piece) {
                WriteMessages(piece.messages);
                std::fwrite(piece.text.data(), 1, piece.text.size(), stdout);
            });
    }
    for (const auto& source : sources) status = std::max(status, source->Status());
    sources.clear();
    for (Input& input : inputs) KeepUntilExit(input.parsed.get());
    int output = FinishOutput(kCommand);
    return output != kExitOk ? output : status;
}

}  // namespace vcalcli
