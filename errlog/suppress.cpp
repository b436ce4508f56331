// Known network noise that a host program may filter out of its logs:
// the transport daemon's broken pipes, time-outs and resets, and the chain
// of reports one lost connection produces on its way up. The rules hold
// only while the filter switch is set (FilterWriteErrLog).
#include "errlog/errlog.h"
#include "errlog/errlog_internal.h"

#include <cerrno>
#include <string_view>

namespace {

constexpr int32_t kSocketWriteCode = 70659;
constexpr int32_t kSocketReadCode = 70658;

// The reports of one closed connection, from the socket read upwards.
constexpr std::string_view kConnectionChain[] = {
    "ReadTrHeader: EOF returned by SocketRead",
    "GetTrRequest: ReadTrHeader",
    "TarvTrEngine: GetTrRequest",
    "TrSysDaemon: TrEngine",
    "tarvengd: TrSysDaemon",
};

}  // namespace

bool ErrLogIsSuppressed(uint32_t, int32_t code, const char* message) {
    int number = errno;
    if (code == kSocketWriteCode) return number == EPIPE;
    if (code != kSocketReadCode) return false;
    if (number == ETIMEDOUT || number == ECONNRESET) return true;
    if (message == nullptr) return false;
    for (std::string_view chain : kConnectionChain)
        if (chain == message) return true;
    return false;
}
