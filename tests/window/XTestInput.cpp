/*
 * Sends fake pointer and key events through the XTEST extension. Each method flushes, because Xlib
 * would otherwise hold the request in its buffer. The input methods use the display directly, so
 * IsOpen must be true before they are called.
 */
#include "XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

struct XTestInput::Connection {
    Display* display = nullptr;
};

XTestInput::XTestInput() : connection_(std::make_unique<Connection>()) {
    connection_->display = XOpenDisplay(nullptr);
}

XTestInput::~XTestInput() {
    if (connection_->display != nullptr) {
        XCloseDisplay(connection_->display);
    }
}

bool XTestInput::IsOpen() const {
    return connection_->display != nullptr;
}

void XTestInput::MoveTo(int x, int y) {
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(connection_->display, -1, x, y, 0);
    XFlush(connection_->display);
}

void XTestInput::LeftButton(bool down) {
    XTestFakeButtonEvent(connection_->display, 1, down ? True : False, 0);
    XFlush(connection_->display);
}

void XTestInput::Escape(bool down) {
    // XTEST takes key codes, which depend on the server's keyboard map, so the symbol is looked
    // up.
    const KeyCode code = XKeysymToKeycode(connection_->display, XK_Escape);
    XTestFakeKeyEvent(connection_->display, code, down ? True : False, 0);
    XFlush(connection_->display);
}
