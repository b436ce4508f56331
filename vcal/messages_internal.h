// Appending to the parse's error and warning texts without measuring
// them: a stream that reports on each of its lines would otherwise cost
// time quadratic in its size. The parser keeps each text's length and
// room beside it for the whole parse.
#ifndef VCAL_MESSAGES_INTERNAL_H
#define VCAL_MESSAGES_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "vcal/vcal_messages.h"

namespace vcal_messages {

// A malloc'd message text (the caller's char*) with what is known of it.
struct MessageText {
    char** text;         // null: no such text
    std::size_t length;  // characters before the 0 byte
    std::size_t room;    // bytes allocated; length + 1 for a text from outside
};

// A MessageText over *text as it stands, measured once.
MessageText OpenMessageText(char** text);

// vCal_AppendErrMesg on texts whose lengths are kept: warnText (may be
// null, or the same as errText) takes the warning kinds. Same codes and
// log texts.
int32_t AppendMessage(MessageText* errText, MessageText* warnText, uint16_t kind,
                      const char* message);

}  // namespace vcal_messages

#endif
