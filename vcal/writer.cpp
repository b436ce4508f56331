/*
 * writer.cpp - the three tree writers over one line primitive.
 *
 * All three writers are one walk (WriteTree) configured by a WriterSetup:
 * which entities are picked, which product and version lines are added,
 * whether failures are logged and under which name. Text goes straight
 * from the tree's lines into the caller's sink, one character per call,
 * so writing is linear in the size of the tree and needs no memory beyond
 * the two small buffers for the product and version lines.
 *
 * A property node without a line (the export's DAYLIGHT and TZ nodes
 * carry none) holds nothing to write and is passed over; refusing it
 * would make every export of such a calendar fail.
 */
#include "vcal/vcal_writer.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "vcal/fail.h"
#include "vcal/vcal_reader.h"

namespace {

constexpr char kBeginCalendar[] = "BEGIN:VCALENDAR";
constexpr char kEndCalendar[] = "END:VCALENDAR";
constexpr char kBeginEvent[] = "BEGIN:VEVENT";
constexpr char kEndEvent[] = "END:VEVENT";
constexpr char kBeginTodo[] = "BEGIN:VTODO";
constexpr char kEndTodo[] = "END:VTODO";
constexpr char kProductPrefix[] = "PRODID:-//";
constexpr char kVersionPrefix[] = "VERSION:";

constexpr char kFullName[] = "vCal_ParseTreeToStreamPut";
constexpr char kSelectiveName[] = "vCal_ParseTreeToStreamPutEx";

static_assert(sizeof kVersionPrefix - 1 + VCAL_WRITER_MAX_VERSION_TEXT + 1 ==
                  VCAL_WRITER_LINE_BUFFER_SIZE,
              "the longest version text must just fill the version line buffer");
static_assert(sizeof kProductPrefix - 1 + VCAL_WRITER_MAX_PRODUCT_TEXT + 1 ==
                  VCAL_WRITER_PRODUCT_BUFFER_SIZE,
              "the longest product text must just fill the product line buffer");
static_assert(sizeof VCAL_WRITER_ENGINE_PRODUCT - 1 <= VCAL_WRITER_MAX_PRODUCT_TEXT,
              "the engine's own product text must fit its line");

// Log texts name the failed step by these numbers; log readers rely on them.
constexpr char kStepBeginCalendar[] = "1";
constexpr char kStepHeader[] = "1.1";  // product and version lines alike
constexpr char kStepCalendarLine[] = "2";
constexpr char kStepBeginEvent[] = "3";
constexpr char kStepEventLine[] = "4";
constexpr char kStepEndEvent[] = "5";
constexpr char kStepBeginTodo[] = "6";
constexpr char kStepTodoLine[] = "7";
constexpr char kStepEndTodo[] = "8";
constexpr char kStepEndCalendar[] = "9";

// Progress: the parser reports 0..30, the writers continue from 70.
constexpr float kProgressStart = 70.0f;
constexpr float kProgressSpan = 30.0f;
constexpr float kProgressCeiling = 98.0f;
constexpr int32_t kProgressTask = 0;
constexpr int32_t kProgressSteps = 3;
constexpr int32_t kProgressWriteStep = 4;

enum { kLogTextSize = 96 };

struct EntityBlock {
    const char* begin;
    const char* end;
    const char* beginStep;
    const char* lineStep;
    const char* endStep;
};
constexpr EntityBlock kEventBlock = {kBeginEvent, kEndEvent, kStepBeginEvent, kStepEventLine,
                                     kStepEndEvent};
constexpr EntityBlock kTodoBlock = {kBeginTodo, kEndTodo, kStepBeginTodo, kStepTodoLine,
                                    kStepEndTodo};

enum class Pick { All, MarkedOne, MarkedAny };

struct Sink {
    void* stream;
    vCal_NextBytePutFunc put;
    bool log;
};

struct WriterSetup {
    const char* name;     // for log texts; unused when the sink does not log
    const char* product;  // null: no product line
    const char* version;  // null: no version line
    Pick pick;
    vCal_ProgressFunc progress;
};

// The plug-in's writer reports nothing: its sink says so with log false.
int32_t Fail(bool log, int32_t code, const char* text) {
    return log ? vcal_fail::Fail(code, text) : code;
}

// Logs "<name>(<what>)" (no blank: the writers' own argument texts).
int32_t FailArgument(bool log, int32_t code, const char* name, const char* what) {
    if (!log) return code;
    char text[kLogTextSize];
    std::snprintf(text, sizeof text, "%s(%s)", name, what);
    return Fail(true, code, text);
}

// Writes text and its CR LF, leaving out the byte at skip (none when skip
// is past the text).
int32_t PushLine(const Sink& sink, const char* text, size_t length, size_t skip = SIZE_MAX) {
    for (size_t i = 0; i < length; ++i) {
        if (i == skip) continue;
        int32_t rc = sink.put(sink.stream, text[i]);
        if (rc != 0) return Fail(sink.log, rc, "vCal_PutALineToStream (vCalStreamNextBytePut)");
    }
    for (char c : {'\r', '\n'}) {
        int32_t rc = sink.put(sink.stream, c);
        if (rc != 0) return Fail(sink.log, rc, "vCal_PutALineToStream (vCalStreamNextBytePut)");
    }
    return VCAL_OK;
}

// A line whose quoted-printable value ends in "=" just before the line
// end: a line without a line end of its own (the item export builds them
// so), or one whose "=" CR LF the reader did not take as a soft line break
// (a 0 byte ended the line there). Written as it stands it would read
// back as a soft break that takes the next line in. That "=" encodes
// nothing (a soft break with no text behind it), so the writer leaves it
// out: the reader then gives the line back whole, and so does a receiver
// that drops the empty line behind it. Returns the position of the "=",
// or SIZE_MAX.
size_t DanglingSoftBreak(const char* line, size_t length) {
    size_t end = length;
    if (end >= 2 && line[end - 2] == '\r' && line[end - 1] == '\n') end -= 2;
    if (end == 0 || line[end - 1] != '=') return SIZE_MAX;
    uint16_t encoding = VCAL_ENCODING_NONE;
    vCal_CheckEncoding(&encoding, line);
    return encoding == VCAL_ENCODING_QUOTED_PRINTABLE ? end - 1 : SIZE_MAX;
}

// A line read after an empty line may begin with the blank of a fold.
// Written at the start of a line, that blank would fold it into the line
// before on the next read (and, say, an item's UID would vanish into its
// summary); the name after the blanks is what the line holds.
const char* WithoutLeadingBlanks(const char* line) {
    while (*line == ' ' || *line == '\t') ++line;
    return line;
}

class TreeWalk {
public:
    TreeWalk(const Sink& sink, const WriterSetup& setup, const PTree& tree)
        : sink_(sink), setup_(setup) {
        // An empty tree still scales the progress by one entity, so the
        // step stays finite; the tree's own count is left as it is.
        uint16_t kept = tree.keptEventCount == 0 ? 1 : tree.keptEventCount;
        step_ = kProgressSpan / static_cast<float>(kept);
    }

    int32_t Calendar(const VCalendarNode& calendar) {
        char buffer[VCAL_WRITER_PRODUCT_BUFFER_SIZE];
        int32_t rc = Line(kBeginCalendar, kStepBeginCalendar);
        if (rc == 0 && setup_.product != nullptr) {
            std::snprintf(buffer, sizeof buffer, "%s%s", kProductPrefix, setup_.product);
            rc = Line(buffer, kStepHeader);
        }
        if (rc == 0) rc = Lines(calendar.properties, kStepCalendarLine);
        if (rc == 0 && setup_.version != nullptr) {
            std::array<char, VCAL_WRITER_LINE_BUFFER_SIZE> version;
            std::snprintf(version.data(), version.size(), "%s%s", kVersionPrefix, setup_.version);
            rc = Line(version.data(), kStepHeader);
        }
        if (rc == 0) rc = Entities(calendar.events, kEventBlock);
        if (rc == 0) rc = Entities(calendar.todos, kTodoBlock);
        if (rc == 0) rc = Line(kEndCalendar, kStepEndCalendar);
        return rc;
    }

private:
    // The picked events (or to-dos) of a list, each between its BEGIN and
    // END lines.
    template <typename Entity>
    int32_t Entities(const Entity* entity, const EntityBlock& block) {
        for (; entity != nullptr; entity = entity->next) {
            if (!Picked(entity->valid)) continue;
            Progress();
            int32_t rc = Line(block.begin, block.beginStep);
            if (rc == 0) rc = Lines(entity->properties, block.lineStep);
            if (rc == 0) rc = Line(block.end, block.endStep);
            if (rc != 0) return rc;
        }
        return VCAL_OK;
    }

    bool Picked(int32_t valid) const {
        switch (setup_.pick) {
        case Pick::All: return true;
        case Pick::MarkedOne: return valid == 1;
        case Pick::MarkedAny: return valid != 0;
        }
        return false;
    }

    void Progress() {
        if (setup_.progress == nullptr) return;
        setup_.progress(kProgressTask, kProgressSteps, kProgressWriteStep,
                        static_cast<uint32_t>(value_));
        value_ += step_;
        if (value_ > kProgressCeiling) value_ = kProgressCeiling;
    }

    int32_t Line(const char* text, const char* step) { return Line(text, std::strlen(text), step); }

    int32_t Line(const char* text, size_t length, const char* step, size_t skip = SIZE_MAX) {
        int32_t rc = PushLine(sink_, text, length, skip);
        if (rc != 0 && sink_.log) {
            char log[kLogTextSize];
            std::snprintf(log, sizeof log, "%s: (vCal_PutALineToStream) %s", setup_.name, step);
            vcal_fail::Fail(rc, log);
        }
        return rc;
    }

    int32_t Lines(const PropertyNode* node, const char* step) {
        for (; node != nullptr; node = node->next) {
            if (node->line == nullptr) continue;
            const char* text = WithoutLeadingBlanks(node->line);
            size_t length = std::strlen(text);
            int32_t rc = Line(text, length, step, DanglingSoftBreak(text, length));
            if (rc != 0) return rc;
        }
        return VCAL_OK;
    }

    const Sink& sink_;
    const WriterSetup& setup_;
    float value_ = kProgressStart;
    float step_;
};

int32_t WriteTree(const PTree& tree, const Sink& sink, const WriterSetup& setup) {
    TreeWalk walk(sink, setup, tree);
    for (const VCalendarNode* c = tree.firstCalendar; c != nullptr; c = c->next) {
        int32_t rc = walk.Calendar(*c);
        if (rc != 0) return rc;
    }
    return VCAL_OK;
}

// The checks shared by the three writers, in their fixed order.
int32_t CheckSinkArguments(const PTree* tree, void* streamptr, vCal_NextBytePutFunc putfunc,
                           bool log, const char* name) {
    if (tree == nullptr) return FailArgument(log, VCAL_ERR_NULL_TREE, name, "pHandle");
    if (streamptr == nullptr) return FailArgument(log, VCAL_ERR_NULL_STREAM, name, "streamptr");
    if (putfunc == nullptr) return FailArgument(log, VCAL_ERR_NULL_PUTFUNC, name, "putfunc");
    return VCAL_OK;
}

// The full writer and the plug-in's writer: a version text is required.
int32_t WriteWithVersion(PTree* tree, void* streamptr, vCal_NextBytePutFunc putfunc,
                         const char* version, const char* product, Pick pick,
                         vCal_ProgressFunc progress, bool log) {
    int32_t rc = CheckSinkArguments(tree, streamptr, putfunc, log, kFullName);
    if (rc != 0) return rc;
    if (version == nullptr || version[0] == '\0' ||
        std::strlen(version) > VCAL_WRITER_MAX_VERSION_TEXT) {
        return Fail(log, VCAL_ERR_NULL_VERSION, "vCal_ParseTreeToStreamPut (version)");
    }
    if (tree->firstCalendar == nullptr) {
        return FailArgument(log, VCAL_ERR_NO_CALENDAR, kFullName, "vcalendar");
    }
    const Sink sink{streamptr, putfunc, log};
    const WriterSetup setup{kFullName, product, version, pick, progress};
    return WriteTree(*tree, sink, setup);
}

}  // namespace

extern "C" {

int32_t vCal_PutALineToStream(void* streamptr, vCal_NextBytePutFunc putfunc, const char* text) {
    if (text == nullptr) return Fail(true, VCAL_ERR_NULL_TEXT, "vCal_PutALineToStream (nullstr)");
    if (putfunc == nullptr) {
        return Fail(true, VCAL_ERR_NULL_PUTFUNC, "vCal_PutALineToStream (putfunc)");
    }
    return PushLine(Sink{streamptr, putfunc, true}, text, std::strlen(text));
}

int32_t vCal_ParseTreeToStreamPut(PTree* tree, void* streamptr, vCal_NextBytePutFunc putfunc,
                                  const char* version, vCal_ProgressFunc progress) {
    return WriteWithVersion(tree, streamptr, putfunc, version, VCAL_WRITER_ENGINE_PRODUCT,
                            Pick::All, progress, true);
}

int32_t vCal_ParseTreeToStreamPutEx(PTree* tree, void* streamptr, vCal_NextBytePutFunc putfunc,
                                    const char* version, const char* product,
                                    vCal_ProgressFunc progress) {
    int32_t rc = CheckSinkArguments(tree, streamptr, putfunc, true, kSelectiveName);
    if (rc != 0) return rc;
    // An empty text would only give a line without a value: treat it as absent.
    if (version != nullptr && version[0] == '\0') version = nullptr;
    if (product != nullptr && product[0] == '\0') product = nullptr;
    if (version != nullptr && std::strlen(version) > VCAL_WRITER_MAX_VERSION_TEXT) {
        return Fail(true, VCAL_ERR_NULL_VERSION, "vCal_ParseTreeToStreamPutEx (version)");
    }
    if (product != nullptr && std::strlen(product) > VCAL_WRITER_MAX_PRODUCT_TEXT) {
        return Fail(true, VCAL_ERR_NULL_VERSION, "vCal_ParseTreeToStreamPutEx (product)");
    }
    if (vCal_AnyValidEntityInPTree(tree) == 0) {
        // Nothing marked is an ordinary outcome for the caller: no text of its own.
        return Fail(true, VCAL_ERR_NO_KEPT_CALENDAR, nullptr);
    }
    if (tree->firstCalendar == nullptr) {
        return FailArgument(true, VCAL_ERR_NO_CALENDAR, kSelectiveName, "vcalendar");
    }
    const Sink sink{streamptr, putfunc, true};
    const WriterSetup setup{kSelectiveName, product, version, Pick::MarkedOne, progress};
    return WriteTree(*tree, sink, setup);
}

int32_t VCal_ParseTreeToStreamPut(PTree* tree, void* streamptr, vCal_NextBytePutFunc putfunc,
                                  const char* version) {
    return WriteWithVersion(tree, streamptr, putfunc, version, VCAL_WRITER_PLUGIN_PRODUCT,
                            Pick::MarkedAny, nullptr, false);
}

}  // extern "C"
