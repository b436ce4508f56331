// `vcal convert` over every corpus file and the generated benchmark files:
// the iCalendar written is read by two independent readers, libical and
// python3-icalendar, without an error or a warning (libical's parser
// reports, its error state and its check of RFC 5545's property rules),
// with the items, summaries and start and end instants the engine reads
// from the vCalendar input; every recurrence rule gives in libical the
// dates of the engine's expansion; and the way back to vCalendar keeps
// items, times and texts.
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "tools/support/tool_run.h"
#include "vcal/vcal_ical.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_reader.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_recur.h"
#include "vcal/vcal_repair.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tooltest::ReadFile;
using tooltest::RunTool;

constexpr int kYearsChecked = 20;
constexpr int kPythonMissing = 3;
constexpr const char kGeneratedItems[] = "1000";
constexpr int64_t kTarvapiEpoch = 662688000;  // 1991-01-01 00:00 UTC, the engine's minute 0
constexpr int64_t kSecondsPerDay = 86400;

struct Item {
    std::string kind;  // VEVENT or VTODO
    std::string summary;
    bool hasStart = false, hasEnd = false;
    int64_t start = 0, end = 0;  // seconds since 1970; floating and dates as UTC
    bool startIsDate = false;
    std::string startDay;         // YYYYMMDD of the start in its own zone
    std::set<std::string> dates;  // occurrence dates of a recurring item
};

class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/vcal-convert-XXXXXX";
        path_ = mkdtemp(name) ? name : "/tmp";
    }
    ~TempDir() {
        std::error_code e;
        fs::remove_all(path_, e);
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A benchmark file of the given number of items, made by the generator
// where the build has it; "" without.
std::string Generated(const TempDir& dir, const std::string& items) {
    const std::string generator = std::string(VCAL_BINARY_DIR) + "/bench/vcal-gen";
    if (access(generator.c_str(), X_OK) != 0) return "";
    const std::string out = dir.File("bench-" + items + ".vcs");
    const std::string command = generator + " " + items + " > " + out;
    return std::system(command.c_str()) == 0 ? out : "";
}

std::vector<std::string> Inputs(const TempDir& dir) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(VCAL_CORPUS_DIR, error))
        if (entry.path().extension() == ".vcs") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    const std::string bench = Generated(dir, kGeneratedItems);
    if (!bench.empty()) files.push_back(bench);
    return files;
}

// ------------------------------------------------------------ the engine's side

struct EngineItem {
    std::string summary;
    bool todo = false;
    int calendar = 0, index = 0;  // as vcal list numbers them: calendar, and item of its kind
    bool recurring = false;
    std::set<std::string> dates;
    std::string firstRuleDay;  // the rule's first date before EXDATE and EXRULE
    std::string startDay;      // YYYYMMDD of DTSTART as written
};

std::set<std::string> RuleDates(const char* rule, const char* dtstart) {
    std::set<std::string> dates;
    HList list = nullptr;
    int32_t usable = 0;
    if (vCal_GenerateDateFromRrule(&list, rule, dtstart, &usable) != 0 || !usable || !list) {
        if (list != nullptr) KV_ListDestroy(&list);
        return dates;
    }
    unsigned char id[16];
    KV_Date d{};
    for (int32_t c = KV_ListGetFirst(list, id, &d); c == 0; c = KV_ListGetNext(list, id, &d)) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d%02d%02d", d.year, d.month + 1, d.day);
        dates.insert(text);
    }
    KV_ListDestroy(&list);
    return dates;
}

// The items of a vCalendar text as the engine reads it after the repair
// pass, in the writer's order (per calendar: events, then to-dos).
std::vector<EngineItem> EngineItems(const std::string& text) {
    std::vector<EngineItem> items;
    vCal_RepairResult repaired{};
    if (vCal_RepairMemory(text.data(), text.size(), &repaired) != 0) return items;
    vCal_MemoryStream stream{repaired.text, repaired.text + repaired.length};
    PTree* tree = nullptr;
    char* errors = nullptr;
    char* warnings = nullptr;
    int32_t found = 0;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    vCal_ParseTreeFromStreamGet(&tree, &stream, vCal_MemoryNextByte, &errors, &warnings, nullptr,
                                nullptr, &found, version, 0);
    std::free(errors);
    std::free(warnings);
    int calendar = 0, index = 0;
    auto add = [&](const PropertyNode* properties, const void* node, uint16_t type) {
        PropertyParam record{};
        ChangeFormatPTreeToCTime(node, type, &record, nullptr, 0);
        EngineItem item;
        item.todo = type == VCAL_ITEM_TODO;
        item.calendar = calendar;
        item.index = index;
        item.summary = record.Summary != nullptr ? record.Summary : "";
        const char* start = nullptr;
        const char* rule = nullptr;
        const char* exrule = nullptr;
        std::string keptRule;
        std::set<std::string> excluded;  // EXDATE days
        for (const PropertyNode* p = properties; p != nullptr; p = p->next) {
            if (p->id == VCAL_PROP_DTSTART) start = p->line;
            if (p->id == VCAL_PROP_RRULE) rule = p->line;
            if (p->id == VCAL_PROP_EXRULE) exrule = p->line;
            if (p->id == VCAL_PROP_EXDATE) {
                const char* v = std::strchr(p->line, ':');
                for (v = v != nullptr ? v + 1 : ""; *v != '\0' && *v != '\r';) {
                    while (*v == ';' || *v == ' ') ++v;
                    if (std::strlen(v) >= 8) excluded.insert(std::string(v, 8));
                    v += std::strcspn(v, ";\r");
                }
            }
            if (p->id == VCAL_PROP_X && std::strncmp(p->line, "X-VCAL-RRULE:", 13) == 0)
                keptRule = p->line + 7;
        }
        if (rule == nullptr && !keptRule.empty()) rule = keptRule.c_str();
        if (start != nullptr && rule != nullptr) item.dates = RuleDates(rule, start);
        if (!item.dates.empty()) item.firstRuleDay = *item.dates.begin();
        if (const char* v = start != nullptr ? std::strchr(start, ':') : nullptr)
            item.startDay = std::string(v + 1).substr(0, 8);
        if (start != nullptr && exrule != nullptr && !item.dates.empty())
            for (const std::string& d : RuleDates(exrule, start)) excluded.insert(d);
        for (const std::string& d : excluded) item.dates.erase(d);
        item.recurring = !item.dates.empty();
        if (record.RRuleDates != nullptr) KV_ListDestroy(&record.RRuleDates);
        if (record.ExRuleDates != nullptr) KV_ListDestroy(&record.ExRuleDates);
        vCal_FreePropertyParam(&record);
        items.push_back(item);
    };
    for (VCalendarNode* c = tree != nullptr ? tree->firstCalendar : nullptr; c != nullptr;
         c = c->next) {
        ++calendar;
        index = 0;
        for (VEventNode* e = c->events; e != nullptr; e = e->next)
            if (++index, e->valid) add(e->properties, e, VCAL_ITEM_EVENT);
        index = 0;
        for (VTodoNode* t = c->todos; t != nullptr; t = t->next)
            if (++index, t->valid) add(t->properties, t, VCAL_ITEM_TODO);
    }
    if (tree != nullptr) DestroyParseTree(&tree);
    vCal_FreeRepairResult(&repaired);
    return items;
}

// The start and end (a to-do's due) instants the engine gives each item,
// with its calendar's zone applied, from `vcal list`; keyed by calendar,
// kind and index.
struct EngineTimes {
    bool hasStart = false, hasEnd = false;
    int64_t start = 0, end = 0;  // seconds since 1970
};
using TimeKey = std::tuple<int, bool, int>;

std::map<TimeKey, EngineTimes> ListedTimes(const std::string& file) {
    std::map<TimeKey, EngineTimes> times;
    const tooltest::Run run = RunTool({"list", "--tz=UTC", "--json", file});
    const json doc = json::parse(run.out, nullptr, false);
    if (doc.is_discarded()) return times;
    auto instant = [](const json& v, bool* has, int64_t* at) {
        *has = v.is_object();
        if (*has) *at = kTarvapiEpoch + v["minutes"].get<int64_t>() * 60;
    };
    for (const json& f : doc["files"]) {
        if (!f.contains("items") || !f["items"].is_array()) continue;
        for (const json& i : f["items"]) {
            EngineTimes t;
            const bool todo = i["kind"] == "todo";
            instant(i["dtstart"], &t.hasStart, &t.start);
            instant(todo ? i["due"] : i["dtend"], &t.hasEnd, &t.end);
            times[{i["calendar"].get<int>(), todo, i["index"].get<int>()}] = t;
        }
    }
    return times;
}

// ------------------------------------------------------------ libical's side

int64_t Instant(icaltimetype t) {
    if (t.is_date) t.hour = t.minute = t.second = 0;
    if (t.zone != nullptr && !icaltime_is_utc(t))
        t = icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
    t.zone = icaltimezone_get_utc_timezone();
    return static_cast<int64_t>(icaltime_as_timet(t));
}

std::string Day(const icaltimetype& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
    return text;
}

int ErrorsIn(icalcomponent* c, std::string* first) {
    int n = 0;
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(c, ICAL_XLICERROR_PROPERTY), ++n)
        if (first->empty()) *first = icalproperty_get_xlicerror(p);
    for (icalcomponent* s = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); s != nullptr;
         s = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
        n += ErrorsIn(s, first);
    return n;
}

// libical's items; *error names the first thing it reported: a parser
// error, its error state, or a rule of RFC 5545 that a component breaks.
// What libical prints on standard error while f runs (its warnings).
template <typename F>
std::string PrintedBy(F f) {
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    if (capture == nullptr || saved < 0) {
        f();
        if (capture != nullptr) std::fclose(capture);
        if (saved >= 0) close(saved);
        return "";
    }
    dup2(fileno(capture), STDERR_FILENO);
    f();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string printed;
    std::rewind(capture);
    char buffer[512];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, capture)) > 0;)
        printed.append(buffer, got);
    std::fclose(capture);
    return printed;
}

std::vector<Item> LibicalItems(const std::string& text, std::string* error) {
    std::vector<Item> items;
    error->clear();
    icalerror_clear_errno();
    icalcomponent* root = nullptr;
    int restricted = 1;
    const std::string printed = PrintedBy([&] {
        root = icalparser_parse_string(text.c_str());
        if (root != nullptr) restricted = icalrestriction_check(root);
    });
    if (root == nullptr) return *error = "libical read nothing", items;
    if (icalerrno != ICAL_NO_ERROR) *error = icalerror_strerror(icalerrno);
    if (ErrorsIn(root, error) == 0 && restricted == 0)
        *error = "libical's restriction check failed";
    ErrorsIn(root, error);  // the check's own reports
    if (error->empty() && !printed.empty()) *error = "libical printed: " + printed;
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT);
         c != nullptr; c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(c);
        if (kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VTODO_COMPONENT) continue;
        Item item;
        item.kind = kind == ICAL_VEVENT_COMPONENT ? "VEVENT" : "VTODO";
        const char* summary = icalcomponent_get_summary(c);
        item.summary = summary != nullptr ? summary : "";
        const icaltimetype start = icalcomponent_get_dtstart(c);
        item.hasStart = !icaltime_is_null_time(start);
        if (item.hasStart) {
            item.start = Instant(start);
            item.startDay = Day(start);
            item.startIsDate = start.is_date != 0;
        }
        icalproperty* endProperty = icalcomponent_get_first_property(
            c, kind == ICAL_VTODO_COMPONENT ? ICAL_DUE_PROPERTY : ICAL_DTEND_PROPERTY);
        if (endProperty != nullptr) {
            const icaltimetype end = kind == ICAL_VTODO_COMPONENT ? icalcomponent_get_due(c)
                                                                  : icalcomponent_get_dtend(c);
            item.hasEnd = true;
            item.end = Instant(end);
        }
        if (icalproperty* rule = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY)) {
            std::set<std::string> excluded;
            for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY);
                 p != nullptr; p = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY))
                excluded.insert(Day(icalproperty_get_exdate(p)));
            icalrecur_iterator* it = icalrecur_iterator_new(icalproperty_get_rrule(rule), start);
            icaltimetype limit = start;
            limit.year += kYearsChecked;
            for (icaltimetype t = icalrecur_iterator_next(it);
                 !icaltime_is_null_time(t) && icaltime_compare(t, limit) < 0;
                 t = icalrecur_iterator_next(it))
                if (excluded.count(Day(t)) == 0) item.dates.insert(Day(t));
            icalrecur_iterator_free(it);
        }
        items.push_back(item);
    }
    icalcomponent_free(root);
    return items;
}

// python3-icalendar's reading; false when the library is not there.
bool PythonItems(const std::string& path, std::vector<Item>* items, std::string* error) {
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string command = std::string(python) + " " + VCAL_SOURCE_DIR +
                                "/tests/tools/ical_items.py " + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    std::string out;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, got);
    const int status = pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kPythonMissing) return false;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = out;
        return true;
    }
    for (const std::string& line : tooltest::Lines(out)) {
        const json j = json::parse(line);
        Item item;
        item.kind = j["kind"];
        item.summary = j["summary"];
        item.hasStart = !j["start"].is_null();
        item.hasEnd = !j["end"].is_null();
        if (item.hasStart) item.start = j["start"];
        if (item.hasEnd) item.end = j["end"];
        items->push_back(item);
    }
    return true;
}

// libical drops the blanks at the end of a value (python3-icalendar and
// the engine keep them), so summaries are compared without them.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

std::multiset<std::tuple<std::string, bool, int64_t, bool, int64_t>>
Moments(const std::vector<Item>& items) {
    std::multiset<std::tuple<std::string, bool, int64_t, bool, int64_t>> moments;
    for (const Item& i : items) moments.insert({i.summary, i.hasStart, i.start, i.hasEnd, i.end});
    return moments;
}

// What the engine reads of each item of a file, for the fields vCalendar
// and iCalendar both hold, as vcal list gives them. Texts without the
// blanks at their end (libical drops them) and empty ones as absent (the
// writer leaves them out); a derived UID counts as none. The times of a
// recurring item are compared through its occurrences instead, as its
// start may move to the rule's first date (and the engine then ignores a
// to-do's COMPLETED before it); a to-do whose DUE equals its DTSTART
// keeps its DUE alone; iCalendar has no COMPLETED for events; attendees
// change form ("Name <address>").
std::multiset<std::string> Records(const std::string& file) {
    static const char* const kTexts[] = {"summary",    "description", "location", "uid",
                                         "categories", "class",       "priority", "status",
                                         "relatedTo",  "resources"};
    std::multiset<std::string> records;
    const json doc = json::parse(RunTool({"list", "--tz=UTC", "--json", file}).out, nullptr, false);
    if (doc.is_discarded()) return records;
    for (const json& f : doc["files"]) {
        if (!f.contains("items") || !f["items"].is_array()) continue;
        for (const json& i : f["items"]) {
            json r = json::object();
            r["kind"] = i["kind"];
            for (const char* name : kTexts) {
                json v = i[name];
                if (v.is_string()) v = Trimmed(v.get<std::string>());
                if (v == "" || (std::strcmp(name, "uid") == 0 && v.is_string() &&
                                v.get<std::string>().rfind("vcal-", 0) == 0))
                    v = nullptr;
                r[name] = v;
            }
            const json& properties = i["properties"];
            const bool recurs =
                std::find(properties.begin(), properties.end(), "RRULE") != properties.end() ||
                std::find(properties.begin(), properties.end(), "RDATE") != properties.end();
            const bool todo = i["kind"] == "todo";
            if (!recurs || !i["dtstart"].is_object()) {
                for (const char* name : {"dtstart", "dtend", "due", "completed"})
                    r[name] = i[name].is_object() ? i[name]["utc"] : json();
                if (todo && r["dtstart"] == r["due"]) r["dtstart"] = nullptr;
                if (!todo) r.erase("completed");  // iCalendar has none for events
            }
            records.insert(r.dump());
        }
    }
    return records;
}

// Every occurrence of every recurring item, as vcal expand gives it.
std::multiset<std::string> Occurrences(const std::string& file) {
    const tooltest::Run run = RunTool(
        {"expand", "--tz=UTC", "--format", "{kind}\t{start-utc}\t{end-utc}\t{summary}", file});
    std::multiset<std::string> lines;
    for (const std::string& line : tooltest::Lines(run.out)) lines.insert(Trimmed(line));
    return lines;
}

// The members of a that b lacks and those of b that a lacks, one a line.
std::string Difference(const std::multiset<std::string>& a, const std::multiset<std::string>& b) {
    std::vector<std::string> onlyA, onlyB;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyA));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyB));
    std::string text;
    for (const std::string& s : onlyA) text += "- " + s + "\n";
    for (const std::string& s : onlyB) text += "+ " + s + "\n";
    return text;
}

int64_t ToMinute(int64_t seconds) { return seconds - ((seconds % 60) + 60) % 60; }

// libical's start and end of every item against the engine's, in the
// engine's minutes. An event without DTEND ends at its start (a whole day
// after a date), as RFC 5545 reads it. Two changes the writer makes, each
// with a note: a recurring item whose start is not a date of its rule
// starts at the rule's first date, at the same time of day and with the
// same length; a to-do whose DUE equals its DTSTART keeps its DUE alone.
// Returns the number of items compared.
size_t CheckInstants(const std::vector<EngineItem>& engine, const std::vector<Item>& theirs,
                     const std::map<TimeKey, EngineTimes>& listed) {
    size_t compared = 0;
    for (size_t i = 0; i < engine.size() && i < theirs.size(); ++i) {
        const EngineItem& e = engine[i];
        const auto found = listed.find({e.calendar, e.todo, e.index});
        if (found == listed.end()) continue;  // an item vcal list does not show
        SCOPED_TRACE(e.summary);
        const EngineTimes& w = found->second;
        const Item& t = theirs[i];
        bool hasEnd = t.hasEnd;
        int64_t end = t.end;
        if (!e.todo && !hasEnd && t.hasStart) {
            hasEnd = true;
            end = t.start + (t.startIsDate ? kSecondsPerDay : 0);
        }
        ++compared;
        if (e.todo && w.hasStart && w.hasEnd && w.start == w.end && !e.recurring) {
            EXPECT_FALSE(t.hasStart);
            EXPECT_EQ(ToMinute(end), w.end);
            continue;
        }
        EXPECT_EQ(t.hasStart, w.hasStart);
        EXPECT_EQ(hasEnd, w.hasEnd);
        if (t.hasStart != w.hasStart || hasEnd != w.hasEnd) continue;
        if (!e.firstRuleDay.empty() && e.firstRuleDay != e.startDay) {
            EXPECT_EQ(t.startDay, e.firstRuleDay);
            EXPECT_EQ(ToMinute(t.start) % kSecondsPerDay, w.start % kSecondsPerDay);
            if (w.hasEnd) {
                EXPECT_EQ(ToMinute(end) - ToMinute(t.start), w.end - w.start);
            }
            continue;
        }
        EXPECT_EQ(ToMinute(t.start), w.start);
        if (w.hasEnd) {
            EXPECT_EQ(ToMinute(end), w.end);
        }
    }
    return compared;
}

// Converts file to dir/out.ics and holds the two readers' items against
// the engine's. *converted is false when the file has nothing to convert.
void ReadBack(const std::string& file, const TempDir& dir, bool* pythonSeen, bool* converted,
              std::vector<EngineItem>* engine, std::vector<Item>* theirs) {
    *converted = false;
    const std::string ics = dir.File("out.ics");
    const tooltest::Run run = RunTool({"convert", "-q", "--to", "ics", file, "-o", ics});
    *engine = EngineItems(ReadFile(file));
    if (engine->empty()) {
        // Nothing to convert: a defined refusal or an empty calendar.
        EXPECT_TRUE(run.status == 0 || run.status == 1) << run.err;
        return;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    *converted = true;
    const std::string text = ReadFile(ics);
    std::string error;
    *theirs = LibicalItems(text, &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(theirs->size(), engine->size());
    for (size_t i = 0; i < engine->size(); ++i) {
        EXPECT_EQ((*theirs)[i].summary, Trimmed((*engine)[i].summary));
        if ((*engine)[i].recurring) {
            EXPECT_EQ((*theirs)[i].dates, (*engine)[i].dates) << (*engine)[i].summary;
        }
    }
    EXPECT_GT(CheckInstants(*engine, *theirs, ListedTimes(file)), 0u);
    std::vector<Item> python;
    std::string pythonError;
    if (PythonItems(ics, &python, &pythonError)) {
        *pythonSeen = true;
        EXPECT_EQ(pythonError, "");
        ASSERT_EQ(python.size(), theirs->size());
        for (size_t i = 0; i < python.size(); ++i) {
            const Item& t = (*theirs)[i];
            EXPECT_EQ(python[i].kind, t.kind);
            EXPECT_EQ(Trimmed(python[i].summary), t.summary);
            EXPECT_EQ(python[i].hasStart, t.hasStart);
            EXPECT_EQ(python[i].start, t.start) << t.summary;
            EXPECT_EQ(python[i].hasEnd, t.hasEnd);
            EXPECT_EQ(python[i].end, t.end) << t.summary;
        }
    }
}

TEST(ToolConvert, EveryFileReadsBackInTwoIndependentReaders) {
    TempDir dir;
    const std::vector<std::string> files = Inputs(dir);
    if (files.empty()) GTEST_SKIP() << "no corpus at " << VCAL_CORPUS_DIR;
    bool pythonSeen = false;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        bool converted = false;
        std::vector<EngineItem> engine;
        std::vector<Item> theirs;
        ReadBack(file, dir, &pythonSeen, &converted, &engine, &theirs);
        if (!converted) continue;
        // And back: the same items with the same summaries, texts, times
        // and occurrences, and libical reads the same instants from a
        // second conversion.
        const std::string vcs = dir.File("back.vcs");
        ASSERT_EQ(RunTool({"convert", "-q", dir.File("out.ics"), "-o", vcs}).status, 0);
        const std::vector<EngineItem> back = EngineItems(ReadFile(vcs));
        ASSERT_EQ(back.size(), engine.size());
        std::multiset<std::string> before, after;
        for (size_t i = 0; i < back.size(); ++i) {
            before.insert(Trimmed(engine[i].summary));
            after.insert(Trimmed(back[i].summary));
        }
        EXPECT_EQ(after, before);
        EXPECT_EQ(Difference(Records(file), Records(vcs)), "");
        EXPECT_EQ(Difference(Occurrences(file), Occurrences(vcs)), "");
        const std::string again = dir.File("again.ics");
        ASSERT_EQ(RunTool({"convert", "-q", vcs, "-o", again}).status, 0);
        // Per calendar the writer puts the events before the to-dos, so
        // the order may change; the items may not.
        std::string error;
        EXPECT_EQ(Moments(LibicalItems(ReadFile(again), &error)), Moments(theirs));
    }
    if (!pythonSeen) std::printf("python3-icalendar not found: its reading was not checked\n");
}

// The larger benchmark files (10,000 and 100,000 items, as scripts/bench
// makes them) through the same readers.
TEST(ToolConvert, LargeBenchmarkFilesReadBack) {
    TempDir dir;
    bool pythonSeen = false;
    for (const char* items : {"10000", "100000"}) {
        SCOPED_TRACE(items);
        const std::string file = Generated(dir, items);
        if (file.empty()) GTEST_SKIP() << "the build has no bench/vcal-gen";
        bool converted = false;
        std::vector<EngineItem> engine;
        std::vector<Item> theirs;
        ReadBack(file, dir, &pythonSeen, &converted, &engine, &theirs);
        EXPECT_TRUE(converted);
        EXPECT_EQ(theirs.size(), std::stoul(items));
    }
    if (!pythonSeen) std::printf("python3-icalendar not found: its reading was not checked\n");
}

TEST(ToolConvert, DirectionFromContentOrForced) {
    TempDir dir;
    const std::string vcs = dir.File("a.txt");
    std::ofstream(vcs) << "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\n"
                          "DTSTART:19960401T090000Z\r\nDTEND:19960401T100000Z\r\nSUMMARY:x\r\n"
                          "END:VEVENT\r\nEND:VCALENDAR\r\n";
    const tooltest::Run toIcs = RunTool({"convert", vcs});
    EXPECT_EQ(toIcs.status, 0);
    EXPECT_NE(toIcs.out.find("VERSION:2.0"), std::string::npos);
    const std::string ics = dir.File("b.vcs");  // the name says nothing
    std::ofstream(ics) << toIcs.out;
    const tooltest::Run toVcs = RunTool({"convert", ics});
    EXPECT_EQ(toVcs.status, 0);
    EXPECT_NE(toVcs.out.find("VERSION:1.0"), std::string::npos);
    EXPECT_NE(RunTool({"convert", "--to", "ics", ics}).out.find("VERSION:2.0"), std::string::npos);
    EXPECT_NE(RunTool({"convert", "--to", "vcs", vcs}).out.find("SUMMARY:x"), std::string::npos);
    // Both inputs in one iCalendar document.
    const tooltest::Run both = RunTool({"convert", "--to", "ics", vcs, ics});
    EXPECT_EQ(both.status, 0);
    size_t events = 0;
    for (size_t at = both.out.find("BEGIN:VEVENT"); at != std::string::npos;
         at = both.out.find("BEGIN:VEVENT", at + 1))
        ++events;
    EXPECT_EQ(events, 2u);
    // Another command reads the iCalendar file through the mapping.
    const tooltest::Run list = RunTool({"list", ics});
    EXPECT_NE(list.out.find("x"), std::string::npos) << list.err;
    EXPECT_EQ(RunTool({"convert", "--to", "xml", vcs}).status, 2);
    EXPECT_EQ(RunTool({"convert"}).status, 2);
    EXPECT_EQ(RunTool({"convert", dir.File("missing")}).status, 2);
}

}  // namespace
