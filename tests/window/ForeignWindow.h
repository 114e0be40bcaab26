// The top-level window of another program on the X server, found by the process that owns it
// (_NET_WM_PID), and where it shows on the screen. Xlib stays in the .cpp: its macros clash
// with Qt.
#pragma once

#include <QRect>
#include <cstdint>

// The window's area in screen coordinates while it is viewable; empty when the process has
// no viewable top-level window (yet, or any more).
QRect ViewableWindowOfProcess(int64_t pid);
