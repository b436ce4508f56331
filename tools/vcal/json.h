/*
 * json.h - the JSON output of the vcal tool.
 *
 * Every command that prints JSON prints one shape: an object with the
 * version of that shape, the command and the zone, and a "files" array
 * with one object per input (the same field names in every command; see
 * docs/vcal-cli.md). The text is written as it is made, item by item, so a
 * file of a hundred thousand items never stands in memory as one JSON
 * value, and it is laid out exactly as nlohmann-json's dump(2) lays it out.
 * Strings are UTF-8; a byte that is not part of a UTF-8 sequence is written
 * as U+FFFD, so the output is always valid JSON.
 */
#ifndef VCAL_TOOLS_JSON_H
#define VCAL_TOOLS_JSON_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/vcal/cli.h"

namespace vcalcli {

/* The version of the JSON shape; raised when a field changes its meaning
   or goes away (new fields do not raise it). */
constexpr int kJsonVersion = 1;

/* Latin-1 read of bytes that are not UTF-8 (file names, message texts). */
std::string ToUtf8(std::string_view bytes);

/* A pretty-printing JSON writer to standard output. */
class JsonOut {
public:
    JsonOut() = default;
    /* A writer of values that stand depth levels deep, among elements
       before them, into a text of its own (Take) rather than standard
       output: for items made on worker threads and written in order by
       Elements. */
    explicit JsonOut(size_t depth) : levels_(depth, Level{false}), detached_(true) {}
    ~JsonOut() { Flush(); }
    JsonOut(const JsonOut&) = delete;
    JsonOut& operator=(const JsonOut&) = delete;

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    /* The key of the next value inside an object. */
    JsonOut& Key(std::string_view key);
    void String(std::string_view text);
    /* A C text, or null for a null pointer. */
    void Text(const char* text);
    void Null();
    void Bool(bool value);
    void Int(int64_t value);
    /* The line feed after a whole value, and a flush. */
    void EndLine();
    /* Writes what is buffered to standard output (a detached writer keeps it). */
    void Flush();
    /* The levels open now. */
    size_t Depth() const { return levels_.size(); }
    /* The text a detached writer has made, taken out of it. */
    std::string Take();
    /* Values made by a detached writer of this writer's depth, written as
       the next elements of the array or object open here. */
    void Elements(std::string_view text);

private:
    void Separate();
    void Newline();

    struct Level {
        bool first = true;
    };
    std::string buffer_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
    bool detached_ = false;
};

/* {"version": ..., "command": ..., "zone": ..., "files": [ */
void BeginReport(JsonOut* out, const char* command, const Zone* zone);
/* ]} and the final line feed */
void EndReport(JsonOut* out);

/* Opens the object of one input with the fields every command gives:
   "file", "readError" (null when it was read), "result" (the parser's
   verdict: "ok" or what went wrong) and "tree" (whether a tree came of it). */
void BeginFile(JsonOut* out, const std::string& path, const Parsed& parsed);

/* A time object: {"minutes": Tarvapi minutes, "utc": ISO text, "local":
   ISO text with the zone's offset at that instant}; null without flag. */
void WriteTime(JsonOut* out, uint32_t minutes, const Zone& zone);

/* The fields of the item's record (a JSON object), with where it came
   from; open: the caller may add fields before EndObject. */
void BeginItem(JsonOut* out, const Item& item, const std::string& file);

}  // namespace vcalcli

#endif
