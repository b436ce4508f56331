/*
 * repair_block.cpp - the repairs of one event or to-do, and of the
 * calendar header.
 *
 * Order of work: each line's value is repaired on its own; then the
 * times of the item as a whole (all-day dates, a missing end, years
 * outside the window); then the strict parser reads the block, and a
 * line it still refuses is kept under an X-VCAL- name, which the strict
 * parser stores without a check. Only a block that even then earns an
 * error is left out, with the parser's first message in the note.
 */
#include <string>
#include <vector>

#include "vcal/chars.h"
#include "vcal/repair_internal.h"
#include "vcal/vcal_datetime.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_tree.h"

namespace vcal_repair {
namespace {

using vcal_chars::Trim;

constexpr const char* kCrLf = "\r\n";
// Rounds of the strict check: the first renames the lines it refuses, the
// second sees whether the block is whole now, a third catches what the
// renaming uncovered (a duplicate that was hidden behind a bad line).
// A fourth checks a time written again after its line was renamed.
constexpr int kCheckRounds = 4;
// DTSTART, DTEND and DUE: the times an item can have written again.
constexpr int kTimeSlots = 3;

struct Item {
    uint32_t number;
    Property p;
    bool keep = true;
};

bool IsCalendarProperty(int32_t id) {
    return id == VCAL_PROP_DAYLIGHT || id == VCAL_PROP_GEO || id == VCAL_PROP_PRODID ||
           id == VCAL_PROP_TZ || id == VCAL_PROP_VERSION;
}

bool IsDateProperty(int32_t id) {
    return id == VCAL_PROP_DTSTART || id == VCAL_PROP_DTEND || id == VCAL_PROP_DUE ||
           id == VCAL_PROP_COMPLETED || id == VCAL_PROP_DCREATED;
}

std::string Window() {
    return std::to_string(VCAL_FIRST_YEAR) + "-" + std::to_string(VCAL_LAST_YEAR);
}

// Keeps a line the strict checks refuse under an X-VCAL- name.
void KeepAside(Item* item, Notes* notes, const std::string& why) {
    const std::string old = item->p.name;
    item->p.name = VCAL_REPAIR_KEPT_PREFIX + item->p.upperName;
    item->p.upperName = item->p.name;
    item->p.id = VCAL_PROP_X;
    notes->Changed(item->number, old + " kept as " + item->p.name + ": " + why);
}

// The times of one item: the first DTSTART, DTEND and DUE that can be read.
struct Times {
    Item* start = nullptr;
    Item* end = nullptr;
    Item* due = nullptr;
    DateTime startAt, endAt, dueAt;
};

void WriteTime(Item* item, const DateTime& dt) { item->p.value = FormatDateTime(dt); }

// Brings one date-time into the window; the number of years moved.
// yearly: the item repeats every year, so the moved date is its first
// occurrence inside the window; for any other item the move is a guess
// the note says plainly.
// A date outside the window is data all the same (a birthday's year, the
// day of a one-off item, a rule's end): the value as written is kept beside
// the repaired line under the property's X-VCAL- name, added to originals.
// The plain name, not the line's own, which may hold the bytes refused.
std::string KeptName(int32_t id) {
    return std::string(VCAL_REPAIR_KEPT_PREFIX) + vCal_PropertyNames[id - 1];
}

void KeepOriginal(int32_t id, const DateTime& written, std::vector<std::string>* originals) {
    originals->push_back(KeptName(id) + ":" + FormatDateTime(written));
}

int IntoWindow(Item* item, DateTime* dt, Notes* notes, bool yearly,
               std::vector<std::string>* originals) {
    const int year = dt->year;
    const DateTime written = *dt;
    const int moved = ClampYear(dt);
    if (moved == 0) return 0;
    KeepOriginal(item->p.id, written, originals);
    std::string why = item->p.upperName + ": year " + std::to_string(year) + " outside " +
                      Window() + " moved to " + std::to_string(dt->year);
    if (yearly)
        why += year < VCAL_FIRST_YEAR ? ": the yearly item's first occurrence from " +
                                            std::to_string(VCAL_FIRST_YEAR) + " on"
                                      : ": the yearly item's last occurrence the engine holds";
    else
        why += ", the same day and time: the engine holds no date outside those years";
    notes->Changed(item->number, why + "; the date as written kept as " + originals->back());
    return moved;
}

// True when one of the item's rules repeats it every year.
bool RepeatsYearly(const std::vector<Line>& lines) {
    for (const Line& line : lines) {
        const Property p = SplitProperty(line.text);
        if (p.id != VCAL_PROP_RRULE) continue;
        size_t i = 0;
        while (i < p.value.size() && (p.value[i] == ' ' || p.value[i] == '\t')) ++i;
        if (i + 1 < p.value.size() && (p.value[i] == 'Y' || p.value[i] == 'y')) return true;
    }
    return false;
}

}  // namespace

bool Header::Has(int32_t id) const { return Find(id) != nullptr; }

const Line* Header::Find(int32_t id) const {
    for (const Line& l : lines)
        if (SplitProperty(l.text).id == id) return &l;
    return nullptr;
}

void RepairBlock(int32_t kind, uint32_t beginLine, uint32_t endLine, std::vector<Line>& lines,
                 Header* header, Notes* notes, std::string* out) {
    const bool yearly = RepeatsYearly(lines);
    // The item's start as written, for the dates alone in its lists.
    DateTime firstStart;
    bool hasStart = false;
    for (const Line& line : lines) {
        const Property p = SplitProperty(line.text);
        if (p.id == VCAL_PROP_DTSTART) {
            hasStart = ParseDateTime(p.value, &firstStart);
            break;
        }
    }
    std::vector<Item> items;
    // Room for the lines added below (a start or an end, the all-day line,
    // the categories line, a time written again per slot): no pointer moves.
    items.reserve(lines.size() + 3 + kTimeSlots);
    std::vector<std::string> otherCategories;
    std::vector<std::string> originals;  // dates as written before a move into the window
    Times times;
    bool allDayStart = false;
    bool allDayEnd = false;
    bool allDayDue = false;

    for (Line& line : lines) {
        items.push_back({line.number, SplitProperty(line.text)});
        Item& item = items.back();
        Property& p = item.p;
        ValueRepair r;
        size_t othersBefore = 0;
        if (IsCalendarProperty(p.id)) {
            if (p.id == VCAL_PROP_TZ) r = RepairTimeZone(&p);
            if (r.changed) notes->Changed(item.number, r.why);
            const Line* there = header->Find(p.id);
            if (there == nullptr) {
                header->lines.push_back({item.number, JoinProperty(p)});
                notes->Changed(item.number, p.upperName + " moved from the item to its calendar");
                item.keep = false;
            } else if (Trim(SplitProperty(there->text).value) == Trim(p.value)) {
                notes->DroppedLine(item.number, p.upperName +
                                                    " inside the item left out: the calendar "
                                                    "has the same");
                item.keep = false;
            } else {
                KeepAside(&item, notes, "the calendar has another " + p.upperName);
            }
            continue;
        }
        if (IsDateProperty(p.id)) {
            DateTime dt;
            if (Trim(p.value).empty()) {
                notes->DroppedLine(item.number, "empty " + p.upperName + " left out");
                item.keep = false;
                continue;
            }
            if (!ParseDateTime(p.value, &dt)) {
                KeepAside(&item, notes, "\"" + Trim(p.value) + "\" is no date-time");
                continue;
            }
            if (MendHour24(&dt))
                notes->Changed(item.number,
                               p.upperName + ": hour 24 read as 00:00 of the next day");
            Item** slot = p.id == VCAL_PROP_DTSTART ? &times.start
                          : p.id == VCAL_PROP_DTEND ? &times.end
                          : p.id == VCAL_PROP_DUE   ? &times.due
                                                    : nullptr;
            if (slot != nullptr && *slot == nullptr) {
                *slot = &item;
                DateTime* at = p.id == VCAL_PROP_DTSTART ? &times.startAt
                               : p.id == VCAL_PROP_DTEND ? &times.endAt
                                                         : &times.dueAt;
                *at = dt;
                if (p.id == VCAL_PROP_DTSTART) allDayStart = dt.dateOnly;
                if (p.id == VCAL_PROP_DTEND) allDayEnd = dt.dateOnly;
                if (p.id == VCAL_PROP_DUE) allDayDue = dt.dateOnly;
            } else {
                if (dt.dateOnly)
                    notes->Changed(item.number, p.upperName + ": date without time read as 00:00");
                IntoWindow(&item, &dt, notes, yearly, &originals);
            }
            WriteTime(&item, dt);
            continue;
        }
        switch (p.id) {
        case VCAL_PROP_EXDATE:
        case VCAL_PROP_RDATE: {
            r = RepairDateList(&p, hasStart ? &firstStart : nullptr);
            if (!r.keptAside.empty()) {
                originals.push_back(KeptName(p.id) + ":" + r.keptAside);
                r.why += ", kept as " + originals.back();
            }
            if (r.changed && !r.drop) notes->Changed(item.number, r.why);
            if (r.drop && !r.keptAside.empty()) {
                notes->Changed(item.number, r.why + "; the " + p.upperName + " line goes");
                item.keep = false;
                break;
            }
            if (r.drop) {
                notes->DroppedLine(item.number, r.why.empty() ? "empty " + p.upperName + " left out"
                                                              : r.why + "; nothing left");
                item.keep = false;
                break;
            }
            // One list per item: a second line joins the first.
            for (Item& earlier : items) {
                if (&earlier == &item) break;
                if (earlier.keep && earlier.p.id == p.id) {
                    earlier.p.value += ";" + p.value;
                    item.keep = false;
                    notes->Changed(item.number,
                                   "second " + p.upperName + " line merged into the first");
                    break;
                }
            }
            break;
        }
        case VCAL_PROP_AALARM:
        case VCAL_PROP_DALARM:
        case VCAL_PROP_PALARM:
        case VCAL_PROP_MALARM: r = RepairAlarm(&p); break;
        case VCAL_PROP_RRULE:
        case VCAL_PROP_EXRULE: r = RepairRule(&p); break;
        case VCAL_PROP_STATUS: r = RepairStatus(&p); break;
        case VCAL_PROP_CLASS: r = RepairClass(&p); break;
        case VCAL_PROP_CATEGORIES:
            othersBefore = otherCategories.size();
            r = RepairCategories(&p, &otherCategories);
            break;
        default: break;
        }
        if (p.id == VCAL_PROP_EXDATE || p.id == VCAL_PROP_RDATE) continue;
        if (!r.keptAside.empty()) {
            originals.push_back(KeptName(p.id) + ":" + r.keptAside);
            r.why += "; the value as written kept as " + originals.back();
        }
        if (r.drop && p.id == VCAL_PROP_CATEGORIES && otherCategories.size() > othersBefore) {
            // Every word went to the X-VCAL-CATEGORIES line: nothing is lost.
            notes->Changed(item.number, r.why);
            item.keep = false;
        } else if (r.drop) {
            notes->DroppedLine(item.number,
                               r.why.empty() ? "empty " + p.upperName + " left out" : r.why);
            item.keep = false;
        } else if (r.changed) {
            notes->Changed(item.number, r.why);
        }
    }

    // The times of the item as a whole.
    const bool event = kind == VCAL_BLOCK_EVENT;
    const bool allDay = times.start != nullptr && allDayStart &&
                        (times.end == nullptr || allDayEnd) && (times.due == nullptr || allDayDue);
    if (times.start != nullptr) {
        const int moved = IntoWindow(times.start, &times.startAt, notes, yearly, &originals);
        if (times.end != nullptr && moved != 0) {
            KeepOriginal(VCAL_PROP_DTEND, times.endAt, &originals);
            ShiftYears(&times.endAt, moved);
        }
    }
    if (times.end != nullptr) IntoWindow(times.end, &times.endAt, notes, yearly, &originals);
    if (times.due != nullptr) IntoWindow(times.due, &times.dueAt, notes, yearly, &originals);
    if (allDay) {
        notes->Changed(times.start->number,
                       "dates without a time of day: kept as an all-day item (" +
                           std::string(VCAL_REPAIR_ALLDAY_LINE) + ")");
        if (times.end != nullptr && CompareDateTime(times.endAt, times.startAt) <= 0) {
            // Phones write the last day itself; the strict form ends at
            // the start of the day after it.
            times.endAt = times.startAt;
            NextDay(&times.endAt);
        } else if (times.end != nullptr) {
            // An end after the start is already the day after the last one.
        }
    } else {
        if (times.start != nullptr && allDayStart)
            notes->Changed(times.start->number, "DTSTART: date without time read as 00:00");
        if (times.end != nullptr && allDayEnd)
            notes->Changed(times.end->number, "DTEND: date without time read as 00:00");
        if (times.due != nullptr && allDayDue)
            notes->Changed(times.due->number, "DUE: date without time read as 00:00");
    }
    if (event && times.start != nullptr && times.end == nullptr) {
        DateTime end = times.startAt;
        if (allDay) NextDay(&end);
        if (CompareDateTime(end, times.startAt) > 0 && end.year > VCAL_LAST_YEAR)
            end = times.startAt;
        items.push_back({endLine, SplitProperty("DTEND:" + FormatDateTime(end))});
        times.end = &items.back();
        times.endAt = end;
        notes->Changed(endLine, allDay ? "DTEND added: the all-day item ends after its day"
                                       : "DTEND added: without an end the item ends when it "
                                         "starts");
    } else if (event && times.start == nullptr && times.end != nullptr) {
        items.push_back({beginLine, SplitProperty("DTSTART:" + FormatDateTime(times.endAt))});
        notes->Changed(beginLine, "DTSTART added: without a start the item starts when it ends");
        times.start = &items.back();
        times.startAt = times.endAt;
    }
    if (event && times.start != nullptr && times.end != nullptr &&
        times.startAt.utc == times.endAt.utc && CompareDateTime(times.endAt, times.startAt) < 0) {
        // An end before the start (both in the same zone) hides the event
        // from every reader; ending it when it starts shows it and keeps
        // the start, which is what a person looks for first.
        notes->Changed(times.end->number, "DTEND " + FormatDateTime(times.endAt) +
                                              " before DTSTART: the item ends when it starts");
        times.endAt = times.startAt;
    }
    if (times.start != nullptr) WriteTime(times.start, times.startAt);
    if (times.end != nullptr) WriteTime(times.end, times.endAt);
    if (times.due != nullptr) WriteTime(times.due, times.dueAt);

    int32_t keptKind = kind;
    if (event && times.start == nullptr && times.end == nullptr) {
        keptKind = VCAL_BLOCK_TODO;
        notes->Changed(beginLine, "event with neither start nor end kept as a to-do");
    }
    if (allDay) items.push_back({beginLine, SplitProperty(VCAL_REPAIR_ALLDAY_LINE)});
    if (!otherCategories.empty()) {
        std::string words;
        for (const std::string& w : otherCategories) words += (words.empty() ? "" : ";") + w;
        items.push_back(
            {beginLine, SplitProperty(std::string(VCAL_REPAIR_CATEGORIES) + ":" + words)});
    }

    // The strict parser's verdict, line by line.
    const std::string name = keptKind == VCAL_BLOCK_EVENT ? "VEVENT" : "VTODO";
    std::vector<Item*> kept;
    StrictVerdict verdict;
    int rewritten = 0;  // times written again, one per slot at most
    for (int round = 0; round < kCheckRounds; ++round) {
        kept.clear();
        std::vector<std::string> texts;
        for (Item& item : items) {
            if (!item.keep) continue;
            kept.push_back(&item);
            texts.push_back(JoinProperty(item.p));
        }
        verdict = CheckBlock(name, texts);
        if (verdict.clean || verdict.badLines.empty()) break;
        for (uint32_t bad : verdict.badLines) {
            Item* item = kept[bad];
            if (!item->keep) continue;
            if (item->p.id == VCAL_PROP_X || item->p.id == 0) {
                item->keep = false;
                notes->DroppedLine(item->number, "\"" + JoinProperty(item->p) +
                                                     "\" left out: the strict parser refuses it");
                continue;
            }
            KeepAside(item, notes, "the strict parser refuses the line as written");
            // A time the repair has read (the parser refused the line for
            // its parameters or the bytes behind its name) stays the
            // item's time, written once more in the plain form; without
            // it the block would lose its start or end and be left out.
            Item** slot = item == times.start ? &times.start
                          : item == times.end ? &times.end
                          : item == times.due ? &times.due
                                              : nullptr;
            if (slot == nullptr || rewritten >= kTimeSlots) continue;
            const DateTime& at = slot == &times.start ? times.startAt
                                 : slot == &times.end ? times.endAt
                                                      : times.dueAt;
            // The plain name: the line's own may hold the bytes refused.
            const char* name = slot == &times.start ? "DTSTART"
                               : slot == &times.end ? "DTEND"
                                                    : "DUE";
            items.push_back(
                {item->number, SplitProperty(std::string(name) + ":" + FormatDateTime(at))});
            *slot = &items.back();
            ++rewritten;
            notes->Changed(item->number, std::string(name) + " written again as " +
                                             JoinProperty(items.back().p) + ", the time it gives");
        }
    }
    if (!verdict.clean) {
        notes->DroppedItem(beginLine, name + " left out: " + verdict.firstError);
        return;
    }
    *out += "BEGIN:" + name + kCrLf;
    for (Item* item : kept) *out += JoinProperty(item->p) + kCrLf;
    for (const std::string& original : originals) *out += original + kCrLf;
    *out += "END:" + name + kCrLf;
}

void RepairHeader(Header* header, Notes* notes) {
    std::vector<Line> kept;
    bool haveVersion = false;
    for (Line& line : header->lines) {
        Property p = SplitProperty(line.text);
        if (p.id == VCAL_PROP_VERSION) {
            if (haveVersion) {
                notes->DroppedLine(line.number, "second VERSION left out");
                continue;
            }
            haveVersion = true;
            // The strict check takes exactly "1.0", blanks behind it included.
            if (p.value != "1.0") {
                notes->Changed(line.number, "VERSION \"" + p.value + "\" read as 1.0");
                p.value = "1.0";
                line.text = JoinProperty(p);
            }
        } else if (p.id == VCAL_PROP_TZ) {
            const ValueRepair r = RepairTimeZone(&p);
            if (r.changed) {
                notes->Changed(line.number, r.why);
                line.text = JoinProperty(p);
            }
        } else if (p.id != 0 && !IsCalendarProperty(p.id)) {
            notes->DroppedLine(line.number, "\"" + line.text +
                                                "\" left out: a calendar header holds no item "
                                                "property");
            continue;
        }
        kept.push_back(std::move(line));
    }
    if (!haveVersion) {
        kept.insert(kept.begin(), Line{0, "VERSION:1.0"});
        notes->Changed(0, "VERSION:1.0 added to a calendar without one");
    }
    for (int round = 0; round < kCheckRounds; ++round) {
        std::vector<std::string> texts;
        for (const Line& l : kept) texts.push_back(l.text);
        const StrictVerdict verdict = CheckHeader(texts);
        if (verdict.clean || verdict.badLines.empty()) break;
        std::vector<bool> bad(kept.size(), false);
        for (uint32_t index : verdict.badLines) bad[index] = true;
        std::vector<Line> next;
        for (size_t i = 0; i < kept.size(); ++i) {
            if (!bad[i]) {
                next.push_back(std::move(kept[i]));
                continue;
            }
            Property p = SplitProperty(kept[i].text);
            if (p.id == VCAL_PROP_TZ || p.id == VCAL_PROP_DAYLIGHT) {
                // A zone nobody can read: the times stay local.
                notes->DroppedLine(kept[i].number, "\"" + kept[i].text +
                                                       "\" left out: not a readable zone; "
                                                       "times stay local");
            } else {
                notes->DroppedLine(kept[i].number, "\"" + kept[i].text +
                                                       "\" left out: the strict parser refuses it");
            }
        }
        kept = std::move(next);
    }
    header->lines = std::move(kept);
}

}  // namespace vcal_repair
