// Synthetic pointer and keyboard input on the X server, through a connection of its own, as a
// user's devices would produce it. Xlib stays in the .cpp: its macros clash with Qt.
#pragma once

#include <memory>

class XTestInput {
public:
    XTestInput();
    ~XTestInput();
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    bool IsOpen() const;
    void MoveTo(int x, int y);
    void LeftButton(bool down);
    void Escape(bool down);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};
