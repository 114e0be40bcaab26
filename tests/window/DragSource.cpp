// A second X11 client for the drop tests: a small window that starts a drag of the files named
// on its command line as soon as a mouse button goes down on it, offering them the way a file
// manager does (a uri-list and the same text). Usage: qx-drag-source X Y PATH...
// It prints "ready" once its window is on screen, and "dropped N" with the drop action when
// the drag ends.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class DragSource final : public QWidget {
public:
    explicit DragSource(QByteArray list) : list_(std::move(list)) {}

protected:
    void showEvent(QShowEvent*) override {
        QTimer::singleShot(200, this, [] {
            std::printf("ready\n");
            std::fflush(stdout);
        });
    }

    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setData("text/uri-list", list_);
        mime->setText(QString::fromUtf8(list_));
        drag->setMimeData(mime);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction);
        std::printf("dropped %d\n", static_cast<int>(action));
        std::fflush(stdout);
        // The target asks for the data after the drop; stay a moment to answer.
        QTimer::singleShot(1500, qApp, &QCoreApplication::quit);
    }

private:
    QByteArray list_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s X Y PATH...\n", argv[0]);
        return 2;
    }
    QByteArray list;
    for (int i = 3; i < argc; ++i) {
        list += "file://" + QUrl::toPercentEncoding(QByteArray(argv[i]), "/") + "\r\n";
    }
    DragSource source(list);
    source.setWindowFlag(Qt::FramelessWindowHint);
    source.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), 120, 80);
    source.show();
    return application.exec();
}
