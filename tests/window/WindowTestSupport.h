// Helpers for the window tests: a window in its own temporary folder with a controllable
// Escape key, small 32-bit BMP files, and drops made the way Qt delivers them.
#pragma once

#include <QPoint>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/window/EscapeKeyState.h"
#include "app/window/TForm1.h"
#include "support/BmpFile.h"
#include "support/TestSupport.h"

class QWidget;

namespace windowtest {

using testsupport::Bytes;
using testsupport::Make32BitBmp;

// An Escape key the test holds down and lets go of.
class FakeEscapeKey final : public EscapeKeyState {
public:
    explicit FakeEscapeKey(std::shared_ptr<bool> held) : held_(std::move(held)) {}
    bool IsDown() override { return *held_; }

private:
    std::shared_ptr<bool> held_;
};

// A window whose working folder is folder and whose Escape is *escapeHeld.
std::unique_ptr<TForm1> MakeForm(const std::string& folder, std::shared_ptr<bool> escapeHeld);

// Opaque red, a clear pixel, blue at alpha 10; and what the filter makes of it by default.
Bytes EdgeBmp();
Bytes FixedEdgeBmp();

// A text/uri-list naming the paths, with every byte outside the unreserved set escaped.
std::string UriListFor(const std::vector<std::string>& paths);

// Sends enter, move and drop at pos (in target's coordinates) to the window that holds target,
// with the list as "text/uri-list" and as plain text, as a file manager offers it. True when
// the window took the drop.
bool DropOn(QWidget* target, QPoint pos, const std::vector<std::string>& paths);
bool DropOnCentre(QWidget* target, const std::vector<std::string>& paths);

// Whether the window would take a drag that enters it now.
bool DragEnterAccepted(QWidget* window, const std::vector<std::string>& paths);

}  // namespace windowtest
