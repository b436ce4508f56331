/*
 * messages.cpp - the numbered parse messages and the error/warning texts.
 *
 * The table below is the only place a message text is spelled; everything
 * else refers to messages by number. Formatting is bounded by the fixed
 * message buffer size, so no line number or position can push a message
 * past it. The two texts are plain malloc'd strings owned by the parser's
 * caller; appending grows them with realloc, which keeps the old text
 * untouched when memory runs out.
 */
#include "vcal/vcal_messages.h"

#include "vcal/messages_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "kvlib/alloc.h"
#include "vcal/fail.h"
#include "vcal/vcal_tree.h"

namespace {

enum class Form { None, Line, Position, Plain };

struct Message {
    Form form;
    const char* text;
};

// Indexed by message number; entry 0 and entry 19 are unused numbers.
constexpr Message kMessages[VCAL_MSG_LAST + 1] = {
    {Form::None, nullptr},
    {Form::Line, "cannot recover from previous errors"},
    {Form::Line, "Date or Time value is not valid"},
    {Form::Position, "missing Date and Time value, number"},
    {Form::Line, "duplicate property"},
    {Form::Line, "no VEVENT or VTODO in VCALENDAR"},
    {Form::Position, "illegal character at position"},
    {Form::Position, "illegal white space at position"},
    {Form::Line, "some property values are missing or in wrong order"},
    {Form::Line, "end date and time is missing; can't create VEVENT"},
    {Form::Line, "start date and time is missing; can't create VEVENT"},
    {Form::Position, "missing property value at position"},
    {Form::Plain, "Warning: \"VERSION\" property is missing"},
    {Form::Line, "VEVENT or VTODO properties inside VCALENDAR properties"},
    {Form::Line, "VCALENDAR properties inside VEVENT properties"},
    {Form::Line, "VCALENDAR properties inside VTODO properties"},
    {Form::Line, "property value is not valid"},
    {Form::Line, "missing or misplaced ':'"},
    {Form::Line, "recurrence rule is not valid"},
    {Form::None, nullptr},
    {Form::Line, "TimeZone is not valid"},
    {Form::Line, "unknown BEGIN"},
    {Form::Line, "unknown property"},
    {Form::Line, "VERSION not valid"},
    {Form::Line, "\"END:VEVENT\" expected"},
    {Form::Line, "\"END:VTODO\" expected"},
    {Form::Line, "year is outside of system range (1991-2099)"},
};

// Kinds whose messages are warnings: property ids of properties whose
// problems do not cost the block, and the structural kinds that only
// describe a line.
constexpr uint16_t kWarningKinds[] = {
    VCAL_PROP_DAYLIGHT,      VCAL_PROP_DCREATED,
    VCAL_PROP_EXNUM,         VCAL_PROP_GEO,
    VCAL_PROP_LAST_MODIFIED, VCAL_PROP_MALARM,
    VCAL_PROP_PALARM,        VCAL_PROP_PRODID,
    VCAL_PROP_RNUM,          VCAL_PROP_SEQUENCE,
    VCAL_PROP_UID,           VCAL_PROP_URL,
    VCAL_PROP_VERSION,       VCAL_PROP_X,
    VCAL_KIND_CALENDAR_LINE, VCAL_KIND_EVENT_LINE,
    VCAL_KIND_TODO_LINE,     VCAL_KIND_UNKNOWN_PROPERTY,
    VCAL_KIND_MISPLACED,
};

constexpr std::string_view kWarningPrefix = "Warning, line";
constexpr std::string_view kErrorPrefix = "Error, line";

using vcal_fail::Fail;

}  // namespace

extern "C" int32_t vCal_MakeErrMesg(char* buffer, int32_t number, const uint32_t* lineNumber,
                                    const int32_t* position) {
    if (buffer == nullptr) return Fail(VCAL_ERR_NULL_ARG, "vCal_MakeErrMesg (null pointer)");
    if (number < VCAL_MSG_FIRST || number > VCAL_MSG_LAST) return VCAL_OK;
    const Message& m = kMessages[number];
    if (m.form == Form::None) return VCAL_OK;
    if (m.form == Form::Plain) {
        std::snprintf(buffer, VCAL_MESSAGE_BUFFER_SIZE, "%s", m.text);
        return VCAL_OK;
    }
    if (lineNumber == nullptr) return Fail(VCAL_ERR_NULL_ARG, "vCal_MakeErrMesg (line number)");
    const unsigned long line = *lineNumber;
    if (m.form == Form::Position && position != nullptr)
        std::snprintf(buffer, VCAL_MESSAGE_BUFFER_SIZE, " %lu: %s %d", line, m.text,
                      static_cast<int>(*position));
    else
        std::snprintf(buffer, VCAL_MESSAGE_BUFFER_SIZE, " %lu: %s", line, m.text);
    return VCAL_OK;
}

extern "C" int32_t vCal_IsWarningKind(uint16_t kind) {
    for (uint16_t k : kWarningKinds)
        if (k == kind) return 1;
    return 0;
}

namespace vcal_messages {

namespace {

// Room in target for more bytes behind its text. It grows by half again
// each time, so a parse that reports on every line of a huge stream stays
// linear. 0 or VCAL_ERR_NO_MEMORY.
int32_t Reserve(MessageText* target, size_t more) {
    const size_t needed = target->length + more;
    char* text = *target->text;
    if (text != nullptr && target->room >= needed) return VCAL_OK;
    const size_t room = needed + needed / 2;
    text = static_cast<char*>(kv_alloc::Realloc(text, room));
    if (text == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "vCal_AppendErrMesg (malloc)");
    *target->text = text;
    target->room = room;
    return VCAL_OK;
}

}  // namespace

int32_t AppendMessage(MessageText* errText, MessageText* warnText, uint16_t kind,
                      const char* message) {
    if (message == nullptr) return Fail(VCAL_ERR_NULL_ARG, "vCal_AppendErrMesg (message)");
    const bool warning =
        warnText != nullptr && warnText->text != nullptr && vCal_IsWarningKind(kind);
    MessageText* target = warning ? warnText : errText;
    if (target == nullptr || target->text == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "vCal_AppendErrMesg (errmesg)");

    // The VERSION warning carries its own "Warning:" prefix.
    std::string_view prefix = warning ? kWarningPrefix : kErrorPrefix;
    if (warning && kind == VCAL_PROP_VERSION) prefix = {};

    const size_t messageLength = std::strlen(message);
    const int32_t rc = Reserve(target, prefix.size() + messageLength + 2);  // line feed, NUL
    if (rc != VCAL_OK) return rc;
    char* text = *target->text;
    char* end = text + target->length;
    if (!prefix.empty()) std::memcpy(end, prefix.data(), prefix.size());
    end += prefix.size();
    std::memcpy(end, message, messageLength);
    end += messageLength;
    *end++ = '\n';
    *end = '\0';
    target->length = static_cast<size_t>(end - text);
    return VCAL_OK;
}

int32_t AppendMessages(MessageText* target, const char* messages, size_t length) {
    if (length == 0) return VCAL_OK;
    const int32_t rc = Reserve(target, length + 1);
    if (rc != VCAL_OK) return rc;
    char* text = *target->text;
    std::memcpy(text + target->length, messages, length);
    target->length += length;
    text[target->length] = '\0';
    return VCAL_OK;
}

}  // namespace vcal_messages

extern "C" int32_t vCal_AppendErrMesg(char** errText, char** warnText, uint16_t kind,
                                      const char* message) {
    // One message at a time from outside: only the chosen text is measured.
    const bool warning = warnText != nullptr && vCal_IsWarningKind(kind);
    vcal_messages::MessageText err{errText, 0, 0};
    vcal_messages::MessageText warn{warnText, 0, 0};
    if (warning)
        warn = vcal_messages::OpenMessageText(warnText);
    else
        err = vcal_messages::OpenMessageText(errText);
    return vcal_messages::AppendMessage(&err, warnText != nullptr ? &warn : nullptr, kind, message);
}
