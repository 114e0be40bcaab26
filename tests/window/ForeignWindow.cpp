/*
 * Walks the X window tree from the root, two levels deep, for windows whose _NET_WM_PID matches a
 * process, and measures the first viewable one. An empty QRect stands for a miss at each stage,
 * which lets the search move on to the next window. Each call opens and closes its own connection,
 * so a caller can poll until the window appears.
 */
#include "ForeignWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

bool OwnedBy(Display* display, Window window, Atom pidAtom, int64_t pid) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // A window without the property still gives Success, but with data left null.
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success ||
        data == nullptr) {
        return false;
    }
    // Format-32 properties come back as longs, whatever their width on the wire.
    const bool owned = format == 32 && count == 1 &&
                       static_cast<int64_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
    XFree(data);
    return owned;
}

QRect ViewableArea(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
        return QRect();
    }
    int x = 0;
    int y = 0;
    Window child = 0;
    // The position in attributes is relative to the parent, which may be a window manager's frame,
    // so the window's own origin is translated to the root instead.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

// Looks at the root's children and, below a window manager's frames, at theirs.
QRect Search(Display* display, Window parent, Atom pidAtom, int64_t pid, int depth) {
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) {
        return QRect();
    }
    QRect found;
    for (unsigned int i = 0; i < count && found.isEmpty(); ++i) {
        if (OwnedBy(display, children[i], pidAtom, pid)) {
            // A match that is not viewable leaves found empty, so the windows after it are still
            // tried.
            found = ViewableArea(display, children[i]);
        } else if (depth > 0) {
            found = Search(display, children[i], pidAtom, pid, depth - 1);
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

}  // namespace

QRect ViewableWindowOfProcess(int64_t pid) {
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        return QRect();
    }
    const Atom pidAtom = XInternAtom(display.get(), "_NET_WM_PID", True);
    // With True the atom is only looked up: zero means no client has interned the name, so no
    // window can carry it.
    if (pidAtom == 0) {
        return QRect();
    }
    return Search(display.get(), DefaultRootWindow(display.get()), pidAtom, pid, 1);
}
