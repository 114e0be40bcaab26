/*
 * Turns the application's key events into a held-or-up answer for Escape. The event filter only
 * records presses and releases; a pending release is settled when IsDown is called, so no timer is
 * needed. Events are observed and passed on, not consumed.
 */
#include "app/window/EscapeKeyFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <chrono>

EscapeKeyFilter::EscapeKeyFilter(Clock clock) : clock_(std::move(clock)) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

EscapeKeyFilter::~EscapeKeyFilter() {
    // The application object may be gone before this filter, and then there is nothing to detach
    // from.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

int64_t EscapeKeyFilter::SteadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool EscapeKeyFilter::IsDown() {
    // After a release at 100 ms, a call at 110 still reports the key down and one at 115 reports
    // it up. A press in between cancels the pending release.
    if (releasePending_ && clock_() - releasedAt_ >= kReleaseSettleMs) {
        Reset();
    }
    return down_;
}

void EscapeKeyFilter::Reset() {
    down_ = false;
    releasePending_ = false;
}

bool EscapeKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                down_ = true;
                releasePending_ = false;
            }
            break;
        case QEvent::KeyRelease:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && down_) {
                releasePending_ = true;
                releasedAt_ = clock_();
            }
            break;
        case QEvent::ApplicationStateChange:
            // A release that happens while another application has the keyboard never
            // reaches us; forget the key rather than report it held forever.
            if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() !=
                Qt::ApplicationActive) {
                Reset();
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
