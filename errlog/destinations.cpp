// Routing of one report: the entry of its log id, widened by the level
// mask to the shared entries (3 for host ids up to 0xFFFFFF, 4 above) and
// to the engine's entry 2. A report is never lost quietly: files that do
// not open are named in the record's note, and when none opened the
// record goes to "console.log" in the working directory.
#include "errlog/errlog.h"
#include "errlog/errlog_internal.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace errlog {

namespace {

constexpr mode_t kLogFileMode = 0666;  // less the process's umask
constexpr size_t kLongestPrintedPath = 128;
constexpr std::string_view kOpenHeading = "UNABLE TO OPEN LOG FILE";
constexpr std::string_view kFirstArrow = " -> ";
// Lines up under the first arrow: as wide as the heading and its blank.
constexpr std::string_view kNextArrow = "                        -> ";
static_assert(kNextArrow.size() == kOpenHeading.size() + kFirstArrow.size(),
              "continuation arrow lines up with the first");
constexpr std::string_view kListError = "LIST SYSTEM ERROR\n";

enum class Lookup { Found, Missing, Failed };

Lookup Find(HList table, uint32_t logId, LogEntry& entry) {
    int32_t rc = KV_ListAlwaysGet(table, &logId, &entry);
    if (rc == 0) return Lookup::Found;
    return rc == KV_LIST_ERR_NOT_FOUND ? Lookup::Missing : Lookup::Failed;
}

uint32_t ClassOf(uint32_t logId) {
    if (logId <= ERRLOG_ID_VCAL) return logId;
    return logId <= ERRLOG_ID_SHARED_HIGH ? 3 : 4;
}

constexpr uint32_t kSharedClass = 3;
constexpr uint32_t kHostClass = 4;

void NoteFailure(BoundedText& note, const char* path, bool first) {
    if (first) note.put(kOpenHeading);
    note.put(first ? kFirstArrow : kNextArrow);
    if (std::strlen(path) > kLongestPrintedPath) {
        note.put("name too long to print\n");
        return;
    }
    note.put('"');
    note.put(path);
    note.put("\"\n");
}

}  // namespace

int OpenLogFile(const char* path) {
    // O_NOCTTY: the console and terminal entries must not become the
    // process's controlling terminal.
    return open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, kLogFileMode);
}

void OpenDestinations(uint32_t logId, BoundedText& note, Destinations& out) {
    out.count = 0;
    HList table = State().table;
    LogEntry own{}, engine{}, shared{};
    Lookup found = Find(table, logId, own);
    bool failed =
        found == Lookup::Failed || (found == Lookup::Missing && logId <= ERRLOG_ID_RESERVED_LAST);
    if (found == Lookup::Missing) own = LogEntry{logId, 0, nullptr};
    bool host = logId > ERRLOG_ID_RESERVED_LAST;
    if (!failed && (host || logId == ERRLOG_ID_SHARED_LOW || logId == ERRLOG_ID_SHARED_HIGH))
        failed = Find(table, ERRLOG_ID_VCAL, engine) != Lookup::Found;
    if (!failed && host) {
        uint32_t sharedId =
            logId <= ERRLOG_ID_LOW_RANGE_LAST ? ERRLOG_ID_SHARED_LOW : ERRLOG_ID_SHARED_HIGH;
        failed = Find(table, sharedId, shared) != Lookup::Found;
    }
    static char fallback[] = ERRLOG_FALLBACK_PATH;
    if (failed) {
        note.put(kListError);
        own = LogEntry{ERRLOG_ID_CONSOLE, 1, fallback};
        engine.enabled = shared.enabled = 0;
        logId = ERRLOG_ID_CONSOLE;
    }

    const char* paths[kMaxDestinations - 1];
    size_t wanted = 0;
    uint32_t cls = ClassOf(logId);
    int32_t level = State().level;
    if (own.enabled != 0) paths[wanted++] = own.path;
    if (cls == kHostClass && (level & ERRLOG_LEVEL_SHARED) != 0 && shared.enabled != 0)
        paths[wanted++] = shared.path;
    if ((cls == kSharedClass || cls == kHostClass) && (level & ERRLOG_LEVEL_ENGINE) != 0 &&
        engine.enabled != 0)
        paths[wanted++] = engine.path;

    bool firstFailure = true;
    for (size_t i = 0; i < wanted; ++i) {
        const char* path = paths[i] != nullptr ? paths[i] : "";
        int fd = OpenLogFile(path);
        if (fd >= 0) {
            out.fds[out.count++] = fd;
        } else {
            NoteFailure(note, path, firstFailure);
            firstFailure = false;
        }
    }
    if (out.count == 0) {
        int fd = OpenLogFile(ERRLOG_FALLBACK_PATH);
        if (fd >= 0) out.fds[out.count++] = fd;
    }
}

}  // namespace errlog
