// The window on a real X server: files dragged from another X11 client (our drag source,
// driven by synthetic pointer input) and Escape held on the keyboard the server sees.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QTest>

#include "RealDrag.h"
#include "WindowTestSupport.h"
#include "XTestInput.h"
#include "app/window/X11EscapeKeyState.h"

using namespace windowtest;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// An upper limit only: the waiting macros go on as soon as their condition holds.
constexpr int kTimeoutMs = 15000;

// Lets go of Escape however the test ends, so later tests see a released key.
class EscapeHold {
public:
    explicit EscapeHold(XTestInput& input) : input_(input) { input_.Escape(true); }
    ~EscapeHold() { input_.Escape(false); }
    EscapeHold(const EscapeHold&) = delete;
    EscapeHold& operator=(const EscapeHold&) = delete;

private:
    // Borrowed, so the input connection must outlive the hold; the destructor still sends through
    // it.
    XTestInput& input_;
};

}  // namespace

// The input connection is opened once and shared by the whole class, while each test gets a new
// temporary folder and opens its own form in it. The form is created inside the test, since the
// two tests need different Escape keys.
class X11DropTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dragFromAnotherClientRunsTheBatch_data();
    void dragFromAnotherClientRunsTheBatch();
    void escapeHeldOnTheKeyboardAbortsTheBatch();

private:
    void OpenForm(std::unique_ptr<EscapeKeyState> key);

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<XTestInput> input_;
};

void X11DropTest::initTestCase() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        // A skip in initTestCase skips every test of the class, so none of them runs without
        // input_.
        QSKIP("needs an X server (run under xvfb-run)");
    }
    input_ = std::make_unique<XTestInput>();
    QVERIFY(input_->IsOpen());
}

void X11DropTest::init() {
    dir_ = std::make_unique<TempDir>();
}

void X11DropTest::cleanup() {
    // The form goes first because its working folder is the directory that dir_ holds.
    form_.reset();
    dir_.reset();
}

void X11DropTest::OpenForm(std::unique_ptr<EscapeKeyState> key) {
    TForm1Options options;
    options.Folder = dir_->Path();
    options.EscapeKey = std::move(key);
    form_ = std::make_unique<TForm1>(std::move(options));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void X11DropTest::dragFromAnotherClientRunsTheBatch_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("drop area") << QStringLiteral("GroupBox2");
    QTest::newRow("edit box") << QStringLiteral("AlphaEdit");
}

void X11DropTest::dragFromAnotherClientRunsTheBatch() {
    QFETCH(QString, target);
    // The second name has non-ASCII characters and a space, so the batch is also tried on a path
    // that needs escaping in a URI list.
    const std::vector<std::string> files = {dir_->Path() + "/a.bmp", dir_->Path() + "/画像 2.bmp"};
    for (const std::string& file : files) {
        WriteFileBytes(file, EdgeBmp());
    }
    OpenForm(std::make_unique<FakeEscapeKey>(std::make_shared<bool>(false)));
    QWidget* drop = form_->findChild<QWidget*>(target);
    QVERIFY(drop != nullptr);
    // A line edit can take dropped text as input. Keeping its text lets the test show later that
    // the drop reached the batch and inserted nothing here; for the drop area the string stays
    // unused.
    const QString textBefore =
        qobject_cast<QLineEdit*>(drop) ? qobject_cast<QLineEdit*>(drop)->text() : QString();

    QProcess source;
    QVERIFY(StartDragSource(source, files));
    // Pointer motion is given in screen coordinates, hence the mapping to global.
    DragPointerTo(*input_, drop->mapToGlobal(drop->rect().center()));

    // The waiting macro keeps the event loop running, which the window needs to receive the drop
    // and work through the files.
    QTRY_COMPARE_WITH_TIMEOUT(form_->LogLabel->text(), QString::fromUtf8(kStatusDone), kTimeoutMs);
    QCOMPARE(form_->ProgressBar1->value(), 100);
    for (const std::string& file : files) {
        QVERIFY2(ReadFileBytes(file) == FixedEdgeBmp(), file.c_str());
    }
    if (auto* edit = qobject_cast<QLineEdit*>(drop)) {
        QCOMPARE(edit->text(), textBefore);
    }
    QTRY_VERIFY_WITH_TIMEOUT(source.canReadLine(), kTimeoutMs);
    QCOMPARE(source.readLine().trimmed(), QByteArray("dropped 1"));  // a copy
    QVERIFY(source.waitForFinished(kTimeoutMs));
}

void X11DropTest::escapeHeldOnTheKeyboardAbortsTheBatch() {
    std::unique_ptr<EscapeKeyState> key = CreateX11EscapeKeyState();
    QVERIFY(key != nullptr);
    // Ownership moves into the form, so this pointer is good only while form_ lives, which is
    // until cleanup.
    EscapeKeyState* keyState = key.get();
    OpenForm(std::move(key));
    QVERIFY(!keyState->IsDown());

    std::vector<std::string> files;
    // Many files, so that the batch is still running when the key press arrives.
    for (int i = 0; i < 200; ++i) {
        files.push_back(dir_->Path() + "/f" + std::to_string(i) + ".bmp");
        WriteFileBytes(files.back(), EdgeBmp());
    }
    int processed = 0;
    // Counts each file as its work starts, then does the real work, so the files change just as
    // they would without the hook.
    form_->FileWork = [&processed](const std::string& path, const PipelineControls& controls) {
        ++processed;
        DispatchFile(path, controls);
    };
    QVERIFY(DropOnCentre(form_.get(), files));
    // The count rises before a file's work, so waiting for the second start gives the first file
    // time to be finished, which the last check relies on.
    QTRY_VERIFY_WITH_TIMEOUT(processed >= 2, kTimeoutMs);
    {
        // Escape stays down until the abort shows in the label, and the end of this block releases
        // it.
        EscapeHold hold(*input_);
        QTRY_VERIFY_WITH_TIMEOUT(keyState->IsDown(), kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(form_->LogLabel->text(), QString::fromUtf8(kStatusAborted),
                                  kTimeoutMs);
    }
    // The release travels through the X server from another connection, so it is polled for
    // instead of expected at once.
    QTRY_VERIFY_WITH_TIMEOUT(!keyState->IsDown(), kTimeoutMs);
    QCOMPARE(form_->ProgressBar1->value(), 0);
    QVERIFY(form_->acceptDrops());
    QVERIFY(processed < static_cast<int>(files.size()));
    // An untouched last file and a converted first one show that the abort fell inside the batch.
    QVERIFY(ReadFileBytes(files.back()) == EdgeBmp());
    QVERIFY(ReadFileBytes(files.front()) == FixedEdgeBmp());
}

int RunX11DropTests(int argc, char** argv) {
    X11DropTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "X11DropTest.moc"
