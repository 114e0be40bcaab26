#include "app/window/X11EscapeKeyState.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>

// Xlib last: it defines KeyPress, None, Bool and Status as macros, which break Qt's headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

class X11EscapeKeyState final : public EscapeKeyState {
public:
    X11EscapeKeyState(Display* display, KeyCode code) : display_(display), code_(code) {}

    bool IsDown() override {
        char keys[32] = {};
        XQueryKeymap(display_, keys);
        return (static_cast<unsigned char>(keys[code_ / 8]) & (1u << (code_ % 8))) != 0;
    }

private:
    Display* display_;  // Qt's connection; it outlives the window that asks
    KeyCode code_;
};

}  // namespace

std::unique_ptr<EscapeKeyState> CreateX11EscapeKeyState() {
    auto* app = qGuiApp;
    if (app == nullptr) {
        return nullptr;
    }
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->display() == nullptr) {
        return nullptr;
    }
    Display* display = x11->display();
    const KeyCode code = XKeysymToKeycode(display, XK_Escape);
    if (code == 0) {
        return nullptr;
    }
    return std::make_unique<X11EscapeKeyState>(display, code);
}
