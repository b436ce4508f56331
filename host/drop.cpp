// drop.cpp - a file dropped onto the window opens it.
//
// File managers and desktops drag files with the XDND protocol: the
// window says it takes drops (the XdndAware property), the source sends
// XdndEnter, XdndPosition and XdndDrop messages, and the dropped data
// comes as the XdndSelection in the text/uri-list format. vcal-view takes
// a drop whenever text/uri-list is offered, opens the first local file
// of the list and tells the source the drop is done (XdndFinished).
// Motif's own drag and drop speaks another protocol and does not see
// these messages; nothing here touches the plug-in's widgets.
#include "host/host.h"

#include <X11/Xatom.h>

#include <cstring>

namespace {

constexpr long kXdndVersion = 5;
constexpr long kMoreTypesBit = 1;        // XdndEnter: the types are in XdndTypeList
constexpr long kAcceptBit = 1;           // XdndStatus: the drop would be taken
constexpr long kFinishedOkBit = 1;       // XdndFinished: the drop was taken
constexpr int kEnterTypeSlots = 3;       // XdndEnter carries up to three types
constexpr long kMaxListLongs = 1 << 20;  // most of a uri-list read (4 MiB)
constexpr const char kUriListType[] = "text/uri-list";
constexpr const char kDropProperty[] = "VCAL_VIEW_DROP";

struct DropState {
    HostWindow* window = nullptr;
    Window source = 0;     // the window of the drag's source, 0 when none
    bool offered = false;  // the source offers text/uri-list
    Atom aware, enter, position, status, leave, drop, finished, selection, typeList, copy, uriList,
        property;
};

DropState gDrop;

Atom Intern(Display* display, const char* name) { return XInternAtom(display, name, False); }

Window TopWindow() { return XtWindow(gDrop.window->shell); }

void Send(Window to, Atom type, long l1, long l2, long l3, long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = gDrop.window->display;
    event.xclient.window = to;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(TopWindow());
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(gDrop.window->display, to, False, NoEventMask, &event);
    XFlush(gDrop.window->display);
}

// Whether the source offers text/uri-list, in the message or its list.
bool OffersUriList(const XClientMessageEvent& enter) {
    if (!(enter.data.l[1] & kMoreTypesBit)) {
        for (int i = 0; i < kEnterTypeSlots; ++i)
            if (static_cast<Atom>(enter.data.l[2 + i]) == gDrop.uriList) return true;
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(gDrop.window->display, gDrop.source, gDrop.typeList, 0, kMaxListLongs,
                           False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        type == XA_ATOM && format == 32) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == gDrop.uriList;
    }
    if (data) XFree(data);
    return found;
}

void OnClientMessage(const XClientMessageEvent& message) {
    const Window from = static_cast<Window>(message.data.l[0]);
    if (message.message_type == gDrop.enter) {
        gDrop.source = from;
        gDrop.offered = OffersUriList(message);
    } else if (message.message_type == gDrop.position && from == gDrop.source) {
        Send(from, gDrop.status, gDrop.offered ? kAcceptBit : 0, 0, 0,
             gDrop.offered ? static_cast<long>(gDrop.copy) : 0);
    } else if (message.message_type == gDrop.leave && from == gDrop.source) {
        gDrop.source = 0;
        gDrop.offered = false;
    } else if (message.message_type == gDrop.drop && from == gDrop.source) {
        if (!gDrop.offered) {
            Send(from, gDrop.finished, 0, None, 0, 0);
            gDrop.source = 0;
            return;
        }
        XConvertSelection(gDrop.window->display, gDrop.selection, gDrop.uriList, gDrop.property,
                          TopWindow(), static_cast<Time>(message.data.l[2]));
    }
}

void OnSelection(const XSelectionEvent& event) {
    if (event.selection != gDrop.selection || !gDrop.source) return;
    std::string list;
    if (event.property != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(gDrop.window->display, TopWindow(), event.property, 0, kMaxListLongs,
                               True, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success &&
            format == 8 && data)
            list.assign(reinterpret_cast<const char*>(data), count);
        if (data) XFree(data);
    }
    std::string path = FirstFilePath(list);
    Send(gDrop.source, gDrop.finished, path.empty() ? 0 : kFinishedOkBit,
         path.empty() ? 0 : static_cast<long>(gDrop.copy), 0, 0);
    gDrop.source = 0;
    gDrop.offered = false;
    if (path.empty()) {
        HostError("the dropped data names no local file");
        return;
    }
    OpenLater(gDrop.window->session, path.c_str());
}

extern "C" void DropEvents(Widget, XtPointer, XEvent* event, Boolean*) {
    if (event->type == ClientMessage)
        OnClientMessage(event->xclient);
    else if (event->type == SelectionNotify)
        OnSelection(event->xselection);
}

}  // namespace

void AcceptFileDrops(HostWindow* window) {
    Display* d = window->display;
    gDrop = DropState{};
    gDrop.window = window;
    gDrop.aware = Intern(d, "XdndAware");
    gDrop.enter = Intern(d, "XdndEnter");
    gDrop.position = Intern(d, "XdndPosition");
    gDrop.status = Intern(d, "XdndStatus");
    gDrop.leave = Intern(d, "XdndLeave");
    gDrop.drop = Intern(d, "XdndDrop");
    gDrop.finished = Intern(d, "XdndFinished");
    gDrop.selection = Intern(d, "XdndSelection");
    gDrop.typeList = Intern(d, "XdndTypeList");
    gDrop.copy = Intern(d, "XdndActionCopy");
    gDrop.uriList = Intern(d, kUriListType);
    gDrop.property = Intern(d, kDropProperty);
    Atom version = static_cast<Atom>(kXdndVersion);
    XChangeProperty(d, TopWindow(), gDrop.aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&version), 1);
    // Client messages and selection replies are not selected with a mask.
    XtAddEventHandler(window->shell, NoEventMask, True, DropEvents, nullptr);
}
