// Switching logging on and off and changing the log table. The table is
// an HList keyed by the 4-byte log id, unique, whose data is a LogEntry
// owning a malloc'd copy of its path; every EnableLogging builds it anew
// from the built-in defaults plus the host's own entries, and every path
// between the two is checked before logging goes on, so a failed
// EnableLogging leaves nothing behind.
#include "errlog/errlog.h"
#include "errlog/errlog_internal.h"

#include <cstdlib>
#include <cstring>

#include "kvlib/alloc.h"
namespace errlog {

// Takes the logging system through its on and off states, with one function-local static object
// holding the table handle and the level. EnableLogging fills a local table and stores it there
// once every entry is in; SetLog and SetLogLevel work on it while the switch is on; DisableLogging
// hands it to DestroyTable. Failures go through Fail, which reports the code and returns it.
// WriteErrLog writes nothing while the switch is off, so then the return value alone carries the
// error.
LogState& State() {
    static LogState state;
    return state;
}

}  // namespace errlog

using namespace errlog;

namespace {

struct DefaultEntry {
    uint32_t logId;
    const char* path;
    int32_t enabled;
};

constexpr DefaultEntry kDefaults[] = {
    {ERRLOG_ID_CONSOLE, "/dev/console", 1}, {ERRLOG_ID_TTY, "/dev/tty", 1}, {ERRLOG_ID_VCAL, "", 0},
    {ERRLOG_ID_SHARED_LOW, "", 0},          {ERRLOG_ID_SHARED_HIGH, "", 0},
};

// Unsigned 32-bit comparison of the log ids.
int32_t IdCompare(const void* a, const void* b, uint32_t) {
    uint32_t x = 0, y = 0;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    // Compared instead of subtracted: 1 against 0xFFFFFFFF gives -1, while the 32-bit difference
    // would be 2 and sort the wrong way.
    return x < y ? -1 : x > y ? 1 : 0;
}

int32_t Fail(int32_t code, const char* message) {
    WriteErrLog(ERRLOG_ID_ERRLOG, code, message);
    return code;
}

char* CopyPath(const char* path) {
    size_t n = std::strlen(path) + 1;
    char* copy = static_cast<char*>(kv_alloc::Malloc(n));
    if (copy != nullptr) std::memcpy(copy, path, n);
    return copy;
}

// Frees every path copy and the table; the texts name the failed step.
int32_t DestroyTable(HList* table, const char* getFirst, const char* getNext, const char* destroy) {
    int32_t result = 0;
    uint32_t id = 0;
    LogEntry entry{};
    int32_t rc = KV_ListGetFirst(*table, &id, &entry);
    const char* step = getFirst;
    while (rc == 0) {
        // The walk fills a local copy of each entry, but the path pointer in it is the table's
        // own. Once this loop has started, nothing may read a path from the table.
        kv_alloc::Free(entry.path);
        rc = KV_ListGetNext(*table, &id, &entry);
        step = getNext;
    }
    // KV_LIST_END is the normal way out; any other code broke off the walk, and step names the
    // call that gave it. The table is destroyed all the same, and the first error is the one
    // returned.
    if (rc != KV_LIST_END) result = Fail(rc, step);
    rc = KV_ListDestroy(table);
    if (rc != 0 && result == 0) result = Fail(rc, destroy);
    return result;
}

// Adds one entry with a private copy of its path.
int32_t AddEntry(HList table, uint32_t logId, int32_t enabled, const char* path) {
    LogEntry entry{logId, enabled, CopyPath(path)};
    if (entry.path == nullptr) return Fail(ERRLOG_ERR_NO_MEMORY, "EnableLogging: malloc");
    int32_t rc = KV_ListAddTo(table, &logId, &entry);
    if (rc == 0) return 0;
    // The list did not take the entry, so the path copy still belongs to this function.
    kv_alloc::Free(entry.path);
    if (rc == KV_LIST_ERR_DUPLICATE)
        return Fail(ERRLOG_ERR_DUPLICATE_LOG_ID, "EnableLogging: duplicate errlogid");
    return Fail(rc, "EnableLogging: KV_ListAddTo");
}

int32_t AddUserEntries(HList table, ErrLogTableFct callback) {
    const uint32_t* ids = nullptr;
    const int32_t* enabled = nullptr;
    const char* const* paths = nullptr;
    uint32_t count = 0;
    callback(&ids, &enabled, &paths, &count);
    // With a count of 0 the arrays are not looked at and may stay null. A bad entry ends the loop
    // with the earlier ones already in the table; EnableLogging then destroys the whole table.
    // Repeated ids are not tested for here, as the unique list refuses them in AddEntry.
    for (uint32_t i = 0; i < count; ++i) {
        if (ids == nullptr || ids[i] <= ERRLOG_ID_RESERVED_LAST)
            return Fail(ERRLOG_ERR_BAD_LOG_ID, "EnableLogging: bad errlogid");
        if (enabled == nullptr || (enabled[i] != 0 && enabled[i] != 1))
            return Fail(ERRLOG_ERR_NOT_BOOLEAN, "EnableLogging: not a boolean");
        if (paths == nullptr || paths[i] == nullptr)
            return Fail(ERRLOG_ERR_NO_FILE_NAME, "EnableLogging: missing file name");
        int32_t rc = AddEntry(table, ids[i], enabled[i], paths[i]);
        if (rc != 0) return rc;
    }
    return 0;
}

}  // namespace

extern "C" int32_t EnableLogging(ErrLogTableFct callback) {
    if (gErrLogLoggingOn != 0)
        return Fail(ERRLOG_ERR_ALREADY_ENABLED, "EnableLogging: logging system already enabled");
    HList table = nullptr;
    int32_t rc = KV_ListCreate(&table, sizeof(uint32_t), sizeof(LogEntry), KV_LIST_UNIQUE,
                               IdCompare, nullptr);
    if (rc != 0) return Fail(rc, "EnableLogging: KV_ListCreate");
    for (const DefaultEntry& d : kDefaults) {
        rc = AddEntry(table, d.logId, d.enabled, d.path);
        if (rc != 0) break;
    }
    if (rc == 0 && callback != nullptr) rc = AddUserEntries(table, callback);
    if (rc != 0) {
        // Frees the paths of the entries added so far. Its own result is dropped so that the host
        // gets the error that stopped the build.
        DestroyTable(&table, "EnableLogging: KV_ListGetFirst", "EnableLogging: KV_ListGetNext",
                     "EnableLogging: KV_ListDestroy");
        return rc;
    }
    State().table = table;
    State().level = ERRLOG_LEVEL_DEFAULT;
    // Set last, because code that finds the switch on takes the table as present, as SetLog does.
    gErrLogLoggingOn = 1;
    return 0;
}

extern "C" int32_t DisableLogging(void) {
    if (gErrLogLoggingOn == 0)
        return Fail(ERRLOG_ERR_NOT_ENABLED, "DisableLogging: logging system not enabled");
    // Cleared before the table goes, so that an error reported from DestroyTable stops at the
    // switch in WriteErrLog and is not routed through a half-freed table.
    gErrLogLoggingOn = 0;
    State().level = ERRLOG_LEVEL_DEFAULT;
    return DestroyTable(&State().table, "DisableLogging: KV_ListGetFirst",
                        "DisableLogging: KV_ListGetNext", "DisableLogging: KV_ListDestroy");
}

extern "C" int32_t SetLogLevel(int32_t level) {
    if (gErrLogLoggingOn == 0)
        return Fail(ERRLOG_ERR_NOT_ENABLED, "SetLogLevel: logging system not enabled");
    State().level = level & ERRLOG_LEVEL_MASK;
    return 0;
}

extern "C" int32_t SetLog(uint32_t logId, int32_t enabled, const char* path) {
    if (gErrLogLoggingOn == 0)
        return Fail(ERRLOG_ERR_NOT_ENABLED, "SetLog: logging system not enabled");
    HList table = State().table;
    LogEntry entry{};
    int32_t rc = KV_ListGet(table, &logId, &entry);
    if (rc == KV_LIST_ERR_NOT_FOUND) return Fail(ERRLOG_ERR_BAD_LOG_ID, "SetLog: unknown errlogid");
    if (rc != 0) return Fail(rc, "SetLog: KV_ListGet");
    LogEntry changed = entry;
    // Any value but 0 and 1 keeps the present setting, just as a null path keeps the present path,
    // so either can be changed alone.
    if (enabled == 0 || enabled == 1) changed.enabled = enabled;
    if (path != nullptr) {
        changed.path = CopyPath(path);
        if (changed.path == nullptr) return Fail(ERRLOG_ERR_NO_MEMORY, "SetLog: malloc");
    }
    rc = KV_ListChangeData(table, &logId, nullptr, &changed);
    if (rc != 0) {
        if (path != nullptr) kv_alloc::Free(changed.path);
        return Fail(rc, "SetLog: KV_ListChangeData");
    }
    // The old path is freed after the list has accepted the new data. Freed sooner, a failed
    // change would leave the table pointing at released memory.
    if (path != nullptr) kv_alloc::Free(entry.path);
    return 0;
}
