/*
 * parser_messages.cpp - the parse's message sink: the error and warning
 * texts of one parse, appended to with their lengths kept, and a count of
 * the messages that went to the error text.
 */
#include "vcal/parser_internal.h"
#include "vcal/vcal_messages.h"

namespace vcal_parser {

Messages::Messages(char** errText, char** warnText)
    : err(vcal_messages::OpenMessageText(errText)),
      warn(warnText == errText ? vcal_messages::MessageText{nullptr, 0, 0}
                               : vcal_messages::OpenMessageText(warnText)),
      sharedText(warnText != nullptr && warnText == errText) {}

int32_t Messages::Append(uint16_t kind, const char* message, bool toWarning) {
    // A warning text that is the error text itself is served through err,
    // so the two never hold different lengths for one text.
    vcal_messages::MessageText* warnText = sharedText ? &err : &warn;
    const bool warning = toWarning && warnText->text != nullptr && vCal_IsWarningKind(kind);
    int32_t rc = vcal_messages::AppendMessage(&err, warning ? warnText : nullptr, kind, message);
    if (rc == VCAL_OK && !warning) ++errors;
    return rc;
}

int32_t Messages::Add(int32_t number, uint16_t kind, uint32_t line, const int32_t* position,
                      bool toWarning) {
    char buffer[VCAL_MESSAGE_BUFFER_SIZE] = {};
    int32_t rc = vCal_MakeErrMesg(buffer, number, &line, position);
    if (rc != VCAL_OK) return rc;
    return Append(kind, buffer, toWarning);
}

}  // namespace vcal_parser
