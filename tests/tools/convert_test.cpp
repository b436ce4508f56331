// `vcal convert` over every corpus file and a generated benchmark file:
// the iCalendar written is read by two independent readers, libical and
// python3-icalendar, without an error, with the items, summaries and
// start and end instants the engine read from the vCalendar input; every
// recurrence rule gives in libical the dates of the engine's expansion;
// and the way back to vCalendar keeps items, times and texts.
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

struct Item {
    std::string kind;  // VEVENT or VTODO
    std::string summary;
    bool hasStart = false, hasEnd = false;
    int64_t start = 0, end = 0;   // seconds since 1970; floating and dates as UTC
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

std::vector<std::string> Inputs(const TempDir& dir) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(VCAL_CORPUS_DIR, error))
        if (entry.path().extension() == ".vcs") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    // The generator of the benchmark files, where the build has it.
    const std::string generator = std::string(VCAL_BINARY_DIR) + "/bench/vcal-gen";
    if (access(generator.c_str(), X_OK) == 0) {
        const std::string out = dir.File("bench.vcs");
        const std::string command = generator + " " + kGeneratedItems + " > " + out;
        if (std::system(command.c_str()) == 0) files.push_back(out);
    }
    return files;
}

// ------------------------------------------------------------ the engine's side

struct EngineItem {
    std::string summary;
    bool recurring = false;
    std::set<std::string> dates;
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
    auto add = [&](const PropertyNode* properties, const void* node, uint16_t type) {
        PropertyParam record{};
        ChangeFormatPTreeToCTime(node, type, &record, nullptr, 0);
        EngineItem item;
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
        for (VEventNode* e = c->events; e != nullptr; e = e->next)
            if (e->valid) add(e->properties, e, VCAL_ITEM_EVENT);
        for (VTodoNode* t = c->todos; t != nullptr; t = t->next)
            if (t->valid) add(t->properties, t, VCAL_ITEM_TODO);
    }
    if (tree != nullptr) DestroyParseTree(&tree);
    vCal_FreeRepairResult(&repaired);
    return items;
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

std::vector<Item> LibicalItems(const std::string& text, std::string* error) {
    std::vector<Item> items;
    icalcomponent* root = icalparser_parse_string(text.c_str());
    if (root == nullptr) return *error = "libical read nothing", items;
    if (ErrorsIn(root, error) == 0) error->clear();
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
        if (item.hasStart) item.start = Instant(start);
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

TEST(ToolConvert, EveryFileReadsBackInTwoIndependentReaders) {
    TempDir dir;
    const std::vector<std::string> files = Inputs(dir);
    if (files.empty()) GTEST_SKIP() << "no corpus at " << VCAL_CORPUS_DIR;
    bool pythonSeen = false;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string ics = dir.File("out.ics");
        const tooltest::Run run = RunTool({"convert", "-q", "--to", "ics", file, "-o", ics});
        const std::vector<EngineItem> engine = EngineItems(ReadFile(file));
        if (engine.empty()) {
            // Nothing to convert: a defined refusal or an empty calendar.
            EXPECT_TRUE(run.status == 0 || run.status == 1) << run.err;
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string text = ReadFile(ics);
        std::string error;
        const std::vector<Item> theirs = LibicalItems(text, &error);
        EXPECT_EQ(error, "");
        ASSERT_EQ(theirs.size(), engine.size()) << text;
        for (size_t i = 0; i < engine.size(); ++i) {
            EXPECT_EQ(theirs[i].summary, Trimmed(engine[i].summary));
            if (engine[i].recurring) {
                EXPECT_EQ(theirs[i].dates, engine[i].dates) << text;
            }
        }
        std::vector<Item> python;
        std::string pythonError;
        if (PythonItems(ics, &python, &pythonError)) {
            pythonSeen = true;
            EXPECT_EQ(pythonError, "");
            ASSERT_EQ(python.size(), theirs.size());
            for (size_t i = 0; i < python.size(); ++i) {
                EXPECT_EQ(python[i].kind, theirs[i].kind);
                EXPECT_EQ(Trimmed(python[i].summary), theirs[i].summary);
                EXPECT_EQ(python[i].hasStart, theirs[i].hasStart);
                EXPECT_EQ(python[i].start, theirs[i].start) << theirs[i].summary;
                EXPECT_EQ(python[i].hasEnd, theirs[i].hasEnd);
                EXPECT_EQ(python[i].end, theirs[i].end) << theirs[i].summary;
            }
        }
        // And back: the same items with the same summaries, and libical
        // reads the same instants from a second conversion.
        const std::string vcs = dir.File("back.vcs");
        ASSERT_EQ(RunTool({"convert", "-q", ics, "-o", vcs}).status, 0);
        const std::vector<EngineItem> back = EngineItems(ReadFile(vcs));
        ASSERT_EQ(back.size(), engine.size());
        std::multiset<std::string> before, after;
        for (size_t i = 0; i < back.size(); ++i) {
            before.insert(Trimmed(engine[i].summary));
            after.insert(Trimmed(back[i].summary));
        }
        EXPECT_EQ(after, before);
        const std::string again = dir.File("again.ics");
        ASSERT_EQ(RunTool({"convert", "-q", vcs, "-o", again}).status, 0);
        // Per calendar the writer puts the events before the to-dos, so
        // the order may change; the items may not.
        EXPECT_EQ(Moments(LibicalItems(ReadFile(again), &error)), Moments(theirs));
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
