// Escape read from the X server's keymap: it sees the key held down whichever window has the
// focus, as a key-state query should. Xlib stays inside the .cpp, whose macros clash with Qt.
#pragma once

#include <memory>

#include "app/window/EscapeKeyState.h"

// Null when the application does not run on an X11 display.
std::unique_ptr<EscapeKeyState> CreateX11EscapeKeyState();
