// Whether Escape is held down at this moment. The batch reads it once per tick, after the
// tick's file, so what matters is the key's state, not the key events that led to it.
#pragma once

#include <memory>

class EscapeKeyState {
public:
    virtual ~EscapeKeyState() = default;
    virtual bool IsDown() = 0;
};

// The X server's keyboard state where the application runs on X11; otherwise Escape presses
// and releases seen by the application.
std::unique_ptr<EscapeKeyState> CreatePlatformEscapeKeyState();
