/*
 * json.h - the JSON forms of the vcal tool's output (nlohmann-json).
 *
 * vCalendar texts arrive in whatever character set the sender used (often
 * Latin-1 or Windows-1252) while JSON must be UTF-8; a text that is not
 * valid UTF-8 is therefore read as Latin-1, so no byte is lost and the
 * encoder never has to refuse a string.
 */
#ifndef VCAL_TOOLS_JSON_H
#define VCAL_TOOLS_JSON_H

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/vcal/cli.h"

namespace vcalcli {

using Json = nlohmann::ordered_json;

/* text as a JSON string (null for a null pointer). */
Json JsonText(const char* text);
std::string ToUtf8(std::string_view bytes);

/* A time object: {"minutes": Tarvapi minutes, "utc": ISO text, "local": ISO
   text at offset}. */
Json JsonTime(uint32_t minutes, int16_t offset);

/* Every field of the item's record, with where it came from. */
Json JsonItem(const Item& item, int16_t offset);

/* Writes value to standard output, pretty-printed, with a final line feed. */
void PrintJson(const Json& value);

/* Writes {"file": ..., "offset": ..., "items": [...]} to standard output
   with each item printed as it is added, so a file of a hundred thousand
   items never stands in memory as one JSON value. */
class ItemStream {
public:
    ItemStream(const std::string& file, int16_t offset);
    ~ItemStream();
    ItemStream(const ItemStream&) = delete;
    ItemStream& operator=(const ItemStream&) = delete;
    void Add(const Json& item);

private:
    bool first_ = true;
};

}  // namespace vcalcli

#endif
