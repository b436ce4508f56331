/*
 * check_quote.cpp - the second look `vcal check` takes at an input with
 * messages: the lines they name, quoted under them with a marker, and what
 * lies behind the point where the parser stopped.
 *
 * The check itself reads the input once, in pieces, and keeps none of it;
 * only when there is something to show is the file read again (a pipe:
 * the start of it that was kept), line by line in one pass.
 */
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "tools/vcal/cli.h"

namespace vcalcli {
namespace {

constexpr size_t kDefaultWidth = 80;
constexpr size_t kNarrowest = 40;
constexpr size_t kPiece = 256u << 10;
/* A quoted line is kept to this many bytes: more never fits a terminal. */
constexpr size_t kKeptLineBytes = 1024;
/* Blocks tracked at the end of an input; deeper nesting is malformed anyway. */
constexpr size_t kDeepestBlock = 16;
constexpr char kEllipsis[] = "\xE2\x80\xA6";
constexpr char kControlEscape = '^';
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kControlOffset = 0x40;
constexpr unsigned char kUtf8ContinuationMask = 0xC0;
constexpr unsigned char kUtf8Continuation = 0x80;

bool StartsWithNoCase(const std::string& line, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (line.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::toupper(static_cast<unsigned char>(line[i])) != prefix[i]) return false;
    }
    return true;
}

std::string BlockName(const std::string& line, size_t from) {
    std::string name = line.substr(from);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

class LineScanner {
public:
    LineScanner(const std::vector<uint32_t>& wanted, uint32_t stopLine, Rescan* out)
        : wanted_(wanted), stopLine_(stopLine), out_(out) {}

    void Feed(const char* data, size_t size) {
        for (size_t i = 0; i < size;) {
            const void* found = std::memchr(data + i, '\n', size - i);
            const size_t end = found != nullptr
                                   ? static_cast<size_t>(static_cast<const char*>(found) - data)
                                   : size;
            if (line_.size() < kKeptLineBytes)
                line_.append(data + i, std::min(end - i, kKeptLineBytes - line_.size()));
            if (found == nullptr) {
                pending_ = true;
                return;
            }
            EndLine();
            i = end + 1;
        }
    }

    void Finish() {
        if (pending_ || !line_.empty()) {
            EndLine();
            out_->endsInLineEnd = false;
        }
    }

private:
    void EndLine() {
        ++number_;
        pending_ = false;
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        while (next_ < wanted_.size() && wanted_[next_] < number_) ++next_;
        if (next_ < wanted_.size() && wanted_[next_] == number_)
            out_->lines.emplace_back(static_cast<uint32_t>(number_), line_);
        if (stopLine_ != 0 && number_ > stopLine_) {
            ++out_->linesAfter;
            if (StartsWithNoCase(line_, "BEGIN:VEVENT") || StartsWithNoCase(line_, "BEGIN:VTODO"))
                ++out_->itemsAfter;
        }
        auto& open = out_->open;
        if (StartsWithNoCase(line_, "BEGIN:")) {
            if (open.size() < kDeepestBlock)
                open.emplace_back(BlockName(line_, 6), static_cast<uint32_t>(number_));
        } else if (StartsWithNoCase(line_, "END:")) {
            const std::string name = BlockName(line_, 4);
            for (size_t k = open.size(); k-- > 0;) {
                if (open[k].first == name) {
                    open.resize(k);
                    break;
                }
            }
        }
        out_->lineCount = number_;
        line_.clear();
    }

    const std::vector<uint32_t>& wanted_;
    const uint32_t stopLine_;
    Rescan* out_;
    std::string line_;
    uint64_t number_ = 0;
    size_t next_ = 0;
    bool pending_ = false;
};

/* What part of the line a message is about: the name for messages about
   the property itself, the whole line for block structure, else the value. */
void MarkedSpan(const std::string& line, const std::string& message, size_t* from, size_t* to) {
    const size_t colon = line.find(':');
    const size_t nameEnd = std::min(colon, line.find(';'));
    const bool aboutName = message.find("unknown property") != std::string::npos ||
                           message.find("duplicate property") != std::string::npos ||
                           message.find("property name") != std::string::npos;
    const bool aboutLine = colon == std::string::npos || StartsWithNoCase(line, "BEGIN:") ||
                           StartsWithNoCase(line, "END:") ||
                           message.find("expected") != std::string::npos;
    if (aboutName && nameEnd != std::string::npos && nameEnd > 0) {
        *from = 0;
        *to = nameEnd;
    } else if (aboutLine || colon + 1 >= line.size()) {
        *from = 0;
        *to = line.size();
    } else {
        *from = colon + 1;
        *to = line.size();
    }
}

}  // namespace

bool RescanInput(const std::string& path, const std::string& pipeCopy,
                 const std::vector<uint32_t>& wanted, uint32_t stopLine, Rescan* out) {
    *out = Rescan{};
    LineScanner scanner(wanted, stopLine, out);
    if (path == kStdinName) {
        scanner.Feed(pipeCopy.data(), pipeCopy.size());
        scanner.Finish();
        out->complete = pipeCopy.size() < kPipeCopyBytes;
        return true;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<char> piece(kPiece);
    bool ok = true;
    for (;;) {
        const ssize_t got = read(fd, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        scanner.Feed(piece.data(), static_cast<size_t>(got));
    }
    close(fd);
    scanner.Finish();
    out->complete = ok;
    return ok;
}

size_t OutputWidth() {
    winsize size{};
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return std::max<size_t>(size.ws_col, kNarrowest);
    if (const char* columns = std::getenv("COLUMNS")) {
        const long n = std::atol(columns);
        if (n > 0) return std::max<size_t>(static_cast<size_t>(n), kNarrowest);
    }
    return kDefaultWidth;
}

std::vector<std::string> QuoteLine(uint32_t number, const std::string& line,
                                   const std::string& message, size_t width) {
    size_t from = 0;
    size_t to = 0;
    MarkedSpan(line, message, &from, &to);
    const std::string gutter = std::to_string(number);
    const std::string prefix =
        std::string(gutter.size() < 5 ? 5 - gutter.size() : 0, ' ') + gutter + " | ";
    const size_t room = width > prefix.size() + 1 ? width - prefix.size() - 1 : 1;
    /* The shown text and, per byte of the line, the column it starts at. */
    std::string shown;
    std::vector<size_t> column(line.size() + 1, 0);
    size_t columns = 0;
    bool cut = false;
    for (size_t i = 0; i < line.size(); ++i) {
        column[i] = columns;
        const unsigned char c = static_cast<unsigned char>(line[i]);
        std::string piece;
        size_t cells = 1;
        if (c < 0x20 || c == kDelete) {
            piece = {kControlEscape, static_cast<char>(c == kDelete ? '?' : c + kControlOffset)};
            cells = 2;
        } else if ((c & kUtf8ContinuationMask) == kUtf8Continuation) {
            piece = line.substr(i, 1);
            cells = 0;
        } else {
            piece = line.substr(i, 1);
        }
        if (columns + cells > room) {
            cut = true;
            for (size_t k = i; k <= line.size(); ++k) column[k] = columns;
            break;
        }
        shown += piece;
        columns += cells;
        column[i + 1] = columns;
    }
    if (!cut) column[line.size()] = columns;
    if (cut) {
        while (!shown.empty() && (static_cast<unsigned char>(shown.back()) &
                                  kUtf8ContinuationMask) == kUtf8Continuation)
            shown.pop_back();
        if (!shown.empty()) shown.pop_back();
        shown += kEllipsis;
    }
    const size_t start = column[std::min(from, line.size())];
    const size_t end = std::max(column[std::min(to, line.size())], start + 1);
    std::string marker(start, ' ');
    marker += '^';
    marker +=
        std::string(std::min(end, room) > start + 1 ? std::min(end, room) - start - 1 : 0, '~');
    /* An empty line (which the parser reads as a property without a
       name) is named, as there is nothing to point at. */
    if (line.empty()) marker += " an empty line";
    const std::string blankGutter = std::string(prefix.size() - 2, ' ') + "| ";
    return {prefix + shown, blankGutter + marker};
}

}  // namespace vcalcli
