// Formatted dumps: a record header followed by a text expanded from a
// small printf-like format of the log's own, with %f for a caller's text
// builder and %m for a hexadecimal dump of memory. Directives are read by
// hand rather than passed to printf, so an unknown directive is copied as
// it stands instead of consuming an argument that is not there.
#include "errlog/errlog.h"
#include "errlog/errlog_internal.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

#include "kvlib/alloc.h"
namespace {

using errlog::BoundedText;

// Both entry points bundle the format and the argument list into a DumpText and hand PutDump to a
// record writer as its callback. PutDump calls Expand, which walks the format once and appends to
// the writer's BoundedText, taking arguments from the caller's list as directives need them. The
// list is live only between va_start and va_end, so the text has to be built before the writer
// returns. Both entry points put errno back to the value it had on entry.
constexpr size_t kBytesPerLine = 16;
constexpr unsigned kLowByte = 0xFF;
constexpr unsigned char kFirstPrintable = 32;
constexpr unsigned char kLastPrintable = 126;
constexpr const char* kNullString = "(null)";

// Lines are separated, not ended, by a newline, so the last one stays open for whatever the format
// puts next. With length 20 the first line shows 16 bytes and the second shows 4, followed by 12
// blank columns of three characters each, which keeps the character column aligned.
void PutHexDump(BoundedText& text, const unsigned char* bytes, size_t length) {
    for (size_t line = 0; line < length && !text.full(); line += kBytesPerLine) {
        if (line != 0) text.put('\n');
        // At least 8 digits; a 64-bit address keeps all of its digits.
        text.putf("%08llX", static_cast<unsigned long long>(uintptr_t(bytes + line)));
        size_t n = length - line < kBytesPerLine ? length - line : kBytesPerLine;
        for (size_t i = 0; i < kBytesPerLine; ++i) {
            if (i < n)
                text.putf(" %02X", unsigned(bytes[line + i]));
            else
                text.put("   ");
        }
        text.put("   ");
        for (size_t i = 0; i < n; ++i) {
            // Held unsigned, so a byte such as 0xE9 compares as 233 and becomes a dot instead of
            // turning negative.
            unsigned char c = bytes[line + i];
            text.put(c >= kFirstPrintable && c <= kLastPrintable ? char(c) : '.');
        }
    }
}

// The text fct returns is released here with kv_alloc::Free, so it must come from the matching
// allocator. With a null value fct is not called.
void PutFunctionText(BoundedText& text, ErrLogDumpFct fct, void* value) {
    if (fct == nullptr || value == nullptr) return;
    char* produced = fct(value);
    if (produced != nullptr) {
        text.put(produced);
        kv_alloc::Free(produced);
    }
}

// Expands format into text; ap is consumed directive by directive.
void Expand(BoundedText& text, const char* format, va_list* ap) {
    if (format == nullptr) return;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            text.put(*p);
            continue;
        }
        bool isLong = p[1] == 'l';
        p += isLong ? 2 : 1;
        // A format ending in "%" or "%l" stops here; otherwise the loop's increment would step
        // past the terminator.
        if (*p == '\0') break;
        switch (*p) {
        case 'd':
            if (isLong)
                text.putf("%ld", va_arg(*ap, long));
            else
                text.putf("%d", va_arg(*ap, int));
            break;
        case 'u':
            if (isLong)
                text.putf("%lu", va_arg(*ap, unsigned long));
            else
                text.putf("%u", va_arg(*ap, unsigned));
            break;
        case 'o':
            if (isLong)
                text.putf("%lo", va_arg(*ap, unsigned long));
            else
                text.putf("%o", va_arg(*ap, unsigned));
            break;
        case 'x':
            if (isLong)
                text.putf("%lX", va_arg(*ap, unsigned long));
            else
                text.putf("%X", va_arg(*ap, unsigned));
            break;
        default:
            if (isLong) {
                text.put(*p);  // "%l" before anything else: copied as it stands
                break;
            }
            switch (*p) {
            // Variadic calls promote char and short to int, hence the int read; the mask then
            // turns -1 into 255.
            case 'b': text.putf("%u", unsigned(va_arg(*ap, int)) & kLowByte); break;
            case 'c': text.put(char(unsigned(va_arg(*ap, int)) & kLowByte)); break;
            case 'p':
                text.putf("%llX", static_cast<unsigned long long>(uintptr_t(va_arg(*ap, void*))));
                break;
            case 's': {
                const char* s = va_arg(*ap, const char*);
                text.put(s != nullptr ? s : kNullString);
                break;
            }
            case 'f': {
                // Both arguments are taken before any null test, so later directives still read
                // their own.
                ErrLogDumpFct fct = va_arg(*ap, ErrLogDumpFct);
                void* value = va_arg(*ap, void*);
                PutFunctionText(text, fct, value);
                break;
            }
            case 'm': {
                const void* address = va_arg(*ap, const void*);
                // The length is read as an int, so callers must pass exactly that type, not a
                // size_t.
                int length = va_arg(*ap, int);
                if (address != nullptr && length > 0)
                    PutHexDump(text, static_cast<const unsigned char*>(address), size_t(length));
                break;
            }
            // "%%" also ends up here and gives one percent sign.
            default: text.put(*p); break;
            }
        }
    }
}

}  // namespace

using namespace errlog;

namespace {

// Holds a pointer to the list, so Expand advances the caller's own va_list; a second expansion
// would not start again at the first argument.
struct DumpText {
    const char* format;
    va_list* ap;
};

void PutDump(BoundedText& text, void* context) {
    DumpText& dump = *static_cast<DumpText*>(context);
    Expand(text, dump.format, dump.ap);
    text.put('\n');
}

}  // namespace

extern "C" void DumpErrLog(uint32_t logId, const char* format, ...) {
    if (gErrLogLoggingOn == 0) return;
    int savedErrno = errno;
    va_list ap;
    va_start(ap, format);
    DumpText dump{format, &ap};
    // A false return leads to a separate out-of-memory record in place of the dump.
    if (!WriteRoutedRecord(logId, ERRLOG_DUMP_SIZE, PutDump, &dump))
        WriteOutOfMemoryRecord(ERRLOG_ERR_NO_MEMORY, "DumpErrLog: malloc");
    va_end(ap);
    errno = savedErrno;
}

// Unlike DumpErrLog, this does not test gErrLogLoggingOn, so it writes even while logging is off.
extern "C" void DumpStderr(const char* format, ...) {
    int savedErrno = errno;
    va_list ap;
    va_start(ap, format);
    DumpText dump{format, &ap};
    WriteStderrRecord(ERRLOG_DUMP_SIZE, PutDump, &dump);
    va_end(ap);
    errno = savedErrno;
}
