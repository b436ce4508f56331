/*
 * chars.h - the character classes the engine's text code shares.
 *
 * vCalendar names, keywords and values are compared in ASCII, whatever
 * the locale says, so the engine has its own small classes instead of
 * <cctype>; one definition serves every module and inlines anywhere.
 */
#ifndef VCAL_CHARS_H
#define VCAL_CHARS_H

#include <string>
#include <string_view>

namespace vcal_chars {

constexpr bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsAlnum(char c) { return IsLetter(c) || IsDigit(c); }

// ASCII only: the engine never upper-cases anything but names and words.
constexpr char Upper(char c) {
    return static_cast<char>(c - (static_cast<unsigned char>(c - 'a') < 26u ? 'a' - 'A' : 0));
}

// text without the blanks and tabs at its ends.
inline std::string Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlankOrTab(text[begin])) ++begin;
    while (end > begin && IsBlankOrTab(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

}  // namespace vcal_chars

#endif
