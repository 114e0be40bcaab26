/*
 * Builds forms with an injected Escape key and plays file drops into them by sending Qt's drag
 * events straight to the window's native handle. The drop and the enter-only probe share one MIME
 * builder, which wraps the percent-encoded URI list. Qt creates the handle with the native window,
 * so a form must have been shown before anything is dragged over it.
 */
#include "WindowTestSupport.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <QWindow>

namespace windowtest {

std::unique_ptr<TForm1> MakeForm(const std::string& folder, std::shared_ptr<bool> escapeHeld) {
    TForm1Options options;
    options.Folder = folder;
    options.EscapeKey = std::make_unique<FakeEscapeKey>(std::move(escapeHeld));
    return std::make_unique<TForm1>(std::move(options));
}

Bytes EdgeBmp() {
    return Make32BitBmp(3, 1, {0xFFFF0000u, 0x00000000u, 0x0A0000FFu});
}

Bytes FixedEdgeBmp() {
    // The clear middle pixel takes the plain mean of its two neighbours, not weighted by alpha:
    // (255 + 0) / 2 gives 0x7F for red and for blue. Its alpha stays 0.
    return Make32BitBmp(3, 1, {0xFFFF0000u, 0x007F007Fu, 0x0A0000FFu});
}

std::string UriListFor(const std::vector<std::string>& paths) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string list;
    for (const std::string& path : paths) {
        list += "file://";
        // Reading each char as unsigned keeps bytes above 0x7F from turning into negative table
        // indices below; 0xE7 comes out as %E7.
        for (unsigned char c : path) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' ||
                               c == '.' || c == '~';
            if (plain) {
                list.push_back(static_cast<char>(c));
            } else {
                list += '%';
                list += kHex[c >> 4];
                list += kHex[c & 15];
            }
        }
        list += "\r\n";
    }
    return list;
}

namespace {

QMimeData* MakeMime(const std::vector<std::string>& paths) {
    auto* mime = new QMimeData;
    const std::string list = UriListFor(paths);
    mime->setData("text/uri-list", QByteArray(list.data(), static_cast<qsizetype>(list.size())));
    mime->setText(QString::fromStdString(list));
    return mime;
}

constexpr Qt::DropActions kOffered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

}  // namespace

bool DropOn(QWidget* target, QPoint pos, const std::vector<std::string>& paths) {
    QWidget* window = target->window();
    QWindow* handle = window->windowHandle();
    // Events sent to the handle carry window coordinates, so the point goes from target to global
    // and back into the window.
    const QPoint at = window->mapFromGlobal(target->mapToGlobal(pos));
    // The events only borrow this pointer. It stays owned here and outlives all three, because
    // sendEvent returns after delivery.
    std::unique_ptr<QMimeData> mime(MakeMime(paths));
    QDragEnterEvent enter(at, kOffered, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    if (!enter.isAccepted()) {
        return false;  // a refused drag is never dropped
    }
    // Qt hands a real drag's moves over pre-accepted when the enter was accepted.
    QDragMoveEvent move(at, kOffered, mime.get(), Qt::LeftButton, Qt::NoModifier);
    move.setAccepted(true);
    QCoreApplication::sendEvent(handle, &move);
    QDropEvent drop(QPointF(at), kOffered, mime.get(), Qt::NoButton, Qt::NoModifier);
    // Starting refused means that an accepted drop below can only come from the window's own
    // answer.
    drop.setAccepted(false);
    QCoreApplication::sendEvent(handle, &drop);
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

bool DropOnCentre(QWidget* target, const std::vector<std::string>& paths) {
    return DropOn(target, target->rect().center(), paths);
}

bool DragEnterAccepted(QWidget* window, const std::vector<std::string>& paths) {
    std::unique_ptr<QMimeData> mime(MakeMime(paths));
    const QPoint at = window->rect().center();
    QDragEnterEvent enter(at, kOffered, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window->windowHandle(), &enter);
    const bool accepted = enter.isAccepted();
    // Ends the drag just begun, so that the probe leaves no half-finished drag behind for a later
    // drop.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(window->windowHandle(), &leave);
    return accepted;
}

}  // namespace windowtest
