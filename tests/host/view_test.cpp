// view_test.cpp - the built vcal-view program, run as a user runs it: its
// options, exit statuses and messages, and a screenshot of a shown
// document under the X display the test command provides.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/support/program.h"

// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kViewer = VCAL_BINARY_DIR "/host/vcal-view";
const std::string kPlugin = VCAL_PLUGIN_PATH;
const std::string kSample = VCAL_TEST_DATA_DIR "/sample.vcs";

using testprog::ReadFile;
using testprog::TempPath;
using testprog::WaitForText;

struct RunResult {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
};

// vcal-view with args; stdin from the file given (or /dev/null), with
// DISPLAY removed when noDisplay. noTlsScan: see ShowsEveryCorpusDocument.
testprog::Launch ViewerLaunch(const std::vector<std::string>& args, bool noDisplay,
                              const std::string& input, bool noTlsScan = false) {
    testprog::Launch launch;
    launch.argv.push_back(kViewer);
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.input = input;
    launch.noDisplay = noDisplay;
    launch.lsanExtra = noTlsScan ? "use_tls=0" : nullptr;
    return launch;
}

RunResult WaitViewer(testprog::Program& child) {
    child.Reap(true);
    return {child.status, ReadFile(child.out), ReadFile(child.err)};
}

RunResult RunViewer(const std::vector<std::string>& args, bool noDisplay = false,
                    const std::string& input = "/dev/null", bool noTlsScan = false) {
    testprog::Program child("vcal-view", ViewerLaunch(args, noDisplay, input, noTlsScan));
    return WaitViewer(child);
}

// The few Xlib calls the window test makes, looked up at run time: the test
// programs of this folder do not link the X libraries.
struct Xlib {
    void* handle = nullptr;
    Display* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(Display*) = nullptr;
    Atom (*internAtom)(Display*, const char*, Bool) = nullptr;
    Status (*sendEvent)(Display*, Window, Bool, long, XEvent*) = nullptr;
    int (*resizeWindow)(Display*, Window, unsigned, unsigned) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;

    bool Load() {
        handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
        openDisplay = reinterpret_cast<decltype(openDisplay)>(dlsym(handle, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype(closeDisplay)>(dlsym(handle, "XCloseDisplay"));
        internAtom = reinterpret_cast<decltype(internAtom)>(dlsym(handle, "XInternAtom"));
        sendEvent = reinterpret_cast<decltype(sendEvent)>(dlsym(handle, "XSendEvent"));
        resizeWindow = reinterpret_cast<decltype(resizeWindow)>(dlsym(handle, "XResizeWindow"));
        sync = reinterpret_cast<decltype(sync)>(dlsym(handle, "XSync"));
        return openDisplay && closeDisplay && internAtom && sendEvent && resizeWindow && sync;
    }
};

uint32_t BigEndian32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// A well-formed PNG of the given size: signature, IHDR first, IEND last.
void ExpectPng(const std::string& path, uint32_t width, uint32_t height) {
    const std::string png = ReadFile(path);
    ASSERT_GT(png.size(), 8u + 25u + 12u) << path;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(BigEndian32(png, 16), width);
    EXPECT_EQ(BigEndian32(png, 20), height);
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

class ViewerProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(access(kViewer.c_str(), X_OK), 0) << kViewer << " is not built";
    }
};

TEST_F(ViewerProgram, CommandLineAndExitStatuses) {
    struct Case {
        const char* id;
        std::vector<std::string> args;
        int status;
        const char* out;  // text standard output must hold, or null
        const char* err;  // text standard error must hold, or null
    };
    const std::string missing = VCAL_TEST_DATA_DIR "/no-such-calendar.vcs";
    // A shared object that is no plug-in: the C library this test runs with.
    Dl_info libc{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&fopen), &libc), 0);
    ASSERT_NE(libc.dli_fname, nullptr);
    const std::string notPlugin = libc.dli_fname;
    const Case cases[] = {
        {"help", {"--help"}, 0, "usage: vcal-view", nullptr},
        {"version", {"--version"}, 0, "vcal-view 1.", nullptr},
        {"no-file", {}, 2, nullptr, "no FILE given"},
        {"unknown-option", {"--colour", kSample}, 2, nullptr, "unknown option --colour"},
        {"two-files", {kSample, kSample}, 2, nullptr, "only one FILE"},
        {"plugin-without-file", {"--plugin"}, 2, nullptr, "--plugin needs"},
        {"geometry-no-x", {"--geometry", "640", kSample}, 2, nullptr, "--geometry needs"},
        {"geometry-zero", {"--geometry", "0x480", kSample}, 2, nullptr, "--geometry needs"},
        {"geometry-huge", {"--geometry", "99999999999x480", kSample}, 2, nullptr, "--geometry"},
        {"missing-file", {"--plugin", kPlugin, missing}, 3, nullptr, "cannot open"},
        {"directory", {"--plugin", kPlugin, VCAL_TEST_DATA_DIR}, 3, nullptr, "directory"},
        {"file-before-plugin", {"--plugin", "/no/such/plugin.so", missing}, 3, nullptr, nullptr},
        {"missing-plugin",
         {"--plugin", "/no/such/plugin.so", kSample},
         4,
         nullptr,
         "cannot load the plug-in /no/such/plugin.so"},
        {"not-elf", {"--plugin", kSample, kSample}, 4, nullptr, "cannot load the plug-in"},
        {"no-entry-points", {"--plugin", notPlugin, kSample}, 4, nullptr, "lacks NP_"},
        {"bare-name-is-here",
         {"--plugin", "libc.so.6", kSample},
         4,
         nullptr,
         "cannot load the plug-in libc.so.6: ./libc.so.6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        RunResult run = RunViewer(c.args, true);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.out) {
            EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        }
        if (c.err) {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        }
    }
}

// Without a display the plug-in is still loaded and asked what it shows;
// the missing display is the failure.
TEST_F(ViewerProgram, VerboseReportsWhatThePluginPublishes) {
    // The user's locale is taken, with a UTF-8 character type: the viewer
    // draws its texts as UTF-8.
    const char* before = getenv("LC_ALL");
    const std::string saved = before ? before : "";
    setenv("LC_ALL", "C", 1);
    RunResult run = RunViewer({"--verbose", "--plugin", kPlugin, kSample}, true);
    if (before)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
    EXPECT_NE(run.err.find("locale: C, character type C.UTF-8"), std::string::npos) << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("MIME description: text/x-vCalendar:vcs:VCal Viewer"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("name: vCal plugin"), std::string::npos);
    EXPECT_NE(run.err.find("description: This plugins displays vCal"), std::string::npos);
    EXPECT_NE(run.err.find("cannot open the X display"), std::string::npos);
}

TEST_F(ViewerProgram, ScreenshotOfAShownDocument) {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display";
    const std::string shot = TempPath("shot.png");
    RunResult run =
        RunViewer({"--plugin", kPlugin, "--geometry", "320x240", "--screenshot", shot, kSample});
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectPng(shot, 320, 240);
    unlink(shot.c_str());

    // The same from standard input, at the default size.
    run = RunViewer({"--plugin", kPlugin, "--verbose", "--screenshot", shot, "-"}, false, kSample);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string streamed = "NPP_DestroyStream after " +
                                 std::to_string(ReadFile(kSample).size()) +
                                 " bytes in 1 writes (reason 0)";
    EXPECT_NE(run.err.find(streamed), std::string::npos) << run.err;
    ExpectPng(shot, 640, 480);
    unlink(shot.c_str());
    EXPECT_NE(run.err.find("NPP_New (lenient=true): 0"), std::string::npos)
        << "vcal-view reads leniently by default\n"
        << run.err;

    // --strict leaves the page attribute out: the plug-in's exact reading.
    run = RunViewer({"--plugin", kPlugin, "--verbose", "--strict", "--screenshot", shot, kSample});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("NPP_New (strict): 0"), std::string::npos) << run.err;
    unlink(shot.c_str());

    run = RunViewer({"--plugin", kPlugin, "--screenshot", "/no/such/dir/shot.png", kSample});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot write /no/such/dir/shot.png"), std::string::npos) << run.err;
}

}  // namespace

namespace {

bool HaveDisplay() {
    const char* display = getenv("DISPLAY");
    return display && *display;
}

// A document larger than one chunk reaches the plug-in whole, in writes
// of at most 64 KiB.
TEST_F(ViewerProgram, StreamsALargeDocumentInChunks) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    const std::string sample = ReadFile(kSample);
    const std::string big = TempPath("big.vcs");
    {
        std::ofstream out(big, std::ios::binary);
        while (out.tellp() < 200000) out << sample;
    }
    const size_t size = ReadFile(big).size();
    const size_t writes = (size + 65535) / 65536;
    const std::string shot = TempPath("big.png");
    RunResult run = RunViewer({"--plugin", kPlugin, "--verbose", "--screenshot", shot, big});
    unlink(big.c_str());
    unlink(shot.c_str());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string streamed = "NPP_DestroyStream after " + std::to_string(size) + " bytes in " +
                                 std::to_string(writes) + " writes (reason 0)";
    EXPECT_NE(run.err.find(streamed), std::string::npos) << run.err;
}

// Every real-world document, good or broken, is shown without a crash and
// the program ends normally. In sanitizer builds LeakSanitizer's scan of
// thread-local storage faults at exit in some of these runs (in its own
// tracer; valgrind finds nothing in the program), so the children run
// without that one scan.
TEST_F(ViewerProgram, ShowsEveryCorpusDocument) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    DIR* dir = opendir(VCAL_CORPUS_DIR);
    if (!dir) GTEST_SKIP() << "no corpus at " VCAL_CORPUS_DIR;
    std::vector<std::string> files;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vcs") == 0)
            files.push_back(std::string(VCAL_CORPUS_DIR) + "/" + name);
    }
    closedir(dir);
    if (files.empty()) GTEST_SKIP() << "the corpus holds no .vcs file";
    const std::string shot = TempPath("corpus.png");
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        RunResult run =
            RunViewer({"--plugin", kPlugin, "--geometry", "400x300", "--screenshot", shot, file},
                      false, "/dev/null", true);
        EXPECT_EQ(run.status, 0) << run.err;
        ExpectPng(shot, 400, 300);
        unlink(shot.c_str());
    }
}

// As a window manager does: the window is made larger, then the user
// closes it. The plug-in hears of the new size, and closing ends the
// instance and the program normally.
TEST_F(ViewerProgram, FollowsResizeAndCloses) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    Xlib x;
    if (!x.Load()) GTEST_SKIP() << "libX11 cannot be loaded";
    Display* display = x.openDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    testprog::Program child(
        "vcal-view", ViewerLaunch({"--plugin", kPlugin, "--verbose", kSample}, false, "/dev/null"));
    ASSERT_TRUE(WaitForText(child.err, "NPP_DestroyStream")) << ReadFile(child.err);
    const Window window = testprog::WaitForHexAfter(child.err, "window 0x");
    ASSERT_NE(window, 0u) << ReadFile(child.err);

    x.resizeWindow(display, window, 800, 600);
    x.sync(display, False);
    EXPECT_TRUE(WaitForText(child.err, "NPP_SetWindow 800x")) << "the area below the menu bar";

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x.internAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(x.internAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    x.sendEvent(display, window, False, NoEventMask, &event);
    x.sync(display, False);
    const bool closed = WaitForText(child.err, "NPP_Destroy: 0");
    if (!closed) kill(child.pid, SIGKILL);
    RunResult run = WaitViewer(child);
    x.closeDisplay(display);
    EXPECT_TRUE(closed) << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
