// xtest_env.h: helpers for widget tests against a real X server.
//
// A test opens one Xt application with a top-level shell, realises it and
// drives it with real input through the XTest extension, so events travel
// the same path as a user's (server, Xt dispatch, translations, actions).
// Xt and Motif keep process-wide state: use one App per test process
// (ctest runs every test case in a process of its own).
#ifndef VCAL_TESTS_VIEWER_XTEST_ENV_H
#define VCAL_TESTS_VIEWER_XTEST_ENV_H

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <string>

namespace xtest {

// Why widget tests cannot run here ("" when they can): DISPLAY unset, the
// server unreachable, or no XTest extension.
std::string UnavailableReason();

struct App {
    XtAppContext context = nullptr;
    Display* display = nullptr;
    Widget shell = nullptr;
};

// Opens the display and creates an unrealised top-level shell of the size.
// The first call waits for, and keeps until the process ends, a lock that
// keeps test programs sharing the display from showing windows at once.
App OpenApp(int width, int height);
// Realises the shell, maps it and waits until it is on screen and drawn;
// the shell gets the keyboard focus.
void Realize(App& app);
// Handles everything queued, including due zero-length timeouts, until
// the server and the client are both quiet.
void Pump(App& app);

// Input through XTest at widget coordinates; modifiers is a mask of
// ShiftMask and ControlMask held around the action.
void MovePointer(App& app, Widget w, int x, int y);
void Click(App& app, Widget w, int x, int y, unsigned modifiers = 0, unsigned button = 1);
void Drag(App& app, Widget w, int x0, int y0, int x1, int y1);
void PressKey(App& app, KeySym key, unsigned modifiers = 0);

// Pixel value of the widget's window at (x, y), as drawn on screen.
unsigned long PixelAt(App& app, Widget w, int x, int y);
// Writes the widget's window as a binary PPM image; false on failure.
bool SaveScreenshot(App& app, Widget w, const std::string& path);
// Allocates a named colour in the default colour map (0 when unknown).
unsigned long NamedPixel(App& app, const char* name);

}  // namespace xtest

#endif  // VCAL_TESTS_VIEWER_XTEST_ENV_H
