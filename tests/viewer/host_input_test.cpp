// vcal-view in a user's hands: the window title names the file, Escape and
// Ctrl+Q close the window, File -> Open (Ctrl+O and the file dialog) and a
// file dropped onto the window (the XDND protocol file managers use) show
// another document. Keys go through XTest to the window under the pointer,
// as a user's would; the drop comes from a drag source the test plays.
#include <gtest/gtest.h>  // before the X headers, whose macros (None, Bool) it would trip over

#include "host/support/program.h"
#include "viewer/support/xtest_env.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Runs the viewer as a program of its own and judges it from outside, by its window title, its log
// and its exit status. Start launches it and returns its window once the first document's stream
// has ended. The tests then send keys with PointAt and Key, or XDND messages from a window of
// their own, over the separate display connection the fixture holds. The viewer answers in its own
// time, so results are polled for, up to kWaitRounds times with a pause of kWaitStep.
const std::string kViewer = VCAL_BINARY_DIR "/host/vcal-view";
const std::string kPlugin = VCAL_PLUGIN_PATH;
const std::string kSample = VCAL_TEST_DATA_DIR "/sample.vcs";
const std::string kOther =
    "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nDTSTART:19970402T080000Z\r\n"
    "DTEND:19970402T090000Z\r\nSUMMARY:From another file\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

using testprog::kWaitRounds;
using testprog::kWaitStep;
using testprog::ReadFile;
using testprog::WaitForText;

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class HostInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = xtest::UnavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
        app_ = xtest::OpenApp(1, 1);  // takes the display's lock
        // Borrowed from app_, which keeps the connection; the tests need this connection and not
        // the tiny window that comes with it.
        display_ = app_.display;
    }

    // Starts vcal-view on file; the window id, 0 when it did not show.
    Window Start(testprog::Program** program, const std::string& file) {
        testprog::Launch launch;
        launch.argv = {kViewer, "--verbose", "--plugin", kPlugin, "--geometry", "640x480", file};
        *program = new testprog::Program("vcal-view", launch);
        Window window = testprog::WaitForHexAfter((*program)->err, "vcal-view: window 0x");
        // The window id is logged before the document is done, so the end of the stream is awaited
        // as well. *program is already set when 0 is returned, so the caller can still print the
        // output.
        if (!window || !WaitForText((*program)->err, "NPP_DestroyStream")) return 0;
        return window;
    }
    // A window without a name gives an empty string. Xlib allocates the name, so it is copied and
    // then freed here.
    std::string Title(Window window) {
        char* name = nullptr;
        XFetchName(display_, window, &name);
        std::string out = name ? name : "";
        if (name) XFree(name);
        return out;
    }
    bool WaitForTitle(Window window, const std::string& title) {
        for (int i = 0; i < kWaitRounds; ++i) {
            if (Title(window) == title) return true;
            usleep(kWaitStep);
        }
        return false;
    }
    // The pointer over the window's middle: keys go where it is.
    void PointAt(Window window) {
        Window child;
        int x = 0, y = 0;
        // XTest moves the pointer in root coordinates, so the point is translated first. 320, 240
        // is the middle of the 640x480 that Start asks for; in a window of another size it is just
        // a point inside or outside it.
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 320, 240, &x, &y,
                              &child);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        XSync(display_, False);
    }
    // Presses and releases one key, with Control if asked for and with Shift if the keyboard
    // layout needs it. On a US layout the underscore is the second level of the minus key, so
    // Shift is held for it, while "o" is on the first level and goes without.
    void Key(KeySym key, bool control = false) {
        KeyCode ctrl = XKeysymToKeycode(display_, XK_Control_L);
        KeyCode code = XKeysymToKeycode(display_, key);
        KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
        // Characters on the shifted level of their key need Shift.
        bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != key &&
                       XkbKeycodeToKeysym(display_, code, 0, 1) == key;
        // Modifiers go down before the key and come up after it, in reverse order. One left down
        // would change every key that follows, in this test and for other programs on the display.
        if (control) XTestFakeKeyEvent(display_, ctrl, True, CurrentTime);
        if (shifted) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (shifted) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
        if (control) XTestFakeKeyEvent(display_, ctrl, False, CurrentTime);
        XSync(display_, False);
    }
    void Type(const std::string& text) {
        for (char c : text) {
            char name[2] = {c, 0};
            KeySym key = NoSymbol;
            // XStringToKeysym knows letters and digits by the character itself, but punctuation
            // only by names such as "minus", so the marks a file name may hold are listed.
            switch (c) {
            case '-': key = XK_minus; break;
            case '.': key = XK_period; break;
            case '_': key = XK_underscore; break;
            case '/': key = XK_slash; break;
            default: key = XStringToKeysym(name);
            }
            Key(key);
        }
    }
    bool WaitViewable(Window window) {
        for (int i = 0; i < kWaitRounds; ++i) {
            XWindowAttributes a;
            // IsViewable means that the window and all its ancestors are mapped; being mapped
            // alone would not be enough to get keys.
            if (XGetWindowAttributes(display_, window, &a) && a.map_state == IsViewable)
                return true;
            usleep(kWaitStep);
        }
        return false;
    }
    static constexpr int kPresses = 3;
    // Returns as soon as the program has stopped. A caller that wants to try again passes fewer
    // rounds.
    bool Ended(testprog::Program* program, int rounds = kWaitRounds) {
        for (int i = 0; i < rounds; ++i) {
            if (!program->Running()) return true;
            usleep(kWaitStep);
        }
        return false;
    }

    xtest::App app_;
    Display* display_ = nullptr;
};

TEST_F(HostInputTest, TitleNamesTheFileAndKeysCloseTheWindow) {
    struct Case {
        const char* id;
        KeySym key;
        bool control;
    };
    // Each key gets a viewer of its own, because the key before it has ended the last one.
    for (const Case& c : {Case{"Escape", XK_Escape, false}, Case{"Ctrl+Q", XK_q, true}}) {
        SCOPED_TRACE(c.id);
        testprog::Program* program = nullptr;
        Window window = Start(&program, kSample);
        ASSERT_NE(window, 0u) << program->Output();
        EXPECT_EQ(Title(window), "sample.vcs - vcal-view");
        // On a busy machine the window may come on screen after the stream
        // ended: the key is pressed once it is there, and again should the
        // first press have gone elsewhere.
        ASSERT_TRUE(WaitViewable(window)) << program->Output();
        bool ended = false;
        // Each of the three presses waits a third of the usual rounds, so a failure takes about as
        // long as one normal wait.
        for (int press = 0; press < kPresses && !ended; ++press) {
            PointAt(window);
            Key(c.key, c.control);
            ended = Ended(program, kWaitRounds / kPresses);
        }
        EXPECT_TRUE(ended) << program->Output();
        // Closing must be orderly: status 0 and a plug-in instance destroyed with result 0, so
        // that a crash on the key does not pass as a closed window.
        EXPECT_EQ(program->status, 0) << program->Output();
        EXPECT_NE(ReadFile(program->err).find("NPP_Destroy: 0"), std::string::npos);
        delete program;
    }
}

TEST_F(HostInputTest, FileOpenShowsAnotherDocument) {
    // The dialog starts in the working folder, so the file goes there.
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The process id keeps runs in the same folder apart. The name has only characters that Type
    // can send.
    const std::string name = "vcal-test-open-" + std::to_string(getpid()) + ".vcs";
    const std::string path = std::string(cwd) + "/" + name;
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the viewer can open it.
    std::ofstream(path, std::ios::binary) << kOther;

    testprog::Program* program = nullptr;
    Window window = Start(&program, kSample);
    ASSERT_NE(window, 0u) << program->Output();
    PointAt(window);
    Key(XK_o, true);
    // The dialog takes the keys once it is up: its selection field holds the
    // folder, the name is typed behind it.
    bool dialog = false;
    for (int i = 0; i < kWaitRounds && !dialog; ++i) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        // Looks for the dialog by title among the direct children of the root window, which is
        // where it is when no window manager puts a frame around it. The list is allocated anew in
        // each round and freed below.
        XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
        for (unsigned k = 0; k < count && !dialog; ++k) {
            char* title = nullptr;
            if (XFetchName(display_, children[k], &title) && title) {
                XWindowAttributes a;
                // Focused once it is on screen, as a window manager does.
                dialog = std::string(title) == "Open a calendar" &&
                         XGetWindowAttributes(display_, children[k], &a) &&
                         a.map_state == IsViewable;
                if (dialog) {
                    // The X server refuses the focus to a window that is not viewable, so this
                    // waits for the map state checked above.
                    XSetInputFocus(display_, children[k], RevertToParent, CurrentTime);
                    PointAt(children[k]);
                }
                XFree(title);
            }
        }
        if (children) XFree(children);
        if (!dialog) usleep(kWaitStep);
    }
    ASSERT_TRUE(dialog) << "no file dialog\n" << program->Output();
    // Being on screen does not mean that the dialog has handled its focus yet; keys typed too
    // early could be lost, so it gets 200 ms.
    usleep(200000);
    Type(name);
    Key(XK_Return);
    EXPECT_TRUE(WaitForTitle(window, name + " - vcal-view")) << Title(window);
    EXPECT_TRUE(WaitForText(program->err, "opened " + path)) << program->Output();
    const std::string err = ReadFile(program->err);
    // Two instances and two ended streams: one for the sample and one for the opened file. A third
    // would mean that a document was loaded twice.
    EXPECT_EQ(Count(err, "NPP_New (lenient=true): 0"), 2u) << err;
    EXPECT_EQ(Count(err, "NPP_DestroyStream"), 2u) << err;
    EXPECT_TRUE(program->Running()) << program->Output();
    delete program;
    unlink(path.c_str());
}

// Plays a file manager: offers text/uri-list by XDND, answers the request
// for the data, and waits for the drop to be finished.
TEST_F(HostInputTest, ADroppedFileIsShown) {
    // The blank in the name is there on purpose: it has to travel as %20 and be decoded again.
    const std::string path = testprog::TempPath("dropped file.vcs");
    std::ofstream(path, std::ios::binary) << kOther;
    testprog::Program* program = nullptr;
    Window target = Start(&program, kSample);
    ASSERT_NE(target, 0u) << program->Output();

    Atom aware = XInternAtom(display_, "XdndAware", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads a single item, the XDND version the window announces. Xlib hands out 32-bit items as
    // longs, which is why it can be read as an Atom.
    ASSERT_EQ(XGetWindowProperty(display_, target, aware, 0, 1, False, XA_ATOM, &type, &format,
                                 &count, &after, &data),
              Success);
    ASSERT_EQ(count, 1u) << "the window takes drops";
    EXPECT_GE(*reinterpret_cast<Atom*>(data), 5u);
    XFree(data);

    // Never mapped: the window only owns the selection and receives the viewer's answers.
    Window source =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
    Atom selection = XInternAtom(display_, "XdndSelection", False);
    Atom uriList = XInternAtom(display_, "text/uri-list", False);
    Atom copy = XInternAtom(display_, "XdndActionCopy", False);
    // Must come before the drop, since the viewer asks the owner of this selection for the data.
    XSetSelectionOwner(display_, selection, source, CurrentTime);
    auto send = [&](const char* message, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = XInternAtom(display_, message, False);
        e.xclient.format = 32;
        // The first item names the source window in each message sent here, so the viewer knows
        // where to answer.
        e.xclient.data.l[0] = static_cast<long>(source);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        // With an empty event mask the event goes to the client that created the window, whatever
        // events it has selected.
        XSendEvent(display_, target, False, NoEventMask, &e);
        XSync(display_, False);
    };
    // Waits for a client message of the type to the source; its data.l[1].
    auto await = [&](const char* message, long* flags) {
        Atom wanted = XInternAtom(display_, message, False);
        for (int i = 0; i < kWaitRounds; ++i) {
            while (XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
                // The request for the data can arrive while a status or finish message is awaited,
                // so it is answered in the same loop. Left unanswered, the viewer would have no
                // data and the drop could not be finished.
                if (e.type == SelectionRequest) {
                    const std::string list = "# dropped\r\nfile://" + std::string("localhost") +
                                             path.substr(0, path.rfind(' ')) + "%20" +
                                             path.substr(path.rfind(' ') + 1) + "\r\n";
                    XSelectionRequestEvent& r = e.xselectionrequest;
                    // The data is stored on the requestor's window before the notice is sent,
                    // because the notice tells the requestor to read it. The notice repeats the
                    // fields of the request so that the two can be matched.
                    XChangeProperty(display_, r.requestor, r.property, uriList, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(list.data()),
                                    static_cast<int>(list.size()));
                    XEvent reply{};
                    reply.xselection.type = SelectionNotify;
                    reply.xselection.requestor = r.requestor;
                    reply.xselection.selection = r.selection;
                    reply.xselection.target = r.target;
                    reply.xselection.property = r.property;
                    reply.xselection.time = r.time;
                    XSendEvent(display_, r.requestor, False, NoEventMask, &reply);
                    XSync(display_, False);
                } else if (e.type == ClientMessage && e.xclient.message_type == wanted) {
                    *flags = e.xclient.data.l[1];
                    return true;
                }
            }
            usleep(kWaitStep);
        }
        return false;
    };
    // The protocol version, 5, sits in the top byte. The lowest bit stays 0, which says that the
    // types offered fit into the message itself; here it is one.
    send("XdndEnter", 5L << 24, static_cast<long>(uriList), 0, 0);
    // The position packs x into the upper and y into the lower 16 bits, both 100 and counted from
    // the root window's corner.
    send("XdndPosition", 0, (100L << 16) | 100L, CurrentTime, static_cast<long>(copy));
    long flags = 0;
    ASSERT_TRUE(await("XdndStatus", &flags)) << program->Output();
    EXPECT_EQ(flags & 1, 1) << "the drop is accepted";
    // Sent only after the status has accepted the drop; a source may not drop on a window that
    // refused.
    send("XdndDrop", 0, CurrentTime, 0, 0);
    ASSERT_TRUE(await("XdndFinished", &flags)) << program->Output();
    EXPECT_EQ(flags & 1, 1) << "the drop was taken";

    const std::string base = path.substr(path.rfind('/') + 1);
    // Title and log must show the name with a real blank, which proves that %20 was decoded and
    // the host name taken off.
    EXPECT_TRUE(WaitForTitle(target, base + " - vcal-view")) << Title(target);
    EXPECT_TRUE(WaitForText(program->err, "opened " + path)) << program->Output();
    EXPECT_TRUE(program->Running());
    // The source stays until the finish message has come, since the viewer reads the data through
    // it and answers to it.
    XDestroyWindow(display_, source);
    delete program;
    unlink(path.c_str());
}

}  // namespace
