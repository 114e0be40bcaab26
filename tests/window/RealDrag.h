// A real drag between two X11 clients: our drag source started on the files, and the pointer
// pressed on it and moved into the target in small steps, as a hand would.
#pragma once

#include <QPoint>
#include <string>
#include <vector>

class QProcess;
class XTestInput;

// Where the drag source's window sits, and where the pointer presses on it.
constexpr QPoint kDragSourceAt(20, 20);
constexpr QPoint kDragSourcePress(80, 60);

// Starts the drag source on the files and waits until its window is on screen.
bool StartDragSource(QProcess& source, const std::vector<std::string>& files);

// Presses the left button on the source, moves to the target (screen coordinates) and lets go.
void DragPointerTo(XTestInput& input, QPoint target);
