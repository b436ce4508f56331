/*
 * tool_run.cpp - a child process with its three standard streams on pipes.
 *
 * Standard output and standard error are read together with poll while the
 * input is written, so a child that writes much before it has read all its
 * input cannot dead-lock against the test.
 */
#include "tools/support/tool_run.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the vcal binary with a rebuilt environment, feeds it the input, gathers both output
// streams until they close, then reaps it and returns status, signal and text. The argument and
// environment arrays are completed before the fork, so the child only rewires its descriptors and
// executes. One poll loop in the parent serves the three pipes, with -1 marking an end that is
// done. The remaining helpers read files and split text for the tests' checks.
extern char** environ;

namespace tooltest {
namespace {

constexpr size_t kChunk = 1 << 16;

// Appends to the options already set, since the sanitizers let the last setting of a flag win:
// detect_leaks=0 in ASAN_OPTIONS becomes ASAN_OPTIONS=detect_leaks=0:exitcode=86.
std::string WithExitCode(const char* name) {
    const char* old = std::getenv(name);
    std::string value = old != nullptr && *old != '\0' ? std::string(old) + ":" : std::string();
    return std::string(name) + "=" + value + "exitcode=" + std::to_string(kSanitizerStatus);
}

}  // namespace

Run RunTool(const std::vector<std::string>& args, const std::string& input, const std::string& tz) {
    Run run;
    std::string tool = std::string(VCAL_BINARY_DIR) + "/tools/vcal";
    std::vector<std::string> env;
    for (char** at = environ; *at != nullptr; ++at) {
        // Dropped here because they are added again below; a name listed twice could give the
        // child the old value.
        if (std::strncmp(*at, "TZ=", 3) == 0 || std::strncmp(*at, "ASAN_OPTIONS=", 13) == 0 ||
            std::strncmp(*at, "UBSAN_OPTIONS=", 14) == 0) {
            continue;
        }
        env.emplace_back(*at);
    }
    env.push_back("TZ=" + tz);
    env.push_back(WithExitCode("ASAN_OPTIONS"));
    env.push_back(WithExitCode("UBSAN_OPTIONS"));
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // These pointers aim into the strings of env, so env must not change from here until execve.
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int in[2], out[2], err[2];
    // The dup2 copies lose the close-on-exec flag while the originals keep it. Without it the tool
    // would hold the write end of its own input and never see its end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        return run;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execve(tool.c_str(), argv.data(), envp.data());
        // Status 127 marks a failed execve; _exit keeps the child from flushing stdio buffers
        // copied from the test.
        _exit(127);
    }
    // While the parent held a write end of out or err, read would never report the end of that
    // stream.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A write to a child that has already exited then fails with EPIPE instead of ending the test
    // process. The setting stays in force afterwards.
    signal(SIGPIPE, SIG_IGN);

    size_t written = 0;
    // With nothing to write, closing at once gives the child its end of input.
    if (input.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    char buffer[kChunk];
    int open = 2;
    while (open > 0 || in[1] >= 0) {
        // poll skips entries whose descriptor is -1 and leaves their revents 0.
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            // A hang-up may leave data in the pipe, so reading goes on until read returns 0.
            if (fds[k].fd < 0 || (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            ssize_t got = read(fds[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                (k == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[k].fd);
                (k == 0 ? out[0] : err[0]) = -1;
                --open;
            }
        }
        if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            ssize_t put = write(in[1], input.data() + written, input.size() - written);
            if (put > 0) written += static_cast<size_t>(put);
            // A failed write ends only the feeding; the output is still collected.
            if (put < 0 || written == input.size()) {
                close(in[1]);
                in[1] = -1;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

std::string DataFile(const std::string& name) {
    return std::string(VCAL_TEST_DATA_DIR) + "/tools/" + name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A final newline adds no empty line, but blank lines inside stay: "a\r\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace tooltest
