// Shared between the reporting call and the log-destination modules: the
// switches, the log table, the routing of one report to its open files,
// and the bounded text in which records are put together.
#ifndef ERRLOG_ERRLOG_INTERNAL_H
#define ERRLOG_ERRLOG_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kvlib/kv_list.h"

// 1 while logging is on; set and cleared only by EnableLogging/DisableLogging.
extern int32_t gErrLogLoggingOn;

// The suppression rules applied while the filter switch is set.
bool ErrLogIsSuppressed(uint32_t logId, int32_t code, const char* message);
// Writes one report to its destinations (logging is on).
void ErrLogRecord(uint32_t logId, int32_t code, const char* message);

// Heap allocation of the record and note buffers. Tests point it at a
// failing allocator to reach the out-of-memory record.
extern void* (*gErrLogAlloc)(size_t size);

namespace errlog {

constexpr size_t kNoteSize = 768;
constexpr size_t kDashCount = 79;
constexpr size_t kMaxDestinations = 4;
constexpr std::string_view kNullMessage = "WriteErrLog: errmesg is NULL";

// One entry of the log table: the list's data, keyed by logId.
struct LogEntry {
    uint32_t logId;
    int32_t enabled;  // 0 or 1
    char* path;       // owned, from malloc
};

struct LogState {
    HList table = nullptr;
    int32_t level = 4;  // ERRLOG_LEVEL_DEFAULT
};
LogState& State();

// Text put together in a fixed buffer. What does not fit is dropped and
// the text then ends with ERRLOG_CUT_MARK (see finish()).
class BoundedText {
public:
    // size > 0: one byte is kept for the terminating NUL.
    BoundedText(char* buffer, size_t size) : buf_(buffer), cap_(size - 1) {}
    void put(std::string_view s);
    void put(char c) { put(std::string_view(&c, 1)); }
    // printf-style piece, at most 63 characters.
    void putf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void putRepeated(char c, size_t count);
    // Applies the cut mark when something was dropped; NUL-terminates.
    void finish();
    bool full() const { return cut_; }
    std::string_view view() const { return std::string_view(buf_, len_); }

private:
    char* buf_;
    size_t cap_;
    size_t len_ = 0;
    bool cut_ = false;
};

// 79 dashes, "DATE = " with the local date and time, "PID = ".
void PutRecordHeader(BoundedText& text);
// Date and time in the fixed 26-character form ending with a line feed,
// or false when the clock or the local time cannot be had.
bool FormatDate(char (&out)[26]);

// The open files one report goes to.
struct Destinations {
    int fds[kMaxDestinations];
    size_t count = 0;
};
// Chooses and opens the files of logId, noting failures in note (steps of
// routing: own entry, shared entry 3/4, engine entry 2, "console.log").
void OpenDestinations(uint32_t logId, BoundedText& note, Destinations& out);
// Writes all of bytes, going on after short writes; gives up on an error.
void WriteFully(int fd, std::string_view bytes);
// Writes bytes to every destination and closes them.
void WriteAndClose(Destinations& d, std::string_view bytes);
// Opens a log file for appending, created with 0666 less the umask.
int OpenLogFile(const char* path);
// The short record written to "console.log" when no buffer can be had.
void WriteOutOfMemoryRecord(int32_t code, const char* message);

// What a record holds after its header: body adds it to the text.
using RecordBody = void (*)(BoundedText& text, void* context);
// Puts one record of at most recordSize bytes together (header, routing
// note, body) and writes it to the destinations of logId. False, with
// nothing written, when the buffers cannot be had.
bool WriteRoutedRecord(uint32_t logId, size_t recordSize, RecordBody body, void* context);
// The same record without routing, written to standard error. False when
// the buffer cannot be had.
bool WriteStderrRecord(size_t recordSize, RecordBody body, void* context);

}  // namespace errlog

#endif
