/*
 * Builds calendar text by nesting strings: property lines go into an event or to-do block, and
 * blocks go into a calendar.
 */
#include "support/calendar_text.h"

namespace vcal_test {

std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::string Block(const std::string& name, const std::string& body) {
    // body goes in unchanged, so it must be empty or end in CRLF, or END: would join its last
    // line.
    return "BEGIN:" + name + "\r\n" + body + "END:" + name + "\r\n";
}

std::string Calendar(const std::string& body, const std::string& header) {
    return Block("VCALENDAR", header + body);
}

std::string ShortEvent(const std::string& summary, const std::string& extra) {
    std::string body =
        Lines({"DTSTART:19970402T080000Z", "DTEND:19970402T093000Z", "SUMMARY:" + summary});
    // Lines adds a CRLF, so an extra that brings its own leaves an empty line before END:VEVENT.
    if (!extra.empty()) body += Lines({extra});
    return Block("VEVENT", body);
}

std::string ShortTodo(const std::string& summary) {
    return Block("VTODO", Lines({"DUE:19970404T160000Z", "SUMMARY:" + summary}));
}

std::string HourEvent(const std::string& extra) {
    // Unlike in ShortEvent, extra is appended as it is and carries its own CRLF.
    return Block("VEVENT", Lines({"DTSTART:19960401T090000Z", "DTEND:19960401T100000Z"}) + extra);
}

std::string TimedEvent(const std::string& extra, const std::string& summary) {
    return Block("VEVENT", Lines({"DTSTART:19960401T083000Z", "DTEND:19960401T093000Z",
                                  "SUMMARY:" + summary}) +
                               extra);
}

std::string Repeat(const std::string& text, size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

}  // namespace vcal_test
