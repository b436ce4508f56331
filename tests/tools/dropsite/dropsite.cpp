// dropsite - a small Motif program that accepts one drop and reports it,
// for the end-to-end drag test.
//
//   dropsite OUTPUT [--request TARGET[,TARGET...]] [--geometry WxH+X+Y]
//            [--timeout SECONDS]
//
// It shows a window that is a Motif drop site for "VCAL" and STRING and
// prints "window 0x<id>" on standard output once the window is on screen.
// On the first drop it asks the drag source for each requested target (in
// the order given; "VCAL" alone by default), writes what arrived to OUTPUT
// and exits with 0. The report is written to OUTPUT.tmp and then renamed,
// so a reader never sees half of it:
//
//   offered <target> <target> ...          the drag source's export targets
//   received <target> type <type> format <n> length <n>
//   <exactly length bytes>
//   (a line feed, then the next "received" block)
//
// An atom list (type ATOM, format 32, as TARGETS gives) is written as the
// atom names separated by blanks; length then counts those characters.
// A conversion the source refused is reported as "refused <target>". The
// program exits with 1 when no drop came within the timeout (30 s).
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <Xm/DragDrop.h>
#include <Xm/Display.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned long kMillisecondsPerSecond = 1000;
constexpr unsigned long kDefaultTimeoutSeconds = 30;
// Time left to the Motif handshake after the last transfer, so the drag
// source learns that the drop succeeded before this program goes away.
constexpr unsigned long kExitDelayMilliseconds = 200;
constexpr useconds_t kMapWaitMicroseconds = 2000;
constexpr int kExitNoDrop = 1;
constexpr int kExitUsage = 2;
constexpr int kAtomFormat = 32;

struct State {
    XtAppContext app = nullptr;
    Display* display = nullptr;
    std::string output;
    std::vector<std::string> requested;
    std::vector<Atom> requestedAtoms;
    std::string report;
    size_t answered = 0;
    bool dropped = false;
};

State gState;

std::string AtomName(Atom atom) {
    if (atom == None) return "None";
    char* name = XGetAtomName(gState.display, atom);
    std::string text = name ? name : "?";
    if (name) XFree(name);
    return text;
}

void WriteReportAndQuit() {
    std::string temporary = gState.output + ".tmp";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    bool ok = out && std::fwrite(gState.report.data(), 1, gState.report.size(), out) ==
                         gState.report.size();
    if (out && std::fclose(out) != 0) ok = false;
    if (!ok || std::rename(temporary.c_str(), gState.output.c_str()) != 0) {
        std::perror("dropsite: cannot write the report");
        std::exit(EXIT_FAILURE);
    }
    std::exit(EXIT_SUCCESS);
}

extern "C" void QuitSoon(XtPointer, XtIntervalId*) { WriteReportAndQuit(); }

extern "C" void GiveUp(XtPointer, XtIntervalId*) {
    std::fprintf(stderr, "dropsite: no drop arrived\n");
    std::exit(kExitNoDrop);
}

// Called once per requested target, in the order of the transfer list.
extern "C" void TransferProc(Widget, XtPointer closure, Atom*, Atom* type, XtPointer value,
                             unsigned long* length, int* format) {
    size_t index = reinterpret_cast<size_t>(closure);
    std::string target = index < gState.requested.size() ? gState.requested[index] : "?";
    if (!value || *type == None) {
        gState.report += "refused " + target + "\n";
    } else if (*type == XA_ATOM && *format == kAtomFormat) {
        // An atom list (the answer to TARGETS) is reported by name.
        std::string names;
        const Atom* atoms = static_cast<const Atom*>(value);
        for (unsigned long i = 0; i < *length; ++i) names += (i ? " " : "") + AtomName(atoms[i]);
        gState.report += "received " + target + " type ATOM format " + std::to_string(*format) +
                         " length " + std::to_string(names.size()) + "\n" + names + "\n";
    } else {
        size_t bytes = *length * static_cast<size_t>(*format / 8);
        gState.report += "received " + target + " type " + AtomName(*type) + " format " +
                         std::to_string(*format) + " length " + std::to_string(*length) + "\n";
        gState.report.append(static_cast<const char*>(value), bytes);
        gState.report += "\n";
    }
    if (value) XtFree(static_cast<char*>(value));
    if (++gState.answered == gState.requested.size())
        XtAppAddTimeOut(gState.app, kExitDelayMilliseconds, QuitSoon, nullptr);
}

extern "C" void DropProc(Widget, XtPointer, XtPointer call) {
    auto* cb = static_cast<XmDropProcCallbackStruct*>(call);
    Atom* offered = nullptr;
    Cardinal offeredCount = 0;
    XtVaGetValues(cb->dragContext, XmNexportTargets, &offered, XmNnumExportTargets, &offeredCount,
                  nullptr);
    std::string line = "offered";
    for (Cardinal i = 0; i < offeredCount; ++i) line += " " + AtomName(offered[i]);
    gState.report += line + "\n";

    Arg args[3];
    Cardinal n = 0;
    if (gState.dropped || cb->dropAction != XmDROP) {
        XtSetArg(args[n], XmNtransferStatus, XmTRANSFER_FAILURE), n++;
        XtSetArg(args[n], XmNnumDropTransfers, 0), n++;
        XmDropTransferStart(cb->dragContext, args, n);
        return;
    }
    gState.dropped = true;
    static std::vector<XmDropTransferEntryRec> entries;
    entries.clear();
    for (size_t i = 0; i < gState.requestedAtoms.size(); ++i)
        entries.push_back({reinterpret_cast<XtPointer>(i), gState.requestedAtoms[i]});
    cb->operation = XmDROP_COPY;
    cb->dropSiteStatus = XmVALID_DROP_SITE;
    XtSetArg(args[n], XmNdropTransfers, entries.data()), n++;
    XtSetArg(args[n], XmNnumDropTransfers, static_cast<Cardinal>(entries.size())), n++;
    XtSetArg(args[n], XmNtransferProc, TransferProc), n++;
    XmDropTransferStart(cb->dragContext, args, n);
}

std::vector<std::string> SplitTargets(const char* list) {
    std::vector<std::string> targets;
    std::string current;
    for (const char* p = list;; ++p) {
        if (*p == ',' || *p == '\0') {
            if (!current.empty()) targets.push_back(current);
            current.clear();
            if (*p == '\0') break;
        } else {
            current += *p;
        }
    }
    return targets;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: dropsite OUTPUT [--request TARGET[,TARGET...]] [--geometry WxH+X+Y] "
                 "[--timeout SECONDS]\n");
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    const char* geometry = "300x200+700+100";
    unsigned long timeoutSeconds = kDefaultTimeoutSeconds;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--request" && hasValue)
            gState.requested = SplitTargets(argv[++i]);
        else if (arg == "--geometry" && hasValue)
            geometry = argv[++i];
        else if (arg == "--timeout" && hasValue)
            timeoutSeconds = std::strtoul(argv[++i], nullptr, 10);
        else if (arg[0] != '-' && gState.output.empty())
            gState.output = arg;
        else
            return Usage();
    }
    if (gState.output.empty()) return Usage();
    if (gState.requested.empty()) gState.requested.push_back("VCAL");

    XtSetLanguageProc(nullptr, nullptr, nullptr);
    int xtArgc = 1;
    char* xtArgv[] = {argv[0], nullptr};
    // Take part in the drag through messages (the dynamic protocol): with
    // drop sites preregistered on the window the drag source would grab
    // the whole server while the pointer is over it, and the test, which
    // moves the pointer from a third client, would wait forever.
    static String fallback[] = {const_cast<String>("*dragReceiverProtocolStyle: DRAG_DYNAMIC"),
                                nullptr};
    Widget shell = XtVaOpenApplication(&gState.app, "Dropsite", nullptr, 0, &xtArgc, xtArgv,
                                       fallback, applicationShellWidgetClass, XmNgeometry, geometry,
                                       XmNtitle, "dropsite", nullptr);
    gState.display = XtDisplay(shell);
    for (const std::string& name : gState.requested)
        gState.requestedAtoms.push_back(XInternAtom(gState.display, name.c_str(), False));

    Widget area = XtVaCreateManagedWidget("dropArea", xmDrawingAreaWidgetClass, shell, nullptr);
    Atom accepted[] = {XInternAtom(gState.display, "VCAL", False), XA_STRING};
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XmNimportTargets, accepted), n++;
    XtSetArg(args[n], XmNnumImportTargets, XtNumber(accepted)), n++;
    XtSetArg(args[n], XmNdropSiteOperations, XmDROP_COPY), n++;
    XtSetArg(args[n], XmNdropProc, DropProc), n++;
    XmDropSiteRegister(area, args, n);

    XtRealizeWidget(shell);
    // On screen before the window id goes out: the test moves there at once.
    XWindowAttributes attributes;
    do {
        while (XtAppPending(gState.app)) XtAppProcessEvent(gState.app, XtIMAll);
        XSync(gState.display, False);
    } while (XGetWindowAttributes(gState.display, XtWindow(area), &attributes) &&
             attributes.map_state != IsViewable && usleep(kMapWaitMicroseconds) == 0);
    std::printf("window 0x%lx\n", static_cast<unsigned long>(XtWindow(area)));
    std::fflush(stdout);

    XtAppAddTimeOut(gState.app, timeoutSeconds * kMillisecondsPerSecond, GiveUp, nullptr);
    XtAppMainLoop(gState.app);
    return 0;
}
