// Paths from the bytes of a text/uri-list, and the Escape key seen through application events.
#include <QKeyEvent>
#include <QTest>

#include "app/window/EscapeKeyFilter.h"
#include "app/window/UriList.h"

class InputTest : public QObject {
    Q_OBJECT

private slots:
    void pathsDecodeToExactBytes_data();
    void pathsDecodeToExactBytes();
    void releaseCountsOnlyOnceItStandsAlone();
    void keyIsForgottenWhenTheApplicationLosesTheKeyboard();
};

// Each row pairs the raw list with the paths expected from it, in order.
void InputTest::pathsDecodeToExactBytes_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArrayList>("paths");
    QTest::newRow("plain") << QByteArray("file:///tmp/a.png\r\n") << QByteArrayList{"/tmp/a.png"};
    QTest::newRow("spaces and Japanese") << QByteArray("file:///tmp/%E7%94%BB%E5%83%8F%201.bmp\r\n")
                                         << QByteArrayList{"/tmp/画像 1.bmp"};
    // Hex digits count in either case, and a last line without a line end still gives its path.
    QTest::newRow("not UTF-8 kept as bytes")
        << QByteArray("file:///tmp/%FF%fe.png") << QByteArrayList{"/tmp/\xFF\xFE.png"};
    // %23 becomes a # within the path; only an unescaped # starts a fragment.
    QTest::newRow("escaped percent and hash")
        << QByteArray("file:///a/100%25%23.png") << QByteArrayList{"/a/100%#.png"};
    // Neither %zz nor %4. has two hex digits after the percent sign, so both stay as written.
    QTest::newRow("stray percent stays")
        << QByteArray("file:///a/%zz%4.png\n") << QByteArrayList{"/a/%zz%4.png"};
    QTest::newRow("localhost and short forms")
        << QByteArray("file://localhost/x\nFILE:/y\nfile://LocalHost/z\n")
        << QByteArrayList{"/x", "/y", "/z"};
    // Only ok.png survives: nas is another host, and file:relative.png has no leading slash.
    QTest::newRow("comments, other schemes and hosts left out")
        << QByteArray(
               "# from a browser\r\nhttp://example.org/a.png\r\nfile://nas/share/b.png\r\n"
               "file:///ok.png\r\n\r\nfile:relative.png\r\n")
        << QByteArrayList{"/ok.png"};
    QTest::newRow("query and fragment are not part of the path")
        << QByteArray("file:///a.png?x=1\nfile:///b.png#frag\n")
        << QByteArrayList{"/a.png", "/b.png"};
    // The entry is dropped whole, not cut short to /a.
    QTest::newRow("escaped NUL names nothing")
        << QByteArray("file:///a%00.png\n") << QByteArrayList{};
    QTest::newRow("NUL terminated list, order kept")
        << QByteArray("file:///2\r\nfile:///1\r\nfile:///2\r\n\0", 33)
        << QByteArrayList{"/2", "/1", "/2"};
    QTest::newRow("empty") << QByteArray() << QByteArrayList{};
}

// Compares byte arrays, not QStrings, since a conversion to text would lose bytes such as FF that
// are not UTF-8.
void InputTest::pathsDecodeToExactBytes() {
    QFETCH(QByteArray, list);
    QFETCH(QByteArrayList, paths);
    QByteArrayList got;
    for (const std::string& path : LocalPathsFromUriList(list.toStdString())) {
        got << QByteArray::fromStdString(path);
    }
    QCOMPARE(got, paths);
}

namespace {

// sendEvent delivers before it returns and leaves ownership with the caller, so the event can live
// on the stack and its effect can be checked at once.
void Send(QEvent::Type type, int key) {
    QKeyEvent event(type, key, Qt::NoModifier);
    QCoreApplication::sendEvent(qApp, &event);
}

}  // namespace

void InputTest::releaseCountsOnlyOnceItStandsAlone() {
    int64_t now = 1000;
    // The filter reads its time through this reference, so the test moves the clock by changing
    // now and never has to sleep.
    EscapeKeyFilter key([&now] { return now; });
    QVERIFY(!key.IsDown());
    Send(QEvent::KeyPress, Qt::Key_A);
    QVERIFY(!key.IsDown());
    Send(QEvent::KeyPress, Qt::Key_Escape);
    QVERIFY(key.IsDown());
    // A held key repeating as release and press pairs stays down throughout.
    for (int repeat = 0; repeat < 3; ++repeat) {
        // The release is only 5 ms old when the press follows. That press must cancel it, or the
        // key would read as up during the 30 ms after.
        Send(QEvent::KeyRelease, Qt::Key_Escape);
        now += 5;
        QVERIFY(key.IsDown());
        Send(QEvent::KeyPress, Qt::Key_Escape);
        now += 30;
        QVERIFY(key.IsDown());
    }
    Send(QEvent::KeyRelease, Qt::Key_Escape);
    // Checks both sides of the limit: still down one millisecond before kReleaseSettleMs has
    // passed since the release, up when exactly that much has.
    now += EscapeKeyFilter::kReleaseSettleMs - 1;
    QVERIFY(key.IsDown());
    now += 1;
    QVERIFY(!key.IsDown());
    now += 1000;
    QVERIFY(!key.IsDown());
}

// The clock stays at 0 and no release is sent, so only the change to inactive can clear the key.
// Becoming active must leave it down.
void InputTest::keyIsForgottenWhenTheApplicationLosesTheKeyboard() {
    int64_t now = 0;
    EscapeKeyFilter key([&now] { return now; });
    Send(QEvent::KeyPress, Qt::Key_Escape);
    QVERIFY(key.IsDown());
    QApplicationStateChangeEvent active(Qt::ApplicationActive);
    QCoreApplication::sendEvent(qApp, &active);
    QVERIFY(key.IsDown());
    QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
    QCoreApplication::sendEvent(qApp, &inactive);
    QVERIFY(!key.IsDown());
}

// Returns qExec's result, which is 0 when no test failed.
int RunInputTests(int argc, char** argv) {
    InputTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "InputTest.moc"
