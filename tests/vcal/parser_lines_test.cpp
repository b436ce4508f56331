// What the parser reads off a line before the checks: the kind of a BEGIN
// or END line, read once, the plain forms settled without the full check,
// and where a plain property's value starts. Each shortcut must agree
// with the function it stands in for (vCal_IsWordInTheString,
// vCal_VerifyBeginEndLine, vCal_GetValuePosition) on every line, plain or
// odd, and on every line of the corpus.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vcal/parser_internal.h"
#include "vcal/reader_internal.h"
#include "vcal/vcal_reader.h"
#include "vcal/vcal_messages.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_tree.h"

namespace {

using vcal_parser::BlockName;
using vcal_parser::Edge;

// The kind as the word functions see it.
vcal_parser::LineKind KindByWords(const char* line) {
    // The fields keep their default values until a word matches, so a line with neither BEGIN nor
    // END is compared as a default-constructed kind.
    vcal_parser::LineKind kind;
    const char* edge = nullptr;
    if (vCal_IsWordInTheString(line, "BEGIN", nullptr)) {
        kind.edge = Edge::kBegin;
        edge = "BEGIN";
    } else if (vCal_IsWordInTheString(line, "END", nullptr)) {
        kind.edge = Edge::kEnd;
        edge = "END";
    } else {
        return kind;
    }
    // The edge word goes in again so the block name is sought together with the word already
    // found. A name outside the three, as in BEGIN:VALARM, leaves block at its default.
    if (vCal_IsWordInTheString(line, edge, "VCALENDAR"))
        kind.block = BlockName::kCalendar;
    else if (vCal_IsWordInTheString(line, edge, "VEVENT"))
        kind.block = BlockName::kEvent;
    else if (vCal_IsWordInTheString(line, edge, "VTODO"))
        kind.block = BlockName::kTodo;
    return kind;
}

// The kind has to match on each line, but the other two checks run one way. A shortcut may decline
// a line the full function accepts; it may not claim one the full function sees differently.
void ExpectAgreement(const std::string& line) {
    SCOPED_TRACE("line \"" + line + "\"");
    const vcal_parser::LineKind kind = vcal_parser::ClassifyLine(line.c_str());
    const vcal_parser::LineKind words = KindByWords(line.c_str());
    EXPECT_EQ(static_cast<int>(kind.edge), static_cast<int>(words.edge));
    EXPECT_EQ(static_cast<int>(kind.block), static_cast<int>(words.block));
    const int32_t id = vCal_GetToken(vCal_PropertyNames, line.c_str());
    const int32_t valueAt = vcal_parser::PlainValueAt(line.c_str(), id);
    // A negative result means the shortcut leaves this line to vCal_GetValuePosition, so there is
    // nothing to compare.
    if (valueAt >= 0) {
        int32_t position = 0;
        EXPECT_EQ(vCal_GetValuePosition(line.c_str(), &position), 1);
        EXPECT_EQ(position, valueAt);
    }
    // A plain line must pass the full check and also carry a known edge and a known block, since a
    // caller that skips the check relies on both.
    if (vcal_parser::IsPlainBlockLine(line.c_str())) {
        char buffer[VCAL_MESSAGE_BUFFER_SIZE];
        EXPECT_EQ(vCal_VerifyBeginEndLine(line.c_str(), buffer, 1), 1);
        EXPECT_NE(kind.edge, Edge::kNone);
        EXPECT_NE(kind.block, BlockName::kOther);
    }
}

// Near misses matter most here: words cut short, words that run on, blanks around the colon,
// missing line ends, and the bytes 0x01 and 0xff straight after a complete name.
TEST(ParserLines, KindAndPlainFormAgreeWithTheWordFunctions) {
    const char* const lines[] = {
        "BEGIN:VCALENDAR\r\n",
        "BEGIN:VEVENT\r\n",
        "BEGIN:VTODO\r\n",
        "END:VCALENDAR\r\n",
        "END:VEVENT\r\n",
        "END:VTODO\r\n",
        "END:VTODO",
        "begin:vevent\r\n",
        "  \tEnd:VTodo\r\n",
        "BEGIN : VEVENT\r\n",
        "BEGIN;X=1:VEVENT\r\n",
        "BEGIN::VCALENDAR\r\n",
        "BEGIN:VEVENTS\r\n",
        "BEGIN:VEVENT \r\n",
        "BEGIN:VCAL\r\n",
        "BEGIN:\r\n",
        "BEGIN:",
        "BEGIN",
        "BEGI",
        "END",
        "EN",
        "E",
        "B",
        "",
        "ENDX:VEVENT\r\n",
        "BEGINNER:VTODO\r\n",
        "BEGIN:VTODOLIST\r\n",
        "BEGIN:V\r\n",
        "BEGIN:VX\r\n",
        "BEGIN:VALARM\r\n",
        "BEGIN:VJOURNAL\r\n",
        "BEGIN:1VEVENT\r\n",
        "BEGIN:\rVEVENT\r\n",
        "BEGIN:VEVENT\n",
        "END:VEVENT\r",
        "EXDATE:19960101T120000Z\r\n",
        "DESCRIPTION:BEGIN:VEVENT\r\n",
        "\tBEGIN:VEVENT",
        "BEGIN\tVEVENT",
        "END:VEVEN",
        "END:VEVENT\x01",
        "BEGIN:VEVENT\xff",
        "DTSTART:19960101T120000Z\r\n",
        "dtstart:x\r\n",
        " DTSTART:x\r\n",
        "DTSTART;TZID=X:x\r\n",
        "DTSTARTX:x\r\n",
        "DTSTART",
        "DTSTART:",
        "X-FOO:bar\r\n",
        "LAST-MODIFIED:x\r\n",
        "UID:\r\n",
        "TZ:+01:00\r\n",
        "DUE:19960101T120000Z",
        "SUMMARY :x\r\n",
    };
    for (const char* line : lines) ExpectAgreement(line);
}

TEST(ParserLines, EveryCorpusLineAgrees) {
    DIR* dir = opendir(VCAL_CORPUS_DIR);
    // The corpus is optional, so a directory that cannot be opened skips the test instead of
    // failing it.
    if (dir == nullptr) GTEST_SKIP() << "no corpus at " << VCAL_CORPUS_DIR;
    int files = 0;
    for (dirent* entry; (entry = readdir(dir)) != nullptr;) {
        const std::string name = entry->d_name;
        // The size test comes first because size() - 4 is unsigned: for "." it would wrap to a
        // huge position and compare would throw.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".vcs") != 0) continue;
        // Binary mode keeps each CR, which the plain forms are judged by.
        std::ifstream in(std::string(VCAL_CORPUS_DIR) + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::istringstream lines(text.str());
        // getline drops the LF, so it is put back. Lines arrive as they stand in the file, with
        // folded ones not joined.
        for (std::string line; std::getline(lines, line);) ExpectAgreement(line + "\n");
        ++files;
    }
    closedir(dir);
    // A directory that opens but holds no .vcs file fails, so the test cannot pass without having
    // compared a line.
    EXPECT_GT(files, 0);
}

}  // namespace
