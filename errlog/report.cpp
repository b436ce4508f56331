// The reporting entry point and its small services. The logging switch
// lives here and is flipped only by the log-destination module; while it is
// off, WriteErrLog returns before touching anything so that engine code may
// report on every failure path without cost.
#include "errlog/errlog.h"
#include "errlog/errlog_internal.h"

#include <cerrno>
#include <cstring>

namespace {
constexpr const char kNullMessage[] = "WriteErrLog: errmesg is NULL";
int32_t gFilterSwitch = 0;
char gErrnoText[ERRLOG_ERRNO_TEXT_MAX + 1];
}  // namespace

int32_t gErrLogLoggingOn = 0;

extern "C" void WriteErrLog(uint32_t logId, int32_t code, const char* message) {
    if (message == nullptr) message = kNullMessage;
    int32_t filter = 0;
    FilterWriteErrLog(ERRLOG_FILTER_GET, &filter);
    if (gErrLogLoggingOn == 0) return;
    if (filter != 0 && ErrLogIsSuppressed(logId, code, message)) return;
    ErrLogRecord(logId, code, message);
}

extern "C" int32_t FilterWriteErrLog(int32_t op, int32_t* value) {
    if (value == nullptr) return op;
    if (op == ERRLOG_FILTER_SET)
        gFilterSwitch = *value;
    else if (op == ERRLOG_FILTER_GET)
        *value = gFilterSwitch;
    return op;
}

extern "C" int32_t kv_errnoget(void) { return errno; }

extern "C" int32_t kv_errnoset(int32_t number) {
    errno = number;
    return number;
}

extern "C" const char* kv_errnogetstr(int32_t number) {
    gErrnoText[0] = '\0';
    // strerrordesc_np answers null for numbers the system has no text for,
    // which is exactly the "number of texts the system provides" bound.
#ifdef __GLIBC__
    const char* text = number > 0 ? strerrordesc_np(number) : nullptr;
#else
    // Other C libraries (musl in the WebAssembly build) have no such call;
    // their strerror gives the text or one fixed text for unknown numbers.
    const char* text = number > 0 ? std::strerror(number) : nullptr;
#endif
    if (text != nullptr) {
        std::strncpy(gErrnoText, text, ERRLOG_ERRNO_TEXT_MAX);
        gErrnoText[ERRLOG_ERRNO_TEXT_MAX] = '\0';
    }
    return gErrnoText;
}

extern "C" char* errlog_KvVersionGet(char* buffer) {
    if (buffer != nullptr) std::memcpy(buffer, ERRLOG_VERSION_TEXT, sizeof ERRLOG_VERSION_TEXT);
    return buffer;
}
