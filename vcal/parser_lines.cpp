/*
 * parser_lines.cpp - what the parser needs to know of a BEGIN or END line:
 * its kind, read once per line, and whether it is in the plain form that
 * needs no closer check.
 */
#include <array>
#include <cstring>

#include "vcal/chars.h"
#include "vcal/check_internal.h"
#include "vcal/parser_internal.h"
#include "vcal/vcal_tree.h"

namespace vcal_parser {

namespace {

using vcal_chars::IsBlankOrTab;
using vcal_chars::IsLetter;
using vcal_chars::Upper;

// The text after an upper-case word that text begins with in any case,
// else null. A 0 byte never equals a letter of the word, so the walk ends
// there at the latest.
const char* AfterWord(const char* text, const char* word) {
    for (; *word != '\0'; ++word, ++text)
        if (Upper(*text) != *word) return nullptr;
    return text;
}

// The same with the case as it stands.
const char* AfterLiteral(const char* text, const char* word) {
    for (; *word != '\0'; ++word, ++text)
        if (*text != *word) return nullptr;
    return text;
}

}  // namespace

LineKind ClassifyLine(const char* line) {
    LineKind kind;
    if (line == nullptr) return kind;
    while (IsBlankOrTab(*line)) ++line;
    // Nearly every line is a property: one look at its first letter
    // settles it.
    const char first = Upper(*line);
    if (first != 'B' && first != 'E') return kind;
    const char* after = first == 'B' ? AfterWord(line, "BEGIN") : nullptr;
    if (after != nullptr) {
        kind.edge = Edge::kBegin;
    } else if (first == 'E' && (after = AfterWord(line, "END")) != nullptr) {
        kind.edge = Edge::kEnd;
    } else {
        return kind;
    }
    while (*after != '\0' && *after != '\r' && !IsLetter(*after)) ++after;
    // The three names differ in their second letter, so at most one fits.
    if (AfterWord(after, "VCALENDAR") != nullptr)
        kind.block = BlockName::kCalendar;
    else if (AfterWord(after, "VEVENT") != nullptr)
        kind.block = BlockName::kEvent;
    else if (AfterWord(after, "VTODO") != nullptr)
        kind.block = BlockName::kTodo;
    return kind;
}

bool IsPlainBlockLine(const char* line) {
    const char* name = AfterLiteral(line, "BEGIN:");
    if (name == nullptr) name = AfterLiteral(line, "END:");
    if (name == nullptr || name[0] != 'V') return false;
    const char* end = nullptr;
    switch (name[1]) {  // name[0] is a letter, so name[1] is still text
    case 'C': end = AfterLiteral(name, "VCALENDAR"); break;
    case 'E': end = AfterLiteral(name, "VEVENT"); break;
    case 'T': end = AfterLiteral(name, "VTODO"); break;
    default: break;
    }
    return end != nullptr && (*end == '\r' || *end == '\0');
}

int32_t PlainValueAt(const char* line, int32_t id) {
    // The length of each standard name, 0 for a name with anything but
    // letters (the value walk refuses such names anyway).
    static const std::array<int32_t, VCAL_PROP_COUNT + 1> kLength = [] {
        std::array<int32_t, VCAL_PROP_COUNT + 1> t{};
        for (int32_t i = 1; i <= VCAL_PROP_COUNT; ++i) {
            const char* name = vCal_PropertyNames[i - 1];
            int32_t n = 0;
            while (IsLetter(name[n])) ++n;
            t[i] = name[n] == '\0' ? n : 0;
        }
        return t;
    }();
    if (line == nullptr || id <= 0 || id > VCAL_PROP_COUNT || kLength[id] == 0)
        return vcal_check::kValueUnknown;
    // The name was found at the start of the line, so the line holds at
    // least its letters before its end and line[length] can be read.
    if (IsBlankOrTab(line[0])) return vcal_check::kValueUnknown;
    return line[kLength[id]] == ':' ? kLength[id] + 1 : vcal_check::kValueUnknown;
}

}  // namespace vcal_parser
