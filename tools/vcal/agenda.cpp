/*
 * agenda.cpp - the lines of `vcal list` and `vcal expand`: the aligned
 * columns for people and the --format template for scripts.
 *
 * Both show the same values as the JSON form; a text column shows "-"
 * where the JSON has null (no end, no category, no location), a template
 * field gives "" there.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/vcal/cli.h"
#include "vcal/vcal_record.h"

namespace vcalcli {
namespace {

// The widths of the time, kind and category columns equal the length of the samples beside them.
// They are minimum widths: a longer value is not cut but pushes the rest of its line to the right.
constexpr size_t kTimeColumn = 16;     /* "1996-04-01 14:00" */
constexpr size_t kKindColumn = 5;      /* "event" */
constexpr size_t kCategoryColumn = 13; /* "miscellaneous" */
constexpr char kColumnGap[] = "  ";
// Bytes for a line without its title. The columns take 5 + 16 + 16 + 13 + 20 = 70, the five gaps
// 10 and the newline 1, together 81; the rest is room for locations with multi-byte characters.
constexpr size_t kLineReserve = 96;
constexpr size_t kLocationColumn = 20; /* characters; longer ones are cut */
/* What stands for the rest of a cut column. */
constexpr char kEllipsis[] = "\xE2\x80\xA6";
/* A description in a template field: its first line, at most this long. */
constexpr size_t kDescriptionField = 200;

constexpr unsigned char kUtf8ContinuationMask = 0xC0;
constexpr unsigned char kUtf8Continuation = 0x80;

// True for the second and later bytes of a UTF-8 character, whose top two bits are 10. Of the
// ellipsis E2 80 A6, the first byte gives false and the other two true. The cast keeps a signed
// char from turning negative before the mask.
bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & kUtf8ContinuationMask) == kUtf8Continuation;
}

/* text in width characters: cut with an ellipsis, or padded with blanks. */
std::string Column(const std::string& text, size_t width) {
    // Counts characters, not bytes, by skipping continuation bytes. The width must be at least 1,
    // as width - 1 is unsigned.
    size_t characters = 0;
    size_t cut = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsContinuation(text[i])) continue;
        // Remembers where the last character that fits begins, but the cut is made only if one
        // more follows. At width 20, a text of 20 characters stays whole; one of 21 keeps 19 and
        // gets the ellipsis as its twentieth.
        if (characters == width - 1) cut = i;
        if (++characters > width) {
            std::string out = text.substr(0, cut);
            out += kEllipsis;
            return out;
        }
    }
    // The loop returned for longer texts, so characters is at most width here and the subtraction
    // cannot wrap. An empty text gives blanks only.
    return text + std::string(width - characters, ' ');
}

// The limit counts bytes and leaves out the ellipsis, which is added on top. A text that begins
// with a line break gives an empty line.
std::string FirstLine(const std::string& text, size_t most) {
    std::string line = text.substr(0, text.find_first_of("\r\n"));
    if (line.size() <= most) return line;
    // Steps back to the start of a character, so that none is split. With a limit of 200 and a
    // two-byte character at bytes 199 and 200, the cut moves to 199.
    size_t end = most;
    while (end > 0 && IsContinuation(line[end])) --end;
    return line.substr(0, end) + kEllipsis;
}

// The flag decides, not the minutes, so 0 remains a valid time.
std::string TimeOrDash(bool has, uint32_t minutes, const Zone& zone) {
    return has ? FormatLocal(minutes, zone) : "-";
}

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

// Every name in kFormatFieldNames needs a branch here. A name added only there would pass
// LineFormat::Parse and then print as an empty text without any error.
std::string FieldValue(const std::string& name, const AgendaFields& f, const AgendaTimes& t,
                       const Zone& zone) {
    if (name == "kind") return f.kind;
    if (name == "start") return t.hasStart ? FormatLocal(t.start, zone) : "";
    if (name == "end") return t.hasEnd ? FormatLocal(t.end, zone) : "";
    if (name == "start-iso") return t.hasStart ? FormatLocalIso(t.start, zone) : "";
    if (name == "end-iso") return t.hasEnd ? FormatLocalIso(t.end, zone) : "";
    if (name == "start-utc") return t.hasStart ? FormatUtcIso(t.start) : "";
    if (name == "end-utc") return t.hasEnd ? FormatUtcIso(t.end) : "";
    if (name == "category") return f.category;
    if (name == "location") return f.location;
    if (name == "title") return f.title;
    if (name == "summary") return f.summary;
    if (name == "description") return f.description;
    if (name == "uid") return f.uid;
    if (name == "class") return f.klass;
    if (name == "priority") return f.priority;
    if (name == "status") return f.status;
    if (name == "file") return f.file;
    if (name == "calendar") return std::to_string(f.calendar);
    if (name == "index") return std::to_string(f.index);
    return "";
}

}  // namespace

// Serves as the list Parse checks names against and as the text of its error message. Parse looks
// for a name with a blank on both sides, so the names must stay separated by single blanks.
const char kFormatFieldNames[] =
    "kind start end start-iso end-iso start-utc end-utc category location title summary "
    "description uid class priority status file calendar index";

AgendaFields FieldsOf(const Item& item, const std::string& file) {
    const PropertyParam& r = *item.record;
    AgendaFields f;
    f.file = OneLine(file.c_str());
    f.calendar = item.calendar;
    f.index = item.index;
    f.kind = KindName(item.type);
    f.category = CategoryName(r);
    f.location = OneLine(r.Location);
    f.title = OneLine(TitleOf(r).c_str());
    f.summary = OneLine(r.Summary);
    // Cut to the first line before OneLine sees it, so later lines do not get in. The null check
    // comes first because FirstLine takes a std::string, which cannot be made from a null pointer.
    f.description = r.Description != nullptr
                        ? OneLine(FirstLine(r.Description, kDescriptionField).c_str())
                        : "";
    std::string uid;
    // The record's own Uid goes first. The node is searched only when the record has none but its
    // flag says that the item has one; if that fails too, the field stays empty.
    if (r.Uid != nullptr) {
        f.uid = OneLine(r.Uid);
    } else if (r.PropertyFlags.hasUid != 0 && UidOf(item.node, &uid)) {
        f.uid = OneLine(uid.c_str());
    }
    f.klass = ClassName(r);
    // An item without a priority keeps an empty field, not the number that happens to be in the
    // record.
    if (r.PropertyFlags.hasPriority != 0) f.priority = std::to_string(r.Priority);
    if (r.PropertyFlags.hasStatus != 0) f.status = OneLine(r.Status);
    return f;
}

void AppendAgendaLine(const AgendaFields& f, const AgendaTimes& t, const Zone& zone,
                      std::string* out) {
    /* Built by hand: an agenda may have a million lines. */
    std::string& line = *out;
    // Appends to what the caller already has in the string, so many lines can be collected in one
    // buffer.
    line.reserve(line.size() + kLineReserve + f.title.size());
    // Pads by bytes and never cuts, which is enough for the short values it gets. The location
    // goes through Column instead, which counts characters and limits the width.
    auto column = [&line](const std::string& text, size_t width) {
        line += text;
        if (text.size() < width) line.append(width - text.size(), ' ');
        line.append(kColumnGap);
    };
    column(f.kind, kKindColumn);
    column(TimeOrDash(t.hasStart, t.start, zone), kTimeColumn);
    column(TimeOrDash(t.hasEnd, t.end, zone), kTimeColumn);
    column(OrDash(f.category), kCategoryColumn);
    line += Column(OrDash(f.location), kLocationColumn);
    line.append(kColumnGap);
    line += f.title;
    line += '\n';
}

// Splits the template into literal and field pieces, so names are checked once and not for each
// line. "{kind}: {title}" becomes the field kind, the literal ": " and the field title. On an
// error the pieces found so far remain, so the format must not be used after false.
bool LineFormat::Parse(const std::string& text, std::string* why) {
    pieces_.clear();
    std::string literal;
    auto flush = [&] {
        if (!literal.empty()) pieces_.push_back(Piece{false, literal});
        literal.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash makes a tab or a newline from t or n and otherwise yields the next character
        // itself, so \{ is a plain brace. A backslash at the very end has nothing to escape and is
        // kept as a literal.
        if (c == '\\' && i + 1 < text.size()) {
            const char e = text[++i];
            literal += e == 't' ? '\t' : e == 'n' ? '\n' : e;
        } else if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
            // Doubled braces are tested before single ones, or "{{" would open a field. "{{kind}}"
            // thus prints {kind}, and "{{{kind}}}" prints the value in braces.
            literal += '{';
            ++i;
        } else if (c == '}' && i + 1 < text.size() && text[i + 1] == '}') {
            literal += '}';
            ++i;
        } else if (c == '{') {
            const size_t close = text.find('}', i);
            if (close == std::string::npos) {
                *why = "a '{' without its '}'";
                return false;
            }
            const std::string name = text.substr(i + 1, close - i - 1);
            // The added blanks let the first and last names match like the others and keep a
            // fragment such as "star" from matching inside "start".
            const std::string known = std::string(" ") + kFormatFieldNames + " ";
            if (name.empty() || known.find(" " + name + " ") == std::string::npos) {
                *why = "unknown field '{" + name + "}' (fields: " + kFormatFieldNames + ")";
                return false;
            }
            // Stores the literal text before the field first, to keep the pieces in the order of
            // the template.
            flush();
            pieces_.push_back(Piece{true, name});
            // Continues at the closing brace, which the loop's own step then skips.
            i = close;
        } else if (c == '}') {
            *why = "a '}' without its '{' (write '}}' for a brace)";
            return false;
        } else {
            literal += c;
        }
    }
    flush();
    return true;
}

void LineFormat::Append(const AgendaFields& fields, const AgendaTimes& times, const Zone& zone,
                        std::string* out) const {
    // The line end is added here and not taken from the template, so an empty template still gives
    // one empty line per item.
    for (const Piece& piece : pieces_) {
        *out += piece.field ? FieldValue(piece.text, fields, times, zone) : piece.text;
    }
    *out += '\n';
}

}  // namespace vcalcli
