/*
 * repair_walk.cpp - the walk over the block structure of the repair pass.
 *
 * Lines come from the engine's content-line reader, so folding, quoted-
 * printable soft breaks and line ends are read exactly as the strict
 * parser reads them. The walk keeps one calendar at a time (its header
 * and its finished blocks), which it writes out when the calendar ends:
 * calendar properties found inside an event may still join the header.
 * Nested blocks the engine does not know (VALARM, VTIMEZONE) are skipped
 * by counting BEGIN and END lines, without recursion.
 */
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kvlib/alloc.h"
#include "vcal/repair_internal.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_reader.h"

namespace vcal_repair {
namespace {

constexpr const char* kCrLf = "\r\n";

enum class State { kOutside, kHeader, kBlock };

class Walk {
public:
    Walk(Notes* notes, std::string* out) : notes_(notes), out_(out) {}

    void Feed(Line line);
    void Finish(uint32_t lastLine);

private:
    void Process(Line line);
    void OpenCalendar(uint32_t number, bool implicit);
    void CloseCalendar();
    void OpenBlock(int32_t kind, uint32_t number);
    void CloseBlock(uint32_t number);
    void SkipNested(const EdgeLine& edge, uint32_t number);
    void NoteEdge(const EdgeLine& edge, const Line& line);

    Notes* notes_;
    std::string* out_;
    State state_ = State::kOutside;
    Header header_;
    // Where the open calendar begins in the output: its blocks are written
    // straight behind it, and its header, which items may still add to,
    // is put in front of them when the calendar ends.
    size_t calendarStart_ = 0;
    int32_t blockKind_ = 0;
    uint32_t blockBegin_ = 0;
    std::vector<Line> blockLines_;
    // Outside calendars: calendar properties that may belong to a calendar
    // whose BEGIN line is missing.
    std::vector<Line> loose_;
    // A nested block being skipped: its name, depth and first line.
    std::string nested_;
    uint32_t nestedDepth_ = 0;
    uint32_t nestedBegin_ = 0;
    uint32_t nestedLines_ = 0;
    // A line without a colon, waiting to be joined with the next one.
    bool havePartial_ = false;
    Line partial_;
};

bool IsBlank(const std::string& text) {
    for (char c : text)
        if (c != ' ' && c != '\t') return false;
    return true;
}

// Read as the reader reads it, so that the repair and the reader agree on
// which lines a trailing "=" joins.
bool IsQuotedPrintable(const std::string& line) {
    uint16_t code = VCAL_ENCODING_NONE;
    vCal_CheckEncoding(&code, line.c_str());
    return code == VCAL_ENCODING_QUOTED_PRINTABLE;
}

int32_t BlockKindOf(const std::string& name) {
    if (name == "VEVENT") return VCAL_BLOCK_EVENT;
    if (name == "VTODO") return VCAL_BLOCK_TODO;
    return 0;
}

const char* BlockNameOf(int32_t kind) { return kind == VCAL_BLOCK_EVENT ? "VEVENT" : "VTODO"; }

bool IsCalendarProperty(int32_t id) {
    return id == VCAL_PROP_DAYLIGHT || id == VCAL_PROP_GEO || id == VCAL_PROP_PRODID ||
           id == VCAL_PROP_TZ || id == VCAL_PROP_VERSION;
}

void Walk::NoteEdge(const EdgeLine& edge, const Line& line) {
    if (edge.plain) return;
    notes_->Changed(line.number, "\"" + line.text + "\" read as \"" +
                                     (edge.edge == EdgeKind::kBegin ? "BEGIN:" : "END:") +
                                     edge.block + "\"");
}

void Walk::Feed(Line line) {
    if (nestedDepth_ > 0) {
        const EdgeLine edge = ClassifyEdge(line.text);
        if (edge.block == "VCALENDAR" || BlockKindOf(edge.block) != 0) {
            // The calendar's own blocks go on: the nested block was never
            // closed.
            notes_->DroppedLine(nestedBegin_, "BEGIN:" + nested_ + " block (" +
                                                  std::to_string(nestedLines_) +
                                                  " lines) left out: it is not closed");
            nestedDepth_ = 0;
            Process(std::move(line));
            return;
        }
        ++nestedLines_;
        if (edge.edge == EdgeKind::kBegin && edge.block == nested_) ++nestedDepth_;
        if (edge.edge == EdgeKind::kEnd && edge.block == nested_) --nestedDepth_;
        if (nestedDepth_ == 0)
            notes_->DroppedLine(
                nestedBegin_, "BEGIN:" + nested_ + " block (" + std::to_string(nestedLines_) +
                                  " lines) left out: vCalendar 1.0 has no " + nested_ + " inside " +
                                  (state_ == State::kBlock ? "an item" : "a calendar"));
        return;
    }
    if (havePartial_) {
        havePartial_ = false;
        const EdgeLine edge = ClassifyEdge(line.text);
        if (edge.edge == EdgeKind::kNone && !IsBlank(line.text)) {
            notes_->Changed(partial_.number,
                            "line without ':' joined with the next line, which continues it");
            line.text = partial_.text + line.text;
        } else {
            notes_->DroppedLine(partial_.number,
                                "line without ':' left out: \"" + partial_.text + "\"");
        }
    }
    Process(std::move(line));
}

void Walk::Process(Line line) {
    if (IsBlank(line.text)) {
        // An empty line holds nothing: removing it loses no data.
        if (state_ != State::kOutside) notes_->Changed(line.number, "empty line removed");
        return;
    }
    const EdgeLine edge = ClassifyEdge(line.text);
    if (edge.edge != EdgeKind::kNone && edge.block.empty()) {
        // The strict parser would take this line for a BEGIN or END line
        // of some block. A property line under such a name is kept under
        // an X-VCAL- name; anything else cannot be read.
        if (state_ == State::kBlock && SplitProperty(line.text).hasColon) {
            notes_->Changed(line.number, "\"" + line.text + "\" kept as " +
                                             VCAL_REPAIR_KEPT_PREFIX +
                                             "...: its name reads as the start or end of a block");
            line.text = VCAL_REPAIR_KEPT_PREFIX + line.text;
            blockLines_.push_back(std::move(line));
            return;
        }
        if (state_ != State::kOutside)
            notes_->DroppedLine(line.number, "\"" + line.text +
                                                 "\" left out: not a block line "
                                                 "that can be read");
        return;
    }
    if (edge.edge == EdgeKind::kBegin) {
        if (edge.block == "VCALENDAR") {
            if (state_ == State::kBlock) {
                notes_->Changed(line.number, std::string("END:") + BlockNameOf(blockKind_) +
                                                 " added before a new calendar");
                CloseBlock(line.number);
            }
            if (state_ != State::kOutside) {
                notes_->Changed(line.number, "END:VCALENDAR added before a new calendar");
                CloseCalendar();
            }
            NoteEdge(edge, line);
            OpenCalendar(line.number, false);
            return;
        }
        const int32_t kind = BlockKindOf(edge.block);
        if (kind != 0) {
            if (state_ == State::kOutside) OpenCalendar(line.number, true);
            if (state_ == State::kBlock) {
                notes_->Changed(line.number, std::string("END:") + BlockNameOf(blockKind_) +
                                                 " added before the next item");
                CloseBlock(line.number);
            }
            NoteEdge(edge, line);
            OpenBlock(kind, line.number);
            return;
        }
        SkipNested(edge, line.number);
        return;
    }
    if (edge.edge == EdgeKind::kEnd) {
        if (edge.block == "VCALENDAR") {
            if (state_ == State::kOutside) {
                notes_->DroppedLine(line.number, "END:VCALENDAR without BEGIN:VCALENDAR left out");
                loose_.clear();
                return;
            }
            if (state_ == State::kBlock) {
                notes_->Changed(line.number,
                                std::string("END:") + BlockNameOf(blockKind_) + " added");
                CloseBlock(line.number);
            }
            NoteEdge(edge, line);
            CloseCalendar();
            return;
        }
        if (state_ == State::kBlock && BlockKindOf(edge.block) != 0) {
            if (BlockKindOf(edge.block) != blockKind_)
                notes_->Changed(line.number, "\"" + line.text + "\" read as \"END:" +
                                                 BlockNameOf(blockKind_) + "\"");
            else
                NoteEdge(edge, line);
            CloseBlock(line.number);
            return;
        }
        notes_->DroppedLine(line.number, "\"" + line.text + "\" left out: no such block is open");
        return;
    }

    // Lines the reader handed on never begin with a blank (it would have
    // folded them); one that does would be folded into the line before
    // it when the repaired text is read.
    while (!line.text.empty() && (line.text[0] == ' ' || line.text[0] == '\t'))
        line.text.erase(0, 1);
    const Property p = SplitProperty(line.text);
    if (p.hasColon && IsQuotedPrintable(line.text) && !line.text.empty() &&
        line.text.back() == '=') {
        // A soft line break with nothing after it: written out, it would
        // join the next line (an END line too) to this value.
        while (!line.text.empty() && line.text.back() == '=') line.text.pop_back();
        notes_->Changed(line.number, "quoted-printable soft break at the end of the value "
                                     "removed");
    }
    if (!p.hasColon) {
        if (state_ == State::kOutside) return;
        havePartial_ = true;
        partial_ = std::move(line);
        return;
    }
    switch (state_) {
    case State::kOutside:
        // Text outside calendars is no part of them, as for the strict
        // parser; calendar properties are kept in case the file simply
        // lacks its BEGIN:VCALENDAR line.
        if (IsCalendarProperty(p.id)) loose_.push_back(std::move(line));
        return;
    case State::kHeader:
        // What a calendar header cannot hold is dropped by its check,
        // with a note.
        header_.lines.push_back(std::move(line));
        return;
    case State::kBlock: blockLines_.push_back(std::move(line)); return;
    }
}

void Walk::SkipNested(const EdgeLine& edge, uint32_t number) {
    nested_ = edge.block;
    nestedDepth_ = 1;
    nestedBegin_ = number;
    nestedLines_ = 1;
}

void Walk::OpenCalendar(uint32_t number, bool implicit) {
    state_ = State::kHeader;
    header_.lines.clear();
    calendarStart_ = out_->size();
    if (implicit) {
        notes_->Changed(number, "BEGIN:VCALENDAR added: the item stands outside any calendar");
        header_.lines = std::move(loose_);
    } else if (!loose_.empty()) {
        for (const Line& l : loose_)
            notes_->DroppedLine(l.number, "\"" + l.text + "\" outside any calendar left out");
    }
    loose_.clear();
}

void Walk::CloseCalendar() {
    RepairHeader(&header_, notes_);
    std::string head = "BEGIN:VCALENDAR";
    head += kCrLf;
    for (const Line& l : header_.lines) {
        head += l.text;
        head += kCrLf;
    }
    out_->insert(calendarStart_, head);
    *out_ += "END:VCALENDAR";
    *out_ += kCrLf;
    header_.lines.clear();
    state_ = State::kOutside;
}

void Walk::OpenBlock(int32_t kind, uint32_t number) {
    state_ = State::kBlock;
    blockKind_ = kind;
    blockBegin_ = number;
    blockLines_.clear();
}

void Walk::CloseBlock(uint32_t number) {
    RepairBlock(blockKind_, blockBegin_, number, blockLines_, &header_, notes_, out_);
    blockLines_.clear();
    state_ = State::kHeader;
}

void Walk::Finish(uint32_t lastLine) {
    if (nestedDepth_ > 0) {
        notes_->DroppedLine(nestedBegin_, "BEGIN:" + nested_ +
                                              " block left out: the input ends "
                                              "inside it");
        nestedDepth_ = 0;
    }
    if (havePartial_) {
        havePartial_ = false;
        notes_->DroppedLine(partial_.number, "line without ':' at the end of the input left "
                                             "out: \"" +
                                                 partial_.text + "\"");
    }
    if (state_ == State::kBlock) {
        notes_->Changed(lastLine, std::string("END:") + BlockNameOf(blockKind_) +
                                      " added: the input ends inside the item");
        CloseBlock(lastLine);
    }
    if (state_ == State::kHeader) {
        notes_->Changed(lastLine, "END:VCALENDAR added: the input ends inside the calendar");
        CloseCalendar();
    }
    for (const Line& l : loose_)
        notes_->DroppedLine(l.number, "\"" + l.text + "\" outside any calendar left out");
    loose_.clear();
}

}  // namespace

void RepairText(const char* text, size_t size, Notes* notes, std::string* out) {
    vCal_MemoryStream source{text, text + size};
    Walk walk(notes, out);
    char lookAhead = 0;
    uint32_t counter = 0;
    uint32_t last = 0;
    for (;;) {
        char* raw = nullptr;
        const int32_t code =
            vCal_GetALineFromStream(&source, vCal_MemoryNextByte, &raw, &lookAhead, &counter);
        if (code == VCAL_ERR_NO_MEMORY) {
            kv_alloc::Free(raw);
            throw std::bad_alloc();
        }
        if (raw != nullptr) {
            // Freed also when the copy cannot be made.
            const std::unique_ptr<char, void (*)(void*)> owned(raw, kv_alloc::Free);
            std::string line(raw);
            // The end of the stream may come with an empty last text.
            if (code != VCAL_OK && line.empty()) break;
            const bool ended = !line.empty() && line.back() == '\n';
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            // A last line without its line feed is still the line after
            // the last one counted.
            const uint32_t number = code == VCAL_OK || ended ? counter : counter + 1;
            last = number;
            // A bare CR inside a line is a line end the reader did not
            // take as one (CR CR LF, old Mac files): split there.
            size_t start = 0;
            for (size_t cr = line.find('\r'); cr != std::string::npos;
                 cr = line.find('\r', start)) {
                if (start == 0) notes->Changed(number, "bare carriage return read as a line end");
                walk.Feed({number, line.substr(start, cr - start)});
                start = cr + 1;
            }
            walk.Feed({number, line.substr(start)});
        }
        if (code != VCAL_OK) break;
    }
    walk.Finish(last);
}

}  // namespace vcal_repair
