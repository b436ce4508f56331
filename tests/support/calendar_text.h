// vCalendar text for tests: content lines, blocks and whole calendars
// with CR LF line ends, so a test names only the lines it is about.
#ifndef VCAL_TESTS_SUPPORT_CALENDAR_TEXT_H
#define VCAL_TESTS_SUPPORT_CALENDAR_TEXT_H

#include <cstddef>
#include <initializer_list>
#include <string>

namespace vcal_test {

// The header line a calendar carries unless a test says otherwise.
inline const std::string kVersionLine = "VERSION:1.0\r\n";

// Each line followed by CR LF.
std::string Lines(std::initializer_list<std::string> lines);

// "BEGIN:<name>", body (lines with their CR LF), "END:<name>".
std::string Block(const std::string& name, const std::string& body);

// A VCALENDAR block of header lines and then body.
std::string Calendar(const std::string& body, const std::string& header = kVersionLine);

// A timed event of 2 April 1997 with summary (and the line extra when not
// empty), and a to-do due two days later: the items the load driver and
// drag-out tests show as rows.
std::string ShortEvent(const std::string& summary, const std::string& extra = "");
std::string ShortTodo(const std::string& summary);

// An event of 1 April 1996, 09:00 to 10:00 UTC, with extra (lines with
// their CR LF) after its times: the item the hostile-input tests load.
std::string HourEvent(const std::string& extra = "");

// An event with both required times (1 April 1996, 08:30 to 09:30 UTC),
// SUMMARY summary, then extra (lines with their CR LF): the item the
// parser and check tests put around the lines they are about.
std::string TimedEvent(const std::string& extra = "", const std::string& summary = "S");

// text, times times over.
std::string Repeat(const std::string& text, size_t times);

}  // namespace vcal_test

#endif
