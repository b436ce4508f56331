// linecount.cpp - vcal-linecount: the floor for `vcal check`. It does the
// least any checker must do with a file: read it whole and find every line
// end (memchr over the bytes), then print the line count. Timed as a whole
// process beside `vcal check`, it shows what share of the check's time is
// the parser's own.
//
//   vcal-linecount FILE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vcal-linecount FILE\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        std::fprintf(stderr, "vcal-linecount: %s: %s\n", argv[1], std::strerror(errno));
        return 2;
    }
    // Read the whole file into memory first, as the checker does.
    const size_t size = static_cast<size_t>(info.st_size);
    char* bytes = static_cast<char*>(std::malloc(size ? size : 1));
    if (!bytes) {
        std::fprintf(stderr, "vcal-linecount: out of memory\n");
        return 2;
    }
    size_t have = 0;
    while (have < size) {
        const ssize_t got = read(fd, bytes + have, size - have);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        have += static_cast<size_t>(got);
    }
    close(fd);
    unsigned long long lines = 0;
    for (const char* at = bytes; at < bytes + have;) {
        const void* end = std::memchr(at, '\n', static_cast<size_t>(bytes + have - at));
        if (!end) break;
        ++lines;
        at = static_cast<const char*>(end) + 1;
    }
    std::printf("%llu\n", lines);
    std::free(bytes);
    return 0;
}
