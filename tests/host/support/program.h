// program.h - running the tree's built programs (vcal-view, the drop site)
// from a test as a user runs them, for the host tests and the end-to-end
// drag test alike: standard output and error go to files of their own, the
// test waits (bounded) for a text to appear there, and a program still
// running when the test is done is stopped.
//
// Header only: the host tests link no X and no support archive, the
// viewer tests link both, and each includes this as it is.
#ifndef VCAL_TESTS_HOST_SUPPORT_PROGRAM_H
#define VCAL_TESTS_HOST_SUPPORT_PROGRAM_H

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testprog {

// Bounded waits: a healthy run needs a fraction of these.
constexpr int kWaitRounds = 1000;
constexpr useconds_t kWaitStep = 10000;  // microseconds: 10 s in all

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file name of this test process under $TMPDIR (or /tmp).
inline std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/vcal-test-" + std::to_string(getpid()) +
           "-" + name;
}

// Waits until the file holds text; false after about ten seconds, which
// only a hung program takes.
inline bool WaitForText(const std::string& path, const std::string& text) {
    for (int i = 0; i < kWaitRounds; ++i) {
        if (ReadFile(path).find(text) != std::string::npos) return true;
        usleep(kWaitStep);
    }
    return false;
}

// The hexadecimal number behind prefix in the file, once its line is
// complete (as "window 0x<id>" lines are printed); 0 after about ten
// seconds without one.
inline unsigned long WaitForHexAfter(const std::string& path, const std::string& prefix) {
    for (int i = 0; i < kWaitRounds; ++i) {
        const std::string text = ReadFile(path);
        const size_t at = text.find(prefix);
        if (at != std::string::npos && text.find('\n', at) != std::string::npos)
            return std::strtoul(text.c_str() + at + prefix.size(), nullptr, 16);
        usleep(kWaitStep);
    }
    return 0;
}

struct Launch {
    std::vector<std::string> argv;    // argv[0] is the program's path
    std::string input = "/dev/null";  // standard input
    bool noDisplay = false;           // run without DISPLAY
    const char* lsanExtra = nullptr;  // appended to LSAN_OPTIONS
};

// A started program; stopped (if still running) and its files removed when
// it goes out of scope.
class Program {
public:
    Program(const std::string& name, const Launch& launch)
        : out(TempPath(name + ".out")), err(TempPath(name + ".err")) {
        pid = fork();
        if (pid == 0) Exec(launch);
    }
    ~Program() {
        if (Running()) kill(pid, SIGTERM);
        Reap(true);
        unlink(out.c_str());
        unlink(err.c_str());
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Running() { return pid > 0 && !Reap(false); }
    // True once the program has ended (status filled when it exited).
    bool Reap(bool block) {
        if (pid <= 0) return true;
        int wstatus = 0;
        const pid_t got = waitpid(pid, &wstatus, block ? 0 : WNOHANG);
        if (got != pid) return got < 0;
        status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        pid = -1;
        return true;
    }
    std::string Output() const { return ReadFile(out) + ReadFile(err); }

    pid_t pid = -1;
    const std::string out;  // standard output
    const std::string err;  // standard error
    int status = -1;        // exit status once reaped, -1 before or when killed

private:
    void Exec(const Launch& launch) {
        const int in = open(launch.input.c_str(), O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0 || launch.argv.empty()) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(o, STDOUT_FILENO);
        dup2(e, STDERR_FILENO);
        if (launch.noDisplay) unsetenv("DISPLAY");
        if (launch.lsanExtra) {
            const char* lsan = std::getenv("LSAN_OPTIONS");
            const std::string options = lsan && *lsan ? std::string(lsan) + ":" : std::string();
            setenv("LSAN_OPTIONS", (options + launch.lsanExtra).c_str(), 1);
        }
        std::vector<char*> argv;
        for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
};

}  // namespace testprog

#endif  // VCAL_TESTS_HOST_SUPPORT_PROGRAM_H
