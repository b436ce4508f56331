// regress_test.cpp - inputs the fuzzers found, replayed through the same
// paths with the same checks, so a fault that was fixed stays fixed.
//
// tests/data/regress/ holds one file per input, named by the path it takes:
//   stream-*   a document: parsed, every item converted (with the calendar's
//              TZ and DAYLIGHT lines read), walked by the query interface,
//              written by every writer and the text parsed again;
//   recur-*    lines DTSTART, RRULE, EXRULE, RDATE, EXDATE, DTEND of one
//              event: expanded alone and through the conversion, then the
//              occurrence list built;
//   profile-*  a profile or time-zone file: every section and entry read,
//              the file loaded as time-zone rules and every zone converted.
// Inputs of faults that are not fixed yet wait in tests/data/regress/pending/
// (with a note on each), which this test does not read; a fix moves them up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kvlib/kv_date.h"
#include "kvlib/kv_list.h"
#include "kvlib/kv_profile.h"
#include "kvlib/kv_tz.h"
#include "vcal/vcal_datetime.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_query.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_recur.h"
#include "vcal/vcal_writer.h"
#include "support/byte_source.h"
#include "support/parse_text.h"
#include "support/files.h"
#include "support/records.h"

namespace fs = std::filesystem;

namespace {

// VCAL_TEST_DATA_DIR is a macro that the build has to define.
const fs::path kRegressDir = fs::path(VCAL_TEST_DATA_DIR) / "regress";

using vcal_test::ReadFile;

using vcal_test::ByteSource;
using vcal_test::Pull;
constexpr auto Push = vcal_test::PutChar;

constexpr auto Release = vcal_test::ReleaseRecord;

// Codes with which the parser still hands over a tree. Three of them report trouble in the text,
// so a non-zero code alone does not mean that there is nothing to destroy. Parse checks that a
// tree comes back with exactly these codes.
bool DeliversTree(int32_t code) {
    return code == VCAL_OK || code == VCAL_ERR_PARSE_ERRORS || code == VCAL_ERR_BROKEN_BLOCK ||
           code == VCAL_ERR_UNCLOSED_CALENDAR;
}

// Returns a tree that the caller has to destroy, or null when the code brings none; the error and
// warning texts are freed here. Any code outside the expected set fails the check, however odd the
// input is. With result the caller also gets the code, which RunStream needs to tell a clean parse
// from a partial one.
PTree* Parse(const std::string& text, int32_t* result = nullptr) {
    ByteSource source{vcal_test::WithStreamEnd(text)};
    PTree* tree = nullptr;
    char* errors = nullptr;
    char* warnings = nullptr;
    int32_t found = 0;
    char version[VCAL_PARSER_VERSION_SIZE];
    int32_t code = vCal_ParseTreeFromStreamGet(&tree, &source, Pull, &errors, &warnings, nullptr,
                                               nullptr, &found, version, 0);
    EXPECT_TRUE(DeliversTree(code) || code == VCAL_ERR_NO_BEGIN_VCALENDAR ||
                code == VCAL_ERR_NO_KEPT_CALENDAR || code == VCAL_ERR_BAD_VERSION)
        << code;
    EXPECT_EQ(tree != nullptr, DeliversTree(code)) << code;
    // version is not initialised, so this checks that the parser ends it with a zero inside the
    // buffer for every outcome, failed parses included.
    EXPECT_NE(memchr(version, 0, sizeof version), nullptr);
    free(errors);
    free(warnings);
    if (result) *result = code;
    return tree;
}

// A time whose flag is set in a converted record must be the time its line
// says: a value that did not convert (or was never reached) must not be
// shown as a time.
void CheckTimes(const PropertyNode* properties, const PropertyParam& record, int32_t offset) {
    struct Field {
        uint16_t id;
        int32_t flag;
        uint32_t value;
    };
    const PropertyFlags& f = record.PropertyFlags;
    const Field fields[] = {
        {VCAL_PROP_DTSTART, f.hasDtStart, record.DTStart},
        {VCAL_PROP_DTEND, f.hasDtEnd, record.DTEnd},
        {VCAL_PROP_DUE, f.hasDue, record.Due},
        {VCAL_PROP_COMPLETED, f.hasCompleted, record.Completed},
        {VCAL_PROP_DCREATED, f.hasDCreated, record.DCreated},
    };
    // The converter takes the offset as 16 bits, so a larger one wraps: -60000000, which a TZ line
    // with huge hours gives, becomes 30976.
    const int16_t offset16 = static_cast<int16_t>(offset);
    for (const Field& field : fields) {
        if (!field.flag) continue;
        const char* line = nullptr;  // the last line of the property counts
        for (const PropertyNode* p = properties; p; p = p->next)
            if (p->id == field.id) line = p->line;
        // A flagged property with no line or no colon has no value text to convert again, so it is
        // passed over.
        if (!line || !strchr(line, ':')) continue;
        // Position of the first character after the colon: in a line beginning "DTEND:" the colon
        // is at 5 and the value starts at 6.
        int32_t at = static_cast<int32_t>(strchr(line, ':') - line) + 1;
        char token[VCAL_QUERY_DATE_STRING_SIZE];
        vCal_GetOneDateFromLine(token, line, &at);
        uint32_t minutes = 0;
        SCOPED_TRACE(line);
        // Converting the token again has to succeed before minutes means anything, so a failure
        // ends the check of this record here.
        ASSERT_EQ(vCal_ConvertDateStrToMinute(token, &minutes, nullptr, &offset16), 0)
            << "the flag of a time that did not convert is still set";
        EXPECT_EQ(field.value, minutes);
    }
}

// Events and to-dos are different node types; the template needs only their next and properties
// members. The return code of the conversion is not looked at, since odd input may well fail: what
// counts is that the times left flagged are right. Each item gets a freshly initialised record, so
// nothing carries over from the one before.
template <typename Node>
void ConvertList(Node* first, uint16_t type, const char* rule, int32_t offset) {
    for (Node* n = first; n; n = n->next) {
        PropertyParam record;
        vCal_InitializePropertyParam(&record);
        ChangeFormatPTreeToCTime(n, type, &record, rule, offset);
        CheckTimes(n->properties, record, offset);
        Release(&record);
    }
}

void ConvertItems(VCalendarNode* calendar) {
    char* rule = nullptr;
    int32_t tzOffset = 0;
    // A calendar without readable zone lines is fine here, so the code is ignored. Both results
    // have start values of their own, and rule stays alive until the to-dos are converted as well.
    GetDayLightTZ(calendar->properties, &rule, &tzOffset);
    ConvertList(calendar->events, VCAL_ITEM_EVENT, rule, tzOffset);
    ConvertList(calendar->todos, VCAL_ITEM_TODO, rule, tzOffset);
    free(rule);
}

// Goes through every calendar the way a user of the query interface would: its version, then
// events and to-dos one at a time, then all events at once as a list. Apart from the loop
// conditions the codes are not checked; the point is that each call copes with whatever tree the
// parser kept.
void WalkQuery(PTree* tree) {
    VCalendarNode* calendar = nullptr;
    const int16_t offset = -300;
    for (int32_t code = vCal_GetFirstCalendar(tree, &calendar); code == 0;
         code = vCal_GetNextCalendar(tree, &calendar)) {
        char version[VCAL_QUERY_VERSION_SIZE];
        vCal_GetThisCalendarVersion(calendar, version, sizeof version, nullptr);
        // The first round walks the events, the second the to-dos.
        for (int todo = 0; todo < 2; ++todo) {
            // There is no limit in the loop header; the walk ends only through the break below.
            // Step 0 asks for the first item, later steps for the next.
            for (int32_t step = 0;; ++step) {
                PropertyParam record;
                vCal_InitializePropertyParam(&record);
                int32_t walk = todo ? (step ? vCal_GetNextTodo : vCal_GetFirstTodo)(
                                          calendar, &record, &offset, nullptr, nullptr)
                                    : (step ? vCal_GetNextEvent : vCal_GetFirstEvent)(
                                          calendar, &record, &offset, nullptr, nullptr);
                if (walk == 0) {
                    TimePlaceRecurList list = nullptr;
                    vCal_GetRecurDateList(&record, nullptr, &list);
                    KV_ListDestroy(&list);
                }
                Release(&record);
                // An error on a later item does not end the walk, so the items behind it are still
                // reached. An error on the very first call does, because then there may be no
                // position to go on from. The record is released before this test, on every path.
                if (walk == VCAL_END_OF_WALK || (walk != 0 && step == 0)) break;
            }
        }
        HList list = nullptr;
        vCal_CreateEventPropertyParamHList(calendar, &list, &offset, VCAL_QUERY_LIST_MAX, nullptr,
                                           nullptr);
        vCal_DestroyPropertyParamHList(&list);
    }
}

void RunStream(const std::string& text) {
    int32_t code = 0;
    PTree* tree = Parse(text, &code);
    if (!tree) return;
    // Copied now because the tree is destroyed before the written text is parsed again.
    const uint16_t events = tree->keptEventCount;
    const uint16_t todos = tree->keptTodoCount;
    for (VCalendarNode* c = tree->firstCalendar; c; c = c->next) ConvertItems(c);
    WalkQuery(tree);
    std::string all, selected, dragged;
    // A tree can come without any calendar in it, and the writer then has to say so instead of
    // writing an empty document.
    EXPECT_EQ(vCal_ParseTreeToStreamPut(tree, &all, Push, "1.0", nullptr),
              tree->firstCalendar ? 0 : VCAL_ERR_NO_CALENDAR);
    vCal_ParseTreeToStreamPutEx(tree, &selected, Push, "1.0", "-//regress//EN", nullptr);
    VCal_ParseTreeToStreamPut(tree, &dragged, Push, "1.0");
    DestroyParseTree(&tree);
    if (!all.empty()) {
        // What a clean parse kept, the written text gives back whole.
        PTree* again = Parse(all);
        // After a parse with errors the text is still read back, but the counts are not compared:
        // only a clean parse promises that everything kept survives the writer.
        if (code == VCAL_OK) {
            ASSERT_NE(again, nullptr) << "the written text does not read back";
            EXPECT_EQ(again->keptEventCount, events) << "events lost on the way through the writer";
            EXPECT_EQ(again->keptTodoCount, todos) << "to-dos lost on the way through the writer";
        }
        if (again) DestroyParseTree(&again);
    }
}

// Lines are matched to kIds by position, so the first is the DTSTART whatever its text says. A
// short file simply leaves out the later properties. The rule is expanded alone first, then the
// same lines go through the conversion as an event built by hand.
void RunRecur(const std::string& text) {
    constexpr uint16_t kIds[] = {VCAL_PROP_DTSTART, VCAL_PROP_RRULE,  VCAL_PROP_EXRULE,
                                 VCAL_PROP_RDATE,   VCAL_PROP_EXDATE, VCAL_PROP_DTEND};
    std::vector<std::string> lines;
    std::istringstream in(text);
    // The size is tested before getline, so reading stops after six lines and the rest of the file
    // is ignored.
    for (std::string line; lines.size() < sizeof kIds / sizeof kIds[0] && std::getline(in, line);)
        lines.push_back(line);
    if (lines.size() >= 2) {
        HList dates = nullptr;
        int32_t usable = 0;
        vCal_GenerateDateFromRrule(&dates, lines[1].c_str(), lines[0].c_str(), &usable);
        // A rule reported as unusable must not leave a list behind.
        EXPECT_TRUE(usable || !dates);
        KV_ListDestroy(&dates);
    }
    VEventNode* event = nullptr;
    ASSERT_EQ(vCal_CreateVEventNode(&event), 0);
    PropertyNode** tail = &event->properties;
    for (size_t i = 0; i < lines.size(); ++i) {
        PropertyNode* node = nullptr;
        ASSERT_EQ(vCal_CreatePropertyNode(&node), 0);
        node->id = kIds[i];
        // getline has removed the newline, so CR LF is put back to make the line look as it would
        // in a document.
        node->line = strdup((lines[i] + "\r\n").c_str());
        *tail = node;
        tail = &node->next;
        // No parser runs here to mark which properties are present, so the flag is set by hand.
        // Not every id need have a flag, hence the null check.
        if (int32_t* flag = vCal_PropertyFlagOf(&event->propertyFlags, kIds[i])) *flag = 1;
    }
    PropertyParam record;
    vCal_InitializePropertyParam(&record);
    ChangeFormatPTreeToCTime(event, VCAL_ITEM_EVENT, &record, nullptr, -300);
    TimePlaceRecurList occurrences = nullptr;
    // The remainder by 1440 is the minute of the day: an event at 09:00 on 1 April 1996 starts at
    // 2761020, which gives 540. The duration of 60 and the place of 1 are arbitrary.
    GetRecurTimeList(&occurrences, &record, record.RRuleDates, record.ExRuleDates,
                     record.RDate.Next, record.ExDate.Next, record.DTStart % 1440, 60, 1);
    KV_ListDestroy(&occurrences);
    Release(&record);
    vCal_DestroyVEventList(&event);
}

void RunProfile(const std::string& text) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/vcal-regress-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/regress.ini";
    {
        // Binary mode keeps the input's bytes as they are, and the block closes the stream so that
        // the text is on disk before the profile calls open the file.
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    HList sections = nullptr;
    KV_GetProfileSections(path.c_str(), &sections);
    // One byte more than the id size, filled with zero, so that a name taking up the whole id
    // still ends in a zero when it is passed on as a string.
    char name[KV_PROFILE_SECTION_ID_SIZE + 1] = {};
    for (int32_t code = KV_ListGetFirst(sections, name, nullptr); code == 0;
         code = KV_ListGetNext(sections, name, nullptr)) {
        HList entries = nullptr;
        KV_GetProfileSection(path.c_str(), name, &entries);
        char key[KV_PROFILE_KEY_ID_SIZE + 1] = {};
        std::vector<char> value(KV_PROFILE_ENTRY_DATA_SIZE + 1, 0);
        for (int32_t e = KV_ListGetFirst(entries, key, value.data()); e == 0;
             e = KV_ListGetNext(entries, key, value.data())) {
            // Room for one character and the terminator, so nearly every value has to be cut; the
            // same value is then read again into a buffer of full size.
            char small[2];
            char big[KV_PROFILE_VALUE_MAX + 1];
            KV_GetProfileStr(path.c_str(), name, key, small, sizeof small, "");
            KV_GetProfileStr(path.c_str(), name, key, big, sizeof big, "");
            int32_t number = 0;
            KV_GetProfileInt(path.c_str(), name, key, &number, 0);
            HList items = nullptr;
            KV_GetProfileStrList(path.c_str(), name, key, &items, KV_LIST_ORDINARY);
            KV_ListDestroy(&items);
        }
        KV_ListDestroy(&entries);
    }
    KV_ListDestroy(&sections);

    TZRules rules = nullptr;
    // A file that does not load as zone rules is an ordinary outcome. rules starts as null because
    // it is destroyed below either way.
    if (KV_TZRulesCreate(&rules, path.c_str(), nullptr) == 0) {
        char id[KV_TZ_ID_SIZE + 1];
        int32_t end = 0;
        for (int32_t mode = KV_TZ_ENUM_FIRST;
             KV_TZEnum(rules, mode, id, sizeof id, nullptr, 0, nullptr, 0, &end) == 0 && !end;
             mode = KV_TZ_ENUM_NEXT) {
            // 0 and UINT32_MAX are the ends of the 32-bit range, where adding or taking off a
            // zone's offset is most likely to wrap. The results are not compared with anything.
            for (uint32_t t : {0u, 2761200u, 24194879u, UINT32_MAX}) {
                uint32_t out = 0;
                int32_t type = 0;
                KV_TZFromLocalTimeToUTC(rules, id, &out, t, KV_TZ_TYPE_NONE);
                KV_TZFromUTCToLocalTime(rules, id, &out, &type, t, nullptr, 0);
            }
        }
    }
    KV_TZRulesDestroy(&rules);
    vCal_SetConfigFiles(path.c_str(), path.c_str());
    uint32_t utc = 0;
    vCal_LocalToUTC(2761200, &utc, nullptr, nullptr);
    // The configured paths outlast this call, so they are put back to null before the file they
    // name is deleted; otherwise later tests would still point at it.
    vCal_SetConfigFiles(nullptr, nullptr);
    // rmdir removes only an empty folder, so the file has to go first.
    unlink(path.c_str());
    rmdir(folder);
}

// The iterator does not go down into subfolders, which is what keeps pending/ out. rfind with
// position 0 tests only the start of the name. A missing folder gives an empty list, and the order
// of the files is whatever the file system returns.
std::vector<fs::path> RegressFiles(const std::string& prefix) {
    std::vector<fs::path> files;
    if (fs::is_directory(kRegressDir))
        for (const auto& entry : fs::directory_iterator(kRegressDir))
            if (entry.is_regular_file() && entry.path().filename().string().rfind(prefix, 0) == 0)
                files.push_back(entry.path());
    return files;
}

TEST(Regress, FuzzFoundInputsTakeTheirPathsCleanly) {
    struct Kind {
        const char* prefix;
        void (*run)(const std::string&);
    };
    // The prefix of a file's name picks the function that replays it. An ASSERT inside such a
    // function leaves only that function, so one failing input does not stop the others.
    constexpr Kind kKinds[] = {
        {"stream-", RunStream},
        {"recur-", RunRecur},
        {"profile-", RunProfile},
    };
    size_t files = 0;
    for (const Kind& kind : kKinds) {
        for (const fs::path& file : RegressFiles(kind.prefix)) {
            SCOPED_TRACE(file.filename().string());
            kind.run(ReadFile(file));
            ++files;
        }
    }
    // Without this an empty or missing folder would count as a pass although nothing was replayed.
    if (!files) GTEST_SKIP() << "no inputs in " << kRegressDir;
}

}  // namespace
