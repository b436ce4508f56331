// Profile writers. The update operations produce exactly the bytes of an
// in-place rewrite (a value that fits is padded with blanks to the old
// length; a longer one is followed by five blanks), but never write in
// place: the new contents go to a temporary file in the same folder that
// then replaces the old file with rename(), keeping its permission bits
// (see ReplaceFile for how no temporary file outlives a killed writer).
// A failure part-way therefore leaves the old file whole. A symbolic link
// is followed, so the file it names is the one replaced.
#include "kvlib/kv_profile.h"
#include "kvlib/profile_internal.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kvprofile;

namespace {

constexpr mode_t kCreateMode = 0666;  // less the process's umask
constexpr mode_t kPermissionBits = 07777;
constexpr std::string_view kLongValuePad = "     ";
constexpr std::string_view kNewEntryJoin = " = ";

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

int32_t WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return KV_PROFILE_ERR_WRITE;
        bytes.remove_prefix(size_t(put));
    }
    return 0;
}

// The file opened for update: its real path, its status and its bytes.
struct UpdateTarget {
    char realPath[PATH_MAX];
    struct stat status;
    Buf bytes;
};

int32_t OpenForUpdate(const char* path, UpdateTarget& t) {
    if (realpath(path, t.realPath) == nullptr) return KV_PROFILE_ERR_OPEN;
    Fd f;
    f.fd = open(t.realPath, O_RDWR | O_CLOEXEC);
    if (f.fd < 0 || fstat(f.fd, &t.status) != 0 || !S_ISREG(t.status.st_mode))
        return KV_PROFILE_ERR_OPEN;
    return ReadAll(f.fd, t.bytes);
}

// The temporary file that replaces the target. Its contents are written
// to an unnamed file (O_TMPFILE) in the target's folder, so a writer killed
// while writing leaves nothing behind; only for the instant between giving
// it a name and the rename does it have one. That name is fixed per process
// ("NAME.tmp-PID"), and every writer first removes the names of writers
// that no longer run, so a kill at that instant leaves a file only until
// the next update. Where the file system has no unnamed files, the named
// file is written directly, under the same rule.
constexpr std::string_view kTempMarker = ".tmp-";
constexpr int kDecimalBase = 10;

// The folder part of path ("." for a bare name) and the name part.
void SplitPath(const char* path, Buf& folder, std::string_view& name) {
    std::string_view whole(path);
    size_t slash = whole.rfind('/');
    if (slash == std::string_view::npos) {
        folder.append(".");
        name = whole;
        return;
    }
    folder.append(slash == 0 ? std::string_view("/") : whole.substr(0, slash));
    name = whole.substr(slash + 1);
}

// The process id in a temporary name of target, or 0 when entry is not one.
pid_t TempOwner(std::string_view entry, std::string_view target) {
    if (entry.size() <= target.size() + kTempMarker.size()) return 0;
    if (entry.substr(0, target.size()) != target) return 0;
    if (entry.substr(target.size(), kTempMarker.size()) != kTempMarker) return 0;
    pid_t pid = 0;
    for (char c : entry.substr(target.size() + kTempMarker.size())) {
        if (c < '0' || c > '9') return 0;
        if (pid > (INT_MAX - (c - '0')) / kDecimalBase) return 0;
        pid = pid * kDecimalBase + (c - '0');
    }
    return pid;
}

// Removes the temporary names that writers which have ended left beside
// the target. Best effort: a folder that cannot be read is left as it is.
void RemoveStaleTemps(const Buf& folder, std::string_view target) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    pid_t self = getpid();
    while (struct dirent* entry = readdir(dir)) {
        pid_t owner = TempOwner(entry->d_name, target);
        if (owner <= 0 || owner == self) continue;
        if (kill(owner, 0) == 0 || errno != ESRCH) continue;  // still running, or not ours to judge
        unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

// Writes contents to a new file beside the target and renames it over it.
int32_t ReplaceFile(const UpdateTarget& t, std::string_view contents) {
    Buf folder;
    std::string_view name;
    SplitPath(t.realPath, folder, name);
    Buf temp;
    char pid[sizeof "-2147483648"];
    snprintf(pid, sizeof pid, "%d", static_cast<int>(getpid()));
    temp.append(t.realPath);
    temp.append(kTempMarker);
    temp.append(pid);
    if (folder.failed() || temp.failed()) return KV_PROFILE_ERR_NO_MEMORY;
    RemoveStaleTemps(folder, name);

    Fd f;
    bool unnamed = true;
    f.fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kCreateMode);
    if (f.fd < 0) {
        unnamed = false;
        unlink(temp.c_str());  // a name this process left in an earlier failed update
        f.fd = open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, kCreateMode);
    }
    if (f.fd < 0) return KV_PROFILE_ERR_WRITE;
    // The owner can only be kept by a privileged process; a failure there
    // leaves the new file to the caller, as a fresh write would.
    if (fchown(f.fd, t.status.st_uid, t.status.st_gid) != 0) {}
    int32_t rc = fchmod(f.fd, t.status.st_mode & kPermissionBits) == 0 ? 0 : KV_PROFILE_ERR_WRITE;
    if (rc == 0) rc = WriteAll(f.fd, contents);
    if (rc == 0 && fsync(f.fd) != 0) rc = KV_PROFILE_ERR_WRITE;
    if (rc == 0 && unnamed) {
        // Linking through /proc needs no privilege, unlike AT_EMPTY_PATH.
        char self[sizeof "/proc/self/fd/" + sizeof "-2147483648"];
        snprintf(self, sizeof self, "/proc/self/fd/%d", f.fd);
        unlink(temp.c_str());
        if (linkat(AT_FDCWD, self, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0)
            rc = KV_PROFILE_ERR_WRITE;
    }
    int fd = f.fd;
    f.fd = -1;
    if (close(fd) != 0 && rc == 0) rc = KV_PROFILE_ERR_WRITE;
    if (rc == 0 && rename(temp.c_str(), t.realPath) != 0) rc = KV_PROFILE_ERR_WRITE;
    if (rc != 0) unlink(temp.c_str());
    return rc;
}

// Where an entry's value sits, as byte offsets into the file.
struct Location {
    bool sectionFound = false;
    bool keyFound = false;
    size_t afterHeader = 0;    // first byte after the header line
    bool headerHasEnd = true;  // the header line ends with a line feed
    size_t valueStart = 0;     // first byte after "=" and blanks (not tabs)
    size_t lineEnd = 0;        // the entry line's line feed, or the end of the file
    size_t afterLine = 0;      // first byte of the next line
};

Location Locate(std::string_view file, const char* section, const char* key) {
    Location at;
    Lines lines(file);
    if (!FindSection(lines, section)) return at;
    at.sectionFound = true;
    at.afterHeader = lines.offset();
    at.headerHasEnd = at.afterHeader > 0 && file[at.afterHeader - 1] == '\n';
    std::string_view line;
    size_t lineStart = lines.offset();
    while (lines.next(line) && !IsHeader(line)) {
        size_t eq = EntryEquals(line, key);
        if (eq != std::string_view::npos) {
            size_t value = line.find_first_not_of(' ', eq + 1);
            size_t end = line.find('\n', eq + 1);
            if (end == std::string_view::npos) end = line.size();
            if (value == std::string_view::npos || value > end) value = end;
            at.keyFound = true;
            at.valueStart = lineStart + value;
            at.lineEnd = lineStart + end;
            at.afterLine = lines.offset();
            return at;
        }
        lineStart = lines.offset();
    }
    return at;
}

// Checks the arguments common to the update operations.
int32_t CheckUpdateArgs(const char* path, const char* section, const char* key) {
    if (path == nullptr || *path == '\0') return KV_PROFILE_ERR_NO_PATH;
    if (section == nullptr) return KV_PROFILE_ERR_NO_SECTION_ARG;
    if (key == nullptr) return KV_PROFILE_ERR_NO_KEY;
    return 0;
}

// The file with the entry's value replaced.
void BuildUpdate(std::string_view file, const Location& at, std::string_view value, Buf& out) {
    size_t oldLength = at.lineEnd - at.valueStart;
    out.append(file.substr(0, at.valueStart));
    out.append(value);
    if (value.size() <= oldLength)
        out.appendRepeated(' ', oldLength - value.size());
    else
        out.append(kLongValuePad);
    out.push('\n');
    out.append(file.substr(at.afterLine));
}

// The file with "key = value" inserted below the section header.
void BuildInsert(std::string_view file, const Location& at, std::string_view key,
                 std::string_view value, Buf& out) {
    out.append(file.substr(0, at.afterHeader));
    if (!at.headerHasEnd) out.push('\n');  // else the new entry would join the header line
    out.append(key);
    out.append(kNewEntryJoin);
    out.append(value);
    out.push('\n');
    out.append(file.substr(at.afterHeader));
}

int32_t Update(const char* path, const char* section, const char* key, const char* value,
               bool mayAdd) {
    int32_t rc = CheckUpdateArgs(path, section, key);
    if (rc != 0) return rc;
    std::string_view newValue = value != nullptr ? value : "";
    UpdateTarget target;
    rc = OpenForUpdate(path, target);
    if (rc != 0) return rc;
    std::string_view file = target.bytes.view();
    Location at = Locate(file, section, key);
    if (!at.sectionFound) return mayAdd ? KV_PROFILE_ERR_NO_SECTION : KV_PROFILE_ERR_NO_KEY;
    if (!at.keyFound && !mayAdd) return KV_PROFILE_ERR_NO_KEY;
    Buf contents;
    if (at.keyFound)
        BuildUpdate(file, at, newValue, contents);
    else
        BuildInsert(file, at, key, newValue, contents);
    if (contents.failed()) return KV_PROFILE_ERR_NO_MEMORY;
    return ReplaceFile(target, contents.view());
}

}  // namespace

extern "C" int32_t KV_UpdateProfileStr(const char* path, const char* section, const char* key,
                                       const char* value) {
    return Update(path, section, key, value, false);
}

extern "C" int32_t KV_AddOrUpdateProfileStr(const char* path, const char* section, const char* key,
                                            const char* value) {
    return Update(path, section, key, value, true);
}

extern "C" int32_t KV_AddSection(const char* path, const char* section) {
    if (path == nullptr || *path == '\0') return KV_PROFILE_ERR_NO_PATH;
    if (section == nullptr || *section == '\0') return KV_PROFILE_ERR_NO_SECTION_ARG;
    std::string_view name = section;
    // Brackets or a line end in the name would make a header that never
    // reads back as this section.
    if (name.size() > KV_PROFILE_ADD_SECTION_MAX || name.find_first_of("[]\n\r") != name.npos)
        return KV_PROFILE_ERR_LIST_SYNTAX;
    Fd f;
    f.fd = open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, kCreateMode);
    if (f.fd < 0) return KV_PROFILE_ERR_OPEN;
    Buf file;
    int32_t rc = ReadAll(f.fd, file);
    if (rc != 0) return rc;
    Lines lines(file.view());
    if (FindSection(lines, name)) return KV_PROFILE_ERR_DUP_SECTION;
    Buf header;
    header.append("\n[");
    header.append(name);
    header.append("]\n");
    if (header.failed()) return KV_PROFILE_ERR_NO_MEMORY;
    rc = WriteAll(f.fd, header.view());
    if (rc != 0 && ftruncate(f.fd, off_t(file.size())) != 0) {
        // The short header stays; the write error is what the caller hears.
    }
    return rc;
}
