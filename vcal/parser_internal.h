/*
 * parser_internal.h - what the stream parser's stages share: the message
 * sink that knows whether an error was added, the line source that turns
 * the reader's end-of-stream code into a flag, and the internal forms of
 * the block readers and the block check.
 */
#ifndef VCAL_PARSER_INTERNAL_H
#define VCAL_PARSER_INTERNAL_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vcal/fail.h"
#include "vcal/messages_internal.h"
#include "vcal/reader_internal.h"
#include "vcal/vcal_messages.h"
#include "vcal/vcal_parser.h"

namespace vcal_parser {

// The two message texts of a parse, with their lengths kept. `errors`
// counts the messages that went to the error text, so a caller can tell
// whether a block produced an error without looking at the text.
struct Messages {
    // warn may be null (warnings then go to the error text) or the same
    // address as err.
    Messages(char** err, char** warn);
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;

    vcal_messages::MessageText err;
    vcal_messages::MessageText warn;
    bool sharedText;  // warnings go to the error text, as warnings
    uint64_t errors = 0;

    bool HasErrors() const { return err.length > 0; }

    // Formats message `number` for `line` (and `position` when given) and
    // appends it with `kind`; toWarning false forces the error text.
    int32_t Add(int32_t number, uint16_t kind, uint32_t line, const int32_t* position = nullptr,
                bool toWarning = true);
    // Appends an already formatted message.
    int32_t Append(uint16_t kind, const char* message, bool toWarning = true);
};

// What a line opens or closes, read as vCal_IsWordInTheString reads
// "BEGIN" / "END" and a block name: blanks and tabs skipped at the start,
// words compared as case-insensitive prefixes, anything but letters
// between the two. Worked out once per line, as the parser asks it of the
// same line several times.
enum class Edge : uint8_t { kNone, kBegin, kEnd };
enum class BlockName : uint8_t { kOther, kCalendar, kEvent, kTodo };
struct LineKind {
    Edge edge = Edge::kNone;
    BlockName block = BlockName::kOther;
};
LineKind ClassifyLine(const char* line);

// True for a BEGIN or END line in its plain form ("BEGIN:VEVENT" and the
// like, upper case, nothing between, then CR or the end), which
// vCal_VerifyBeginEndLine accepts without a closer look.
bool IsPlainBlockLine(const char* line);

// Where the value of line starts when it was recognised as standard
// property id and has the plain form NAME:value (the name at the very
// start, the colon right behind it), which spares the value checks the
// walk over the name; else -1 (the checks then find the value themselves).
int32_t PlainValueAt(const char* line, int32_t id);

// The reader with its borrowed state, reading every line into one reused
// buffer. Next() returns 0 with `line` set, 0 with `line` null at the end
// of the stream (the text delivered together with the end code is
// returned first, as an ordinary line), or a code. `line` belongs to the
// source: a line that is dropped leaves its buffer for the next one, and
// TakeProperty() moves a recognised line into a node of its own.
// (Implemented in line_source.cpp; Messages in parser_messages.cpp.)
struct LineSource {
    // The stream and its callback, and the reader's look-ahead byte and
    // line counter (borrowed); what else a parse wants is set by name.
    LineSource(void* stream, vCal_NextByteGetFunc next, char* lookAhead, uint32_t* lineCounter);

    void* stream;
    vCal_NextByteGetFunc next;
    char* lookAhead;
    uint32_t* lineCounter;
    const char* line = nullptr;
    bool ended = false;
    vcal_reader::LineBuffer buffer;
    bool standardTable = false;  // the table holds the standard names
    bool keepLines = true;       // false: block lines are checked in place, never copied
    LineKind kind{};             // of line
    int32_t valueAt = -1;        // of the line TakeProperty / BorrowProperty recognised, or -1

    int32_t Next(const char* caller, int site);
    void Drop() {
        line = nullptr;
        kind = LineKind{};
    }
    bool IsEdge() const { return kind.edge != Edge::kNone; }
    bool Is(Edge edge, BlockName block) const { return kind.edge == edge && kind.block == block; }
    // A node owning the current line, or null (line kept) when
    // the line is not a known property. 0 or VCAL_ERR_NO_MEMORY.
    int32_t TakeProperty(const char* const* table, PropertyNode** prop);
    // The same recognition without a copy: *known is set when the line is
    // a property, and then *scratch describes it with its line still in
    // the source's buffer (valid until the next line is read). 0 or VCAL_ERR_NO_MEMORY.
    int32_t BorrowProperty(const char* const* table, PropertyNode* scratch, bool* known);
    void Release();
};

// True when table holds exactly the standard property names.
bool IsStandardTable(const char* const* table);

using vcal_fail::Fail;
using vcal_fail::FailArg;
using vcal_fail::FailStep;

// Block readers on a shared source and message sink.
int32_t ReadVEvent(LineSource* src, const char* const* table, Messages* msgs, VEventNode** node);
int32_t ReadVTodo(LineSource* src, const char* const* table, Messages* msgs, VTodoNode** node);

// A run of whole VEVENT and VTODO blocks read ahead of the parse by another
// thread: read from a line of the input with the line counter at
// `linesBefore`, up to the line at byte `stop`, which it did not read (the
// counter then stood at `linesAtStop`). What a parse standing at that first
// line in that state would have added is here: the kept blocks in order,
// their counts, and their messages.
struct ItemRun {
    size_t stop = 0;
    uint32_t linesBefore = 0;
    uint32_t linesAtStop = 0;
    bool usable = false;  // read to a clean stop; else the parse reads it itself
    VEventNode* events = nullptr;
    VEventNode* eventTail = nullptr;
    VTodoNode* todos = nullptr;
    VTodoNode* todoTail = nullptr;
    // The tree's and the calendar's saturating counts, as the run would
    // have raised them from 0.
    PTree tree{};
    uint16_t calendarEvents = 0;
    uint16_t calendarTodos = 0;
    vCal_StreamCounts counts{};
    uint64_t kept = 0;  // blocks kept (the calendar's item count)
    char* err = nullptr;
    char* warn = nullptr;
    size_t errLength = 0;
    size_t warnLength = 0;
    uint64_t errors = 0;  // messages that went to the error text

    // Frees what was not taken.
    void Discard();
};

// What the parse asks at the start of each line between two blocks: the
// run read ahead from exactly there with the counter at `lines`, waited
// for, or null (none starts there, or it could not be read cleanly). The
// parse takes the blocks and texts of a run it is given.
class ReadAhead {
public:
    virtual ItemRun* RunAt(size_t offset, uint32_t lines) = 0;

protected:
    ~ReadAhead() = default;
};

// The parse of ParseStream over memory, asking ahead (may be null) for
// runs read ahead; *consumed (may be null) receives the bytes read.
int32_t ParseMemory(PTreeHandle* phandle, const char* data, size_t size, char** errmesgptr,
                    char** warningptr, int32_t* versionFound, char* versionBuffer, ReadAhead* ahead,
                    size_t* consumed);

// What a parse with runs read ahead did with them.
struct AheadCounts {
    uint32_t runs = 0;   // runs given to other threads
    uint32_t taken = 0;  // of those, taken by the parse
};

// vCal_ParseTreeFromMemory with the least stretch of input a thread is
// given to read (the public call uses 1 MiB); counts may be null.
int32_t ParseMemoryAhead(PTreeHandle* phandle, const char* data, size_t size, char** errmesgptr,
                         char** warningptr, int32_t* versionFound, char* versionBuffer,
                         uint32_t threads, size_t leastStretch, AheadCounts* counts,
                         size_t* consumed = nullptr);

// Reads the run of blocks from the line at `start` of the `size` bytes at
// data, the counter at linesBefore, until the next line starts at or past
// `stop` or is not a block's BEGIN line; *cancel set stops it early (the
// run is then not usable).
void ReadItemRun(const char* data, size_t size, size_t start, size_t stop, uint32_t linesBefore,
                 const std::atomic<bool>* cancel, ItemRun* run);

// vCal_VerifyAllProperty on a message sink.
int32_t VerifyAllProperty(const PropertyFlags& flags, Messages* msgs, uint32_t line, int32_t kind);

}  // namespace vcal_parser

#endif
