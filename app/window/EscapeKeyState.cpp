/*
 * Prefers the X11 keyboard reader and falls back to the event filter when none is created.
 */
#include "app/window/EscapeKeyState.h"

#include "app/window/EscapeKeyFilter.h"
#include "app/window/X11EscapeKeyState.h"

std::unique_ptr<EscapeKeyState> CreatePlatformEscapeKeyState() {
    if (std::unique_ptr<EscapeKeyState> x11 = CreateX11EscapeKeyState()) {
        return x11;
    }
    return std::make_unique<EscapeKeyFilter>();
}
