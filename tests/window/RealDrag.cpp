/*
 * Launches a helper program that owns a draggable window, then plays one slow press, move and
 * release on it with synthetic pointer input. DragPointerTo presses at a fixed point, so
 * StartDragSource must have returned true first.
 */
#include "RealDrag.h"

#include <QProcess>
#include <QTest>

#include "XTestInput.h"

namespace {

constexpr int kStartTimeoutMs = 15000;
constexpr int kSteps = 20;

}  // namespace

bool StartDragSource(QProcess& source, const std::vector<std::string>& files) {
    source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments = {QString::number(kDragSourceAt.x()),
                             QString::number(kDragSourceAt.y())};
    for (const std::string& file : files) {
        arguments << QString::fromStdString(file);
    }
    source.start(QString::fromUtf8(QX_DRAG_SOURCE), arguments);
    if (!source.waitForStarted()) {
        return false;
    }
    // Events keep being handled during this wait.
    if (!QTest::qWaitFor([&source] { return source.canReadLine(); }, kStartTimeoutMs)) {
        return false;
    }
    return source.readLine().trimmed() == QByteArray("ready");
}

void DragPointerTo(XTestInput& input, QPoint target) {
    const QPoint from = kDragSourcePress;
    input.MoveTo(from.x(), from.y());
    QTest::qWait(100);
    input.LeftButton(true);
    QTest::qWait(200);
    for (int step = 1; step <= kSteps; ++step) {
        // Measured from the start each time, so rounding never adds up: 110 pixels give 6 at step
        // 1 and exactly 110 at step 20.
        const QPoint at = from + (target - from) * step / kSteps;
        input.MoveTo(at.x(), at.y());
        QTest::qWait(30);
    }
    QTest::qWait(200);
    input.LeftButton(false);
}
