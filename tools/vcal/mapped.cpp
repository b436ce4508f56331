/*
 * mapped.cpp - a large regular file mapped for reading, for the parse that
 * reads it whole.
 *
 * Copied into the process, a 37 MB file costs some 9,000 page faults on
 * memory the system must clear first, a good part of reading it. Mapped,
 * its pages are the system's own cached ones, put in place in one call.
 * A mapped file has one hazard a copy has not: if another program cuts
 * the file short while it is read, touching a page past its new end raises
 * SIGBUS. While a file is mapped here, that signal on one of its pages
 * puts a page of zeros in its place and notes that the file was cut, so
 * the read ends with a defined result the caller throws away (reading the
 * file again the other way); a SIGBUS anywhere else ends the process as
 * it would have.
 */
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "tools/vcal/cli.h"

namespace vcalcli {
namespace {

std::atomic<const char*> gStart{nullptr};
std::atomic<size_t> gSize{0};
std::atomic<bool> gCut{false};
struct sigaction gPrevious {};
size_t gPage = 0;

void OnBusError(int /*signal*/, siginfo_t* info, void* /*context*/) {
    const char* start = gStart.load();
    const char* at = static_cast<const char*>(info->si_addr);
    if (start != nullptr && at >= start && at < start + gSize.load()) {
        const size_t offset = static_cast<size_t>(at - start) / gPage * gPage;
        void* page = const_cast<char*>(start) + offset;
        if (mmap(page, gPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
            MAP_FAILED) {
            gCut.store(true);
            return;  // the read is done again, on zeros
        }
    }
    // Not a page of the mapping: the access faults again under the
    // disposition there was before.
    sigaction(SIGBUS, &gPrevious, nullptr);
}

}  // namespace

MappedFile::MappedFile(int fd, size_t size) {
    if (size == 0 || gStart.load() != nullptr) return;
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED) return;
    gPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    struct sigaction onBus {};
    onBus.sa_sigaction = OnBusError;
    onBus.sa_flags = SA_SIGINFO;
    sigemptyset(&onBus.sa_mask);
    if (sigaction(SIGBUS, &onBus, &gPrevious) != 0) {
        munmap(mapped, size);
        return;
    }
    data_ = static_cast<const char*>(mapped);
    size_ = size;
    gCut.store(false);
    gSize.store(size);
    gStart.store(data_);
}

MappedFile::~MappedFile() {
    if (data_ == nullptr) return;
    gStart.store(nullptr);
    sigaction(SIGBUS, &gPrevious, nullptr);
    munmap(const_cast<char*>(data_), size_);
}

bool MappedFile::Cut() const { return gCut.load(); }

}  // namespace vcalcli
