// Appending to the parse's error and warning texts without measuring
// them: a stream that reports on each of its lines would otherwise cost
// time quadratic in its size. The parser keeps each text's length and
// room beside it for the whole parse.
#ifndef VCAL_MESSAGES_INTERNAL_H
#define VCAL_MESSAGES_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "vcal/reader_internal.h"
#include "vcal/vcal_messages.h"

namespace vcal_messages {

// A malloc'd message text (the caller's char*; a null address: no such
// text) with its length and room, measured once when opened.
using MessageText = vcal_words::GrowingText;
inline MessageText OpenMessageText(char** text) { return vcal_words::OpenGrowingText(text); }

// vCal_AppendErrMesg on texts whose lengths are kept: warnText (may be
// null, or the same as errText) takes the warning kinds. Same codes and
// log texts.
int32_t AppendMessage(MessageText* errText, MessageText* warnText, uint16_t kind,
                      const char* message);

// Appends length bytes of messages already formatted by AppendMessage
// (each with its prefix and line feed) to target. 0 or VCAL_ERR_NO_MEMORY.
int32_t AppendMessages(MessageText* target, const char* messages, size_t length);

}  // namespace vcal_messages

#endif
