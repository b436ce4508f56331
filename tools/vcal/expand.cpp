/*
 * expand.cpp - `vcal expand FILE...`: the occurrences of every recurring
 * event and to-do (RRULE and RDATE, less EXRULE and EXDATE), from the
 * engine's occurrence list, as one agenda in time order.
 *
 * The occurrence list comes newest first and may hold one start twice (an
 * RDATE on a day the rule also produces); it is shown sorted by start and
 * without such repeats, since one meeting does not take place twice.
 *
 * The engine expands a rule to a fixed largest count per form (60 daily,
 * 52 weekly, 24 monthly, 10 yearly occurrences); a rule that asks for more
 * is cut there, and the tool says so. --until asks for the occurrences up
 * to a date: the rule is expanded again from anchors moved on by whole
 * expansions (so every later expansion follows the same pattern), up to
 * the date, the rule's own end or count, whichever comes first.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <getopt.h>

#include "kvlib/kv_date.h"
#include "kvlib/kv_list.h"
#include "tools/vcal/cli.h"
#include "tools/vcal/json.h"
#include "tools/vcal/options.h"
#include "tools/vcal/parallel.h"
#include "vcal/vcal_query.h"
#include "vcal/vcal_recur.h"

namespace vcalcli {
namespace {

constexpr const char kCommand[] = "expand";
constexpr const char kHelp[] =
    "Usage: vcal expand [OPTION]... FILE...\n"
    "Print the occurrences of every recurring event and to-do of every FILE\n"
    "(\"-\" for standard input) in time order: the dates of its RRULE and\n"
    "RDATE, without those of its EXRULE and EXDATE, one line each with the\n"
    "columns of 'vcal list'. Items that do not recur are left out. The\n"
    "engine expands a rule to at most 60 daily, 52 weekly, 24 monthly or 10\n"
    "yearly occurrences; a rule cut there is named on standard error.\n"
    "\n"
    "  -t, --tz=ZONE      the zone of the times (see 'vcal list --help')\n"
    "      --from=DATE    only occurrences that end at or after DATE\n"
    "      --to=DATE      only occurrences that start before DATE\n"
    "      --until=DATE   expand every rule up to DATE, past the engine's\n"
    "                     largest count, as far as the rule itself goes\n"
    "      --format=TEXT  one line per occurrence (fields as for 'vcal list')\n"
    "      --strict       read the files as they are, without the repairs\n"
    "  -j, --json         print a JSON object: each recurring item's record\n"
    "                     with its occurrences\n"
    "  -h, --help         show this help\n";

/* Expansions --until may add to one rule: bounds the work per item. */
constexpr int kMostExpansions = 1000;
constexpr uint32_t kMinutesPerDay = 1440;
constexpr int kDaysPerWeek = 7;
constexpr int kMonthsPerYear = 12;
constexpr size_t kAnchorDigits = 8; /* YYYYMMDD */

struct Occurrence {
    uint32_t start;
    uint32_t duration;
    uint16_t place;
};

void TakeList(TimePlaceRecurList list, std::vector<Occurrence>* out) {
    TimePlaceRecur element{};
    for (int32_t rc = KV_ListGetFirst(list, &element, nullptr); rc == 0;
         rc = KV_ListGetNext(list, &element, nullptr)) {
        out->push_back(Occurrence{element.Start, element.Duration, element.Place});
    }
}

void SortUnique(std::vector<Occurrence>* out) {
    std::sort(out->begin(), out->end(), [](const Occurrence& a, const Occurrence& b) {
        return a.start != b.start ? a.start < b.start : a.duration < b.duration;
    });
    out->erase(std::unique(out->begin(), out->end(),
                           [](const Occurrence& a, const Occurrence& b) {
                               return a.start == b.start && a.duration == b.duration &&
                                      a.place == b.place;
                           }),
               out->end());
}

/* The rule as the engine's expansion reads it: its form, interval, count
   ("#N", 0 for forever, -1 without) and whether it names an end date. */
struct Rule {
    std::string line; /* the whole RRULE line, without its line end */
    std::string form; /* D, W, MP, MD, YM, YD */
    uint32_t interval = 1;
    long count = -1;
    bool endDate = false;
    uint32_t largest = 0; /* the engine's largest count for the form */
};

const PropertyNode* FirstLine(const void* node, uint16_t id) {
    const auto* item = static_cast<const VEventNode*>(node); /* one layout for both kinds */
    for (const PropertyNode* at = item->properties; at != nullptr; at = at->next) {
        if (at->id == id && at->line != nullptr) return at;
    }
    return nullptr;
}

std::string LineText(const PropertyNode& property) {
    std::string line(property.line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

bool ReadRule(const void* node, Rule* rule) {
    const PropertyNode* property = FirstLine(node, VCAL_PROP_RRULE);
    if (property == nullptr) return false;
    rule->line = LineText(*property);
    const size_t colon = rule->line.find(':');
    if (colon == std::string::npos) return false;
    std::string_view body(rule->line);
    body.remove_prefix(colon + 1);
    size_t letters = 0;
    while (letters < body.size() && std::isalpha(static_cast<unsigned char>(body[letters])))
        ++letters;
    rule->form = std::string(body.substr(0, letters));
    for (char& c : rule->form) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    rule->interval =
        static_cast<uint32_t>(std::max(1L, std::atol(std::string(body.substr(letters)).c_str())));
    if (rule->form == "D") {
        rule->largest = VCAL_RRULE_MAX_DAILY;
    } else if (rule->form == "W") {
        rule->largest = VCAL_RRULE_MAX_WEEKLY;
    } else if (rule->form == "MP" || rule->form == "MD") {
        rule->largest = VCAL_RRULE_MAX_MONTHLY;
    } else if (rule->form == "YM" || rule->form == "YD") {
        rule->largest = VCAL_RRULE_MAX_YEARLY;
    } else {
        return false;
    }
    for (size_t at = 0; at < body.size();) {
        const size_t blank = body.find(' ', at);
        const std::string_view token =
            body.substr(at, blank == std::string::npos ? blank : blank - at);
        if (!token.empty() && token[0] == '#')
            rule->count = std::atol(std::string(token.substr(1)).c_str());
        if (token.size() >= kAnchorDigits && std::isdigit(static_cast<unsigned char>(token[0])) &&
            token.find('T') != std::string_view::npos)
            rule->endDate = true;
        if (blank == std::string::npos) break;
        at = blank + 1;
    }
    return true;
}

size_t RuleDateCount(HList list) {
    if (list == nullptr) return 0;
    size_t count = 0;
    unsigned char id[sizeof(uint32_t)];
    KV_Date date{};
    for (int32_t rc = KV_ListGetFirst(list, id, &date); rc == 0;
         rc = KV_ListGetNext(list, id, &date))
        ++count;
    return count;
}

/* The engine's largest count when the expansion stopped there while the
   rule asks for more (forever, a larger count, or an end date further
   on), else 0. */
uint32_t StoppedAt(const PropertyParam& record, const Rule& rule) {
    if (record.PropertyFlags.hasRRule == 0 || rule.largest == 0) return 0;
    if (RuleDateCount(record.RRuleDates) < rule.largest) return 0;
    if (rule.count > 0 && static_cast<unsigned long>(rule.count) <= rule.largest) return 0;
    if (rule.count < 0 && !rule.endDate) return 0;
    return rule.largest;
}

/* The DTSTART line with its date moved on by steps whole expansions. */
bool MovedAnchor(const std::string& dtstart, const Rule& rule, long steps, std::string* out) {
    const size_t colon = dtstart.find(':');
    if (colon == std::string::npos || dtstart.size() < colon + 1 + kAnchorDigits) return false;
    const std::string digits = dtstart.substr(colon + 1, kAnchorDigits);
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    long year = std::atol(digits.substr(0, 4).c_str());
    long month = std::atol(digits.substr(4, 2).c_str());
    long day = std::atol(digits.substr(6, 2).c_str());
    const long span = steps * static_cast<long>(rule.largest) * static_cast<long>(rule.interval);
    if (rule.form == "D" || rule.form == "W") {
        /* Whole days through the civil calendar: a Tarvapi day count. */
        uint32_t wall = 0;
        char text[64];
        std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld", year, month, day);
        if (!ParseDate(text, &wall)) return false;
        const long days = span * (rule.form == "W" ? kDaysPerWeek : 1);
        const uint64_t moved =
            static_cast<uint64_t>(wall) + static_cast<uint64_t>(days) * kMinutesPerDay;
        if (moved > UINT32_MAX) return false;
        const std::string shown = FormatUtcIso(static_cast<uint32_t>(moved)); /* YYYY-MM-DD... */
        year = std::atol(shown.substr(0, 4).c_str());
        month = std::atol(shown.substr(5, 2).c_str());
        day = std::atol(shown.substr(8, 2).c_str());
    } else if (rule.form == "MP" || rule.form == "MD") {
        const long months = (month - 1) + span;
        year += months / kMonthsPerYear;
        month = months % kMonthsPerYear + 1;
    } else {
        year += span;
    }
    if (year > VCAL_RRULE_LAST_YEAR) return false;
    char moved[64];
    std::snprintf(moved, sizeof moved, "%04ld%02ld%02ld", year, month, day);
    *out = dtstart.substr(0, colon + 1) + moved + dtstart.substr(colon + 1 + kAnchorDigits);
    return true;
}

/* The rule line for the expansion after steps whole ones: a count shrinks
   by what was given already. */
std::string RuleAfter(const Rule& rule, long steps) {
    if (rule.count <= 0) return rule.line;
    const long left = rule.count - steps * static_cast<long>(rule.largest);
    const size_t hash = rule.line.find('#');
    size_t end = hash + 1;
    while (end < rule.line.size() && std::isdigit(static_cast<unsigned char>(rule.line[end])))
        ++end;
    return rule.line.substr(0, hash + 1) + std::to_string(left) + rule.line.substr(end);
}

/* Occurrences of the later expansions, up to until. */
void ExpandFurther(const Item& item, const Rule& rule, uint32_t until,
                   std::vector<Occurrence>* out) {
    const PropertyParam& r = *item.record;
    const PropertyNode* dtstartLine = FirstLine(item.node, VCAL_PROP_DTSTART);
    if (dtstartLine == nullptr) return;
    const std::string dtstart = LineText(*dtstartLine);
    const uint32_t span = r.DTEnd - r.DTStart;
    const uint32_t duration =
        span <= VCAL_QUERY_MAX_DURATION ? span : uint32_t{VCAL_QUERY_DEFAULT_DURATION};
    for (long steps = 1; steps <= kMostExpansions; ++steps) {
        if (rule.count > 0 && rule.count - steps * static_cast<long>(rule.largest) <= 0) return;
        std::string anchor;
        if (!MovedAnchor(dtstart, rule, steps, &anchor)) return;
        const std::string ruleLine = RuleAfter(rule, steps);
        HList dates = nullptr;
        int32_t usable = 0;
        if (vCal_GenerateDateFromRrule(&dates, ruleLine.c_str(), anchor.c_str(), &usable) != 0 ||
            usable == 0 || dates == nullptr) {
            if (dates != nullptr) KV_ListDestroy(&dates);
            return;
        }
        const size_t given = RuleDateCount(dates);
        TimePlaceRecurList list = nullptr;
        const int32_t rc = GetRecurTimeList(&list, &r, dates, r.ExRuleDates, nullptr, r.ExDate.Next,
                                            r.DTStart % kMinutesPerDay, duration, 0);
        KV_ListDestroy(&dates);
        if (rc != 0 || list == nullptr) return;
        std::vector<Occurrence> more;
        TakeList(list, &more);
        KV_ListDestroy(&list);
        bool past = more.empty();
        for (const Occurrence& o : more) {
            if (item.Instant(o.start, VCAL_PROP_DTSTART) < until) {
                out->push_back(o);
            } else {
                past = true;
            }
        }
        if (past || given < rule.largest) return;
    }
}

/* The occurrence list as a sorted vector; false (code in *code) when the
   engine could not build it. An item that does not recur gives an empty
   vector and true. *stopped receives the count the expansion stopped at
   (0 when the rule was expanded whole). */
bool Occurrences(const Item& item, const ViewOptions& view, std::vector<Occurrence>* out,
                 uint32_t* stopped, int32_t* code) {
    out->clear();
    *stopped = 0;
    int32_t recurring = 0;
    TimePlaceRecurList list = nullptr;
    *code = vCal_GetRecurDateList(item.record, &recurring, &list);
    if (*code != 0) return false;
    if (list == nullptr) return true;
    TakeList(list, out);
    KV_ListDestroy(&list);
    Rule rule;
    if (ReadRule(item.node, &rule)) {
        *stopped = StoppedAt(*item.record, rule);
        if (*stopped != 0 && view.hasUntil) {
            ExpandFurther(item, rule, view.until, out);
            *stopped = 0;
        }
    }
    SortUnique(out);
    /* Nothing asked for is missing when the expansion went past --to. */
    if (*stopped != 0 && view.hasTo && !out->empty() &&
        item.Instant(out->back().start, VCAL_PROP_DTSTART) >= view.to)
        *stopped = 0;
    if (view.hasUntil) {
        out->erase(std::remove_if(out->begin(), out->end(),
                                  [&](const Occurrence& o) {
                                      return item.Instant(o.start, VCAL_PROP_DTSTART) >= view.until;
                                  }),
                   out->end());
    }
    return true;
}

/* A line of the agenda: an occurrence of a stored item. */
struct Line {
    uint32_t start; /* universal */
    uint32_t end;
    uint32_t item; /* into the stored fields */
};

bool InRange(uint32_t start, uint32_t end, const ViewOptions& view) {
    if (view.hasTo && start >= view.to) return false;
    if (view.hasFrom && end < view.from) return false;
    return true;
}

void WriteOccurrences(JsonOut* out, const Item& item, const std::vector<Occurrence>& occurrences,
                      const ViewOptions& view) {
    out->Key("occurrences").BeginArray();
    for (const Occurrence& o : occurrences) {
        const uint32_t start = item.Instant(o.start, VCAL_PROP_DTSTART);
        const uint32_t end = item.Instant(o.start + o.duration, VCAL_PROP_DTSTART);
        if (!InRange(start, end, view)) continue;
        out->BeginObject();
        out->Key("start");
        WriteTime(out, start, view.zone);
        out->Key("end");
        WriteTime(out, end, view.zone);
        out->Key("duration").Int(o.duration);
        out->Key("place").Int(o.place);
        out->EndObject();
    }
    out->EndArray();
}

/* Items expanded by one worker at a time. */
constexpr size_t kItemGrain = 256;
/* Agenda lines written out by one worker at a time. */
constexpr size_t kLineGrain = 2048;

/* What the items of one range come to: their JSON text, or their agenda
   lines and the fields the lines show (lines index into fields); the
   messages given meanwhile and the worst status. */
struct Piece {
    std::string text;
    std::vector<Line> lines;
    std::vector<AgendaFields> fields;
    std::string messages;
    int status = kExitOk;
};

/* One item's occurrences: its JSON object, or its agenda lines, into the
   piece; a rule that cannot be expanded, or one cut at the limit, named. */
void ExpandItem(const Item& item, const ViewOptions& view, const std::string& path,
                std::vector<Occurrence>* occurrences, JsonOut* json, Piece* piece) {
    int32_t code = 0;
    uint32_t stopped = 0;
    if (!Occurrences(item, view, occurrences, &stopped, &code)) {
        Complain(path, "calendar " + std::to_string(item.calendar) + ", " + KindName(item.type) +
                           " " + std::to_string(item.index) + ": cannot expand (" + CodeText(code) +
                           ")");
        piece->status = std::max(piece->status, int{kExitContent});
        return;
    }
    if (occurrences->empty()) return;
    if (stopped != 0) {
        Complain(path, "calendar " + std::to_string(item.calendar) + ", " + KindName(item.type) +
                           " " + std::to_string(item.index) + " (" +
                           OneLine(TitleOf(*item.record).c_str()) +
                           "): the rule goes on; expansion stopped at its limit of " +
                           std::to_string(stopped) + " occurrences (--until DATE gives more)");
    }
    if (view.json) {
        BeginItem(json, item, path);
        json->Key("expansionLimit");
        if (stopped != 0) {
            json->Int(stopped);
        } else {
            json->Null();
        }
        WriteOccurrences(json, item, *occurrences, view);
        json->EndObject();
        return;
    }
    const uint32_t stored = static_cast<uint32_t>(piece->fields.size());
    bool any = false;
    for (const Occurrence& o : *occurrences) {
        const uint32_t start = item.Instant(o.start, VCAL_PROP_DTSTART);
        const uint32_t end = item.Instant(o.start + o.duration, VCAL_PROP_DTSTART);
        if (!InRange(start, end, view)) continue;
        piece->lines.push_back(Line{start, end, stored});
        any = true;
    }
    if (any) piece->fields.push_back(FieldsOf(item, path));
}

}  // namespace

int RunExpand(int argc, char** argv) {
    ViewOptions view;
    std::vector<Input> inputs;
    int status = kExitOk;
    if (!StartViewCommand(kCommand, kHelp, argc, argv, &view, &inputs, &status)) return status;
    LineFormat format;
    std::string why;
    if (view.formatted && !format.Parse(view.format, &why))
        return UsageError(kCommand, "bad --format: " + why);

    JsonOut out;
    if (view.json) BeginReport(&out, kCommand, &view.zone);
    std::vector<AgendaFields> fields;
    std::vector<Line> lines;
    for (uint32_t i = 0; i < inputs.size(); ++i) {
        const std::string& path = inputs[i].path;
        SetCurrentInput(path);
        const ItemSource source(path, static_cast<int>(i), inputs[i].parsed->tree, view.zone);
        if (view.json) {
            BeginFile(&out, path, *inputs[i].parsed);
            out.Key("items").BeginArray();
        }
        int fileStatus = inputs[i].status;
        const std::vector<ItemRef> refs =
            inputs[i].usable ? source.Refs(RefTimes::kNone) : std::vector<ItemRef>();
        /* Items are expanded on worker threads, a range at a time, and the
           ranges taken in order: the output is the same whatever the
           number of threads. */
        InOrder<Piece>(
            refs.size(), kItemGrain,
            [&](size_t begin, size_t end, Piece* piece) {
                MessageCapture capture(&piece->messages);
                JsonOut part(out.Depth());
                std::vector<Occurrence> occurrences;
                for (size_t k = begin; k < end; ++k) {
                    source.Visit(refs[k], [&](const Item& item) {
                        ExpandItem(item, view, path, &occurrences, &part, piece);
                    });
                }
                if (view.json) piece->text = part.Take();
            },
            [&](Piece& piece) {
                WriteMessages(piece.messages);
                fileStatus = std::max(fileStatus, piece.status);
                if (view.json) {
                    out.Elements(piece.text);
                    return;
                }
                const uint32_t base = static_cast<uint32_t>(fields.size());
                for (Line& line : piece.lines) {
                    line.item += base;
                    lines.push_back(line);
                }
                for (AgendaFields& f : piece.fields) fields.push_back(std::move(f));
            });
        fileStatus = std::max(fileStatus, source.Status());
        status = std::max(status, fileStatus);
        if (view.json) {
            out.EndArray();
            out.Key("status").Int(fileStatus);
            out.EndObject();
        }
    }
    for (Input& input : inputs) KeepUntilExit(input.parsed.get());
    if (view.json) {
        EndReport(&out);
    } else {
        StableSortInParallel(&lines,
                             [](const Line& a, const Line& b) { return a.start < b.start; });
        /* The agenda's lines are written out on worker threads too. */
        InOrder<std::string>(
            lines.size(), kLineGrain,
            [&](size_t begin, size_t end, std::string* text) {
                for (size_t k = begin; k < end; ++k) {
                    const Line& line = lines[k];
                    const AgendaTimes times{true, line.start, true, line.end};
                    if (view.formatted) {
                        format.Append(fields[line.item], times, view.zone, text);
                    } else {
                        AppendAgendaLine(fields[line.item], times, view.zone, text);
                    }
                }
            },
            [](const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); });
    }
    int output = FinishOutput(kCommand);
    return output != kExitOk ? output : status;
}

}  // namespace vcalcli
