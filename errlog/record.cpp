// The log record: a dashed rule, the date, the process id, the routing
// note, the system error and the code with its message, put together in a
// fixed heap buffer and written with one write() per destination so that
// records from several processes appending to one file do not interleave.
// A record that would not fit its buffer is cut and marked, never
// overrun. When not even the buffers can be had, a shorter record is
// written from static areas instead.
#include "errlog/errlog.h"
#include "errlog/errlog_internal.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "kvlib/alloc.h"
#include "kvlib/clock.h"

// Turns an error code, its message and errno into a text record and sends it to log files or
// standard error. ErrLogRecord and WriteStderr save errno in an ErrorReport and pass it, with
// PutReport as callback, to a writer that allocates the buffer, adds the header, calls back for
// the body and writes the result. BoundedText keeps each append inside the buffer, and finish()
// must run before the text is written. Buffers are released with kv_alloc::Free, so an allocator
// set here must return null or memory that function can free.
void* (*gErrLogAlloc)(size_t size) = kv_alloc::Malloc;

namespace errlog {

namespace {

constexpr std::string_view kCutMark = ERRLOG_CUT_MARK;
constexpr size_t kPieceSize = 64;
constexpr size_t kStaticLineSize = 80;
constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int kDaysPerWeek = 7;
constexpr int kMonthsPerYear = 12;
constexpr int kYearBase = 1900;
constexpr int kLastFourDigitYear = 9999;

// Record body after the note: the system error and the code line.
void PutErrorLines(BoundedText& text, int savedErrno, int32_t code, const char* message) {
    if (savedErrno != 0) {
        text.putf("SYSTEM errno = %d -> ", savedErrno);
        text.put(kv_errnogetstr(savedErrno));
        text.put('\n');
    }
    // The cast prints a negative code as its 32-bit pattern: -1 becomes OxFFFFFFFF.
    text.putf("KAVOREN ERRCODE Ox%X -> ", uint32_t(code));
    text.put(message);
    text.put('\n');
}

}  // namespace

void WriteFully(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = write(fd, bytes.data(), bytes.size());
        // A signal that arrives before anything is written is no failure, so the same bytes are
        // tried again. A result of 0 ends the loop below, as repeating it might go on without end.
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        bytes.remove_prefix(size_t(put));
    }
}

void BoundedText::put(std::string_view s) {
    // len_ stays at or below cap_, so this cannot wrap. With cap_ 15 and len_ 10, a piece of 8 has
    // 5 characters copied and sets cut_; the text is then full and later pieces add nothing.
    size_t room = cap_ - len_;
    if (s.size() > room) {
        s = s.substr(0, room);
        cut_ = true;
    }
    if (!s.empty()) std::memcpy(buf_ + len_, s.data(), s.size());
    len_ += s.size();
}

void BoundedText::putf(const char* format, ...) {
    char piece[kPieceSize];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(piece, sizeof piece, format, ap);
    va_end(ap);
    // vsnprintf returns the length the whole piece would have had, which can exceed the buffer:
    // for 100 the piece put is 63 characters long. A negative result adds nothing.
    if (n > 0)
        put(std::string_view(piece, size_t(n) < sizeof piece ? size_t(n) : sizeof piece - 1));
}

void BoundedText::putRepeated(char c, size_t count) {
    for (size_t i = 0; i < count && !cut_; ++i) put(c);
}

void BoundedText::finish() {
    // The mark replaces the last characters of a full text, so the length ends at cap_ again. A
    // buffer smaller than the mark is cut without one. The NUL has room either way, since cap_ is
    // one less than the buffer size.
    if (cut_ && cap_ >= kCutMark.size()) {
        len_ = cap_ - kCutMark.size();
        std::memcpy(buf_ + len_, kCutMark.data(), kCutMark.size());
        len_ = cap_;
    }
    buf_[len_] = '\0';
}

bool FormatDate(char (&out)[26]) {
    time_t now = kv_clock::Now();
    struct tm local;
    if (now == time_t(-1) || localtime_r(&now, &local) == nullptr) return false;
    // The weekday and month index the name tables below, so they are checked first.
    if (local.tm_wday < 0 || local.tm_wday >= kDaysPerWeek || local.tm_mon < 0 ||
        local.tm_mon >= kMonthsPerYear || local.tm_year + kYearBase > kLastFourDigitYear ||
        local.tm_year + kYearBase < 0)
        return false;
    // The layout of ctime(), written out so that the locale cannot change it.
    int n = std::snprintf(out, sizeof out, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n",
                          kDayNames[local.tm_wday], kMonthNames[local.tm_mon], local.tm_mday,
                          local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + kYearBase);
    return n > 0 && size_t(n) < sizeof out;
}

void PutRecordHeader(BoundedText& text) {
    text.putRepeated('-', kDashCount);
    text.put('\n');
    text.put("DATE = ");
    char date[26];
    // The replacement text brings its own line feed, as the date does, so PID starts on a new line
    // in both cases.
    text.put(FormatDate(date) ? std::string_view(date) : "!! TARVEL: DATE UNAVAILABLE !!\n");
    text.putf("PID = %ld\n", long(getpid()));
}

void WriteOutOfMemoryRecord(int32_t code, const char* message) {
    // Static: this path runs exactly when the heap has nothing to give.
    static char dateLine[kStaticLineSize];
    static char pidLine[kStaticLineSize];
    static char codeLine[kStaticLineSize];
    int fd = OpenLogFile(ERRLOG_FALLBACK_PATH);
    if (fd < 0) return;
    char date[26];
    if (FormatDate(date))
        std::snprintf(dateLine, sizeof dateLine, "%.79s", date);
    else
        std::snprintf(dateLine, sizeof dateLine, "!! TARVEL: DATE UNAVAILABLE !!\n");
    std::snprintf(pidLine, sizeof pidLine, "%ld\n", long(getpid()));
    std::snprintf(codeLine, sizeof codeLine, "Ox%X\n", uint32_t(code));
    char dashes[kDashCount + 1];
    std::memset(dashes, '-', kDashCount);
    dashes[kDashCount] = '\n';
    // The array holds 79 dashes and a line feed but no NUL, so its length of 80 is passed along.
    WriteFully(fd, std::string_view(dashes, sizeof dashes));
    WriteFully(fd, "!! TARVEL: OUT OF MEMORY CONDITION !!\n");
    WriteFully(fd, dateLine);
    WriteFully(fd, pidLine);
    WriteFully(fd, codeLine);
    WriteFully(fd, message);
    WriteFully(fd, "\n");
    close(fd);
}

void WriteAndClose(Destinations& d, std::string_view bytes) {
    for (size_t i = 0; i < d.count; ++i) {
        WriteFully(d.fds[i], bytes);
        close(d.fds[i]);
    }
    // Forgets the closed descriptors, so a second call cannot write to or close numbers that may
    // since belong to other files.
    d.count = 0;
}

bool WriteRoutedRecord(uint32_t logId, size_t recordSize, RecordBody body, void* context) {
    char* record = static_cast<char*>(gErrLogAlloc(recordSize));
    char* noteBuffer = static_cast<char*>(gErrLogAlloc(kNoteSize));
    // Both buffers are had before any file is opened, so this way out has no descriptors to close.
    // One of the two may be null when it is passed to Free.
    if (record == nullptr || noteBuffer == nullptr) {
        kv_alloc::Free(record);
        kv_alloc::Free(noteBuffer);
        return false;
    }
    BoundedText note(noteBuffer, kNoteSize);
    Destinations destinations;
    // Files are opened before the record is put together because failures to open them are told in
    // the note, which goes between header and body.
    OpenDestinations(logId, note, destinations);
    note.finish();
    BoundedText text(record, recordSize);
    PutRecordHeader(text);
    text.put(note.view());
    body(text, context);
    text.finish();
    // The view points into record, so the buffer is freed after the write.
    WriteAndClose(destinations, text.view());
    kv_alloc::Free(record);
    kv_alloc::Free(noteBuffer);
    return true;
}

bool WriteStderrRecord(size_t recordSize, RecordBody body, void* context) {
    char* record = static_cast<char*>(gErrLogAlloc(recordSize));
    if (record == nullptr) return false;
    BoundedText text(record, recordSize);
    PutRecordHeader(text);
    body(text, context);
    text.finish();
    WriteFully(STDERR_FILENO, text.view());
    kv_alloc::Free(record);
    return true;
}

}  // namespace errlog

using namespace errlog;

namespace {

struct ErrorReport {
    int savedErrno;
    int32_t code;
    const char* message;
};

void PutReport(BoundedText& text, void* context) {
    const ErrorReport& r = *static_cast<const ErrorReport*>(context);
    PutErrorLines(text, r.savedErrno, r.code, r.message);
}

}  // namespace

void ErrLogRecord(uint32_t logId, int32_t code, const char* message) {
    // errno is saved first, since allocating buffers and opening files can change it. The report
    // may live on the stack because the body runs before WriteRoutedRecord returns.
    ErrorReport report{errno, code, message};
    if (!WriteRoutedRecord(logId, ERRLOG_RECORD_SIZE, PutReport, &report)) {
        WriteOutOfMemoryRecord(code, message);
        return;
    }
    // Reached when the buffers were had; after the out-of-memory record errno is not cleared.
    errno = 0;
}

extern "C" void WriteStderr(int32_t code, const char* message) {
    if (message == nullptr) message = kNullMessage.data();
    ErrorReport report{errno, code, message};
    // The result is ignored: without a buffer nothing is written, and errno is cleared all the
    // same. The logging switch is not consulted here.
    WriteStderrRecord(ERRLOG_RECORD_SIZE, PutReport, &report);
    errno = 0;
}
