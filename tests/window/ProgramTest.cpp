// The real program on a real X server, as a user meets it: copied into a folder of the test's
// own (so the config.txt beside it is the test's), changed through its window with synthetic
// pointer input, and ended by the signals a session end or a terminal sends.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <algorithm>

#include "ForeignWindow.h"
#include "RealDrag.h"
#include "WindowTestSupport.h"
#include "XTestInput.h"

using namespace windowtest;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

constexpr int kTimeoutMs = 15000;
constexpr int kSteadyMs = 150;
// The box of SubSerchCheck, in the window: the check box sits at (12, 135) in the settings
// group, which sits at (8, 8); its indicator is drawn at its left end.
const QRect kSubFolderBox(20, 143, 17, 17);

// Empty for a file that is not there.
std::string ReadText(const std::string& path) {
    if (!testsupport::PathExists(path)) {
        return std::string();
    }
    const Bytes bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

// What a first run writes, with the sub-folder box ticked or not.
std::string SettingsWith(bool subFolders) {
    return std::string("SubDirectorySerch=") + (subFolders ? "1" : "0") +
           "\r\nPNGLevel=4\r\nOnTop=0\r\nLevelKeep=0\r\nColorFill=$000000\r\n"
           "ColorFillEnable=0\r\n";
}

// The screen's pixels in the area, as any client can read them from the server.
QImage Look(const QRect& area) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage();
}

bool HasDrawing(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) {
                return true;
            }
        }
    }
    return false;
}

// Waits until the area shows a drawing that differs from unlike and stays the same for a
// moment: the program has then handled the input and repainted.
bool WaitForSteadyLook(const QRect& area, const QImage& unlike, QImage& look) {
    QImage previous = Look(area);
    return QTest::qWaitFor(
        [&] {
            QTest::qWait(kSteadyMs);
            const QImage now = Look(area);
            const bool steady = now == previous && HasDrawing(now) && now != unlike;
            previous = now;
            look = now;
            return steady;
        },
        kTimeoutMs);
}

// A copy of the program in a folder, started with its own HOME and XDG_CONFIG_HOME; killed if
// a test ends while it still runs.
class Program {
public:
    Program(const std::string& folder, const std::string& home, const std::string& configHome)
        : exe_(folder + "/quillarex-alpha") {
        WriteFileBytes(exe_, ReadFileBytes(QX_PROGRAM));
        ::chmod(exe_.c_str(), 0755);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(home));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(configHome));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    ~Program() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kTimeoutMs);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Starts it and gives where its window shows; empty when it never came.
    QRect Start() {
        process_.start(QString::fromStdString(exe_), {});
        if (!process_.waitForStarted(kTimeoutMs)) {
            return QRect();
        }
        QRect window;
        const bool shown = QTest::qWaitFor(
            [&] { return !(window = ViewableWindowOfProcess(process_.processId())).isEmpty(); },
            kTimeoutMs);
        return shown ? window : QRect();
    }

    // Sends the signal; true when the program then ended by itself with exit status 0.
    bool EndWith(int signalNumber) {
        ::kill(static_cast<pid_t>(process_.processId()), signalNumber);
        return process_.waitForFinished(kTimeoutMs) &&
               process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

private:
    std::string exe_;
    QProcess process_;
};

}  // namespace

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void signalClosesTheWindowAndKeepsTheChange_data();
    void signalClosesTheWindowAndKeepsTheChange();
    void systemInstallKeepsTheUsersChangeBetweenStarts();
    void signalDuringABatchLeavesEveryFileWholeOrUntouched();
    void startPutsBackAFileAKilledRewriteInPlaceTore();

private:
    void ClickSubFolderBox(const QRect& window);

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<XTestInput> input_;
    std::string bin_;
    std::string home_;
    std::string configHome_;
};

void ProgramTest::initTestCase() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        QSKIP("needs an X server (run under xvfb-run)");
    }
    input_ = std::make_unique<XTestInput>();
    QVERIFY(input_->IsOpen());
}

void ProgramTest::init() {
    dir_ = std::make_unique<TempDir>();
    bin_ = dir_->Path() + "/bin";
    home_ = dir_->Path() + "/home";
    configHome_ = dir_->Path() + "/config";
    for (const std::string& folder : {bin_, home_}) {
        QVERIFY(::mkdir(folder.c_str(), 0755) == 0);
    }
}

void ProgramTest::cleanup() {
    dir_.reset();
}

// Ticks or clears the box with a click, and waits until the program has drawn the change.
void ProgramTest::ClickSubFolderBox(const QRect& window) {
    const QRect box = kSubFolderBox.translated(window.topLeft());
    input_->MoveTo(box.center().x(), box.center().y());
    QImage before;
    QVERIFY(WaitForSteadyLook(box, QImage(), before));
    input_->LeftButton(true);
    input_->LeftButton(false);
    QImage after;
    QVERIFY(WaitForSteadyLook(box, before, after));
}

void ProgramTest::signalClosesTheWindowAndKeepsTheChange_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void ProgramTest::signalClosesTheWindowAndKeepsTheChange() {
    QFETCH(int, signalNumber);
    Program program(bin_, home_, configHome_);
    const QRect window = program.Start();
    QVERIFY(!window.isEmpty());
    ClickSubFolderBox(window);
    QVERIFY(program.EndWith(signalNumber));
    QCOMPARE(ReadText(bin_ + "/config.txt"), SettingsWith(true));
    QVERIFY(!testsupport::PathExists(configHome_));
}

// A folder the user cannot write, with the site's config.txt in it: the first start shows the
// site's values, the change goes to the user's own file, and the second start reads that file
// (its click clears the box again, which it could not if it had started from the site's file).
void ProgramTest::systemInstallKeepsTheUsersChangeBetweenStarts() {
    const std::string site = "PNGLevel=7\r\n";
    WriteText(bin_ + "/config.txt", site);
    Program program(bin_, home_, configHome_);
    QVERIFY(::chmod(bin_.c_str(), 0555) == 0);
    const std::string users = configHome_ + "/quillarex-alpha/config.txt";
    for (bool ticked : {true, false}) {
        const QRect window = program.Start();
        QVERIFY(!window.isEmpty());
        ClickSubFolderBox(window);
        QVERIFY(program.EndWith(SIGTERM));
        // The site's line stays first; the keys it lacked follow in their usual order.
        QCOMPARE(ReadText(users), std::string("PNGLevel=7\r\nSubDirectorySerch=") +
                                      (ticked ? "1" : "0") +
                                      "\r\nOnTop=0\r\nLevelKeep=0\r\nColorFill=$000000\r\n"
                                      "ColorFillEnable=0\r\n");
    }
    QCOMPARE(ReadText(bin_ + "/config.txt"), site);
    QCOMPARE(testsupport::ListFolder(bin_),
             (std::vector<std::string>{"config.txt", "quillarex-alpha"}));
}

// A signal in the middle of a batch: the file in hand is finished, the rest stay as they were,
// no temporary file is left behind, and the program still ends normally.
void ProgramTest::signalDuringABatchLeavesEveryFileWholeOrUntouched() {
    const std::string folder = dir_->Path() + "/files";
    QVERIFY(::mkdir(folder.c_str(), 0755) == 0);
    std::vector<std::string> files;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        names.push_back("f" + std::to_string(1000 + i) + ".bmp");
        files.push_back(folder + "/" + names.back());
        WriteFileBytes(files.back(), EdgeBmp());
    }
    Program program(bin_, home_, configHome_);
    const QRect window = program.Start();
    QVERIFY(!window.isEmpty());
    QProcess source;
    QVERIFY(StartDragSource(source, files));
    DragPointerTo(*input_, window.center());
    QTRY_VERIFY_WITH_TIMEOUT(ReadFileBytes(files.front()) == FixedEdgeBmp(), kTimeoutMs);
    QVERIFY(program.EndWith(SIGTERM));

    // Files are taken in the order dropped: the fixed ones come first.
    size_t fixed = 0;
    while (fixed < files.size() && ReadFileBytes(files[fixed]) == FixedEdgeBmp()) {
        ++fixed;
    }
    QVERIFY(fixed < files.size());
    for (size_t i = fixed; i < files.size(); ++i) {
        QVERIFY2(ReadFileBytes(files[i]) == EdgeBmp(), files[i].c_str());
    }
    QCOMPARE(testsupport::ListFolder(folder), names);
    QCOMPARE(ReadText(bin_ + "/config.txt"), SettingsWith(false));
    QVERIFY(source.waitForFinished(kTimeoutMs));
}

// A variable of this process's environment, set for the life of the object and then as it was.
class EnvironmentChange {
public:
    EnvironmentChange(const char* name, const std::string& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name_, QByteArray::fromStdString(value));
    }
    ~EnvironmentChange() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    EnvironmentChange(const EnvironmentChange&) = delete;
    EnvironmentChange& operator=(const EnvironmentChange&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// The safe writer's peer (tests/peer) rewriting a file in place, held at one step of it: the
// hook call of that number, counted from 1.
class HeldRewrite {
public:
    HeldRewrite(const std::string& path, const std::string& contentFile, int hold) {
        process_.start(QStringLiteral(QX_SAFE_WRITE_PEER),
                       {QStringLiteral("write"), QString::fromStdString(path),
                        QString::fromStdString(contentFile), QString::number(hold)});
    }
    ~HeldRewrite() { Kill(); }
    HeldRewrite(const HeldRewrite&) = delete;
    HeldRewrite& operator=(const HeldRewrite&) = delete;

    // The step it is held at ("at Write"), once it is there.
    std::string AwaitHeld() {
        if (!process_.waitForStarted(kTimeoutMs)) {
            return std::string();
        }
        while (!process_.canReadLine() && process_.waitForReadyRead(kTimeoutMs)) {
        }
        return process_.readLine().trimmed().toStdString();
    }
    // As a run killed at that step ends: no step after it happens.
    void Kill() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kTimeoutMs);
        }
    }

private:
    QProcess process_;
};

// A hard-linked file whose rewrite in place was killed after its first bytes were written
// (the copy of its original is beside it, and the journal names both): the window puts it back
// as soon as it starts, before a file is dropped on it, and the journal's entry and the copy go.
void ProgramTest::startPutsBackAFileAKilledRewriteInPlaceTore() {
    const std::string folder = dir_->Path() + "/files";
    const std::string other = dir_->Path() + "/other";
    const std::string state = dir_->Path() + "/state";
    for (const std::string& made : {folder, other, state}) {
        QVERIFY(::mkdir(made.c_str(), 0755) == 0);
    }
    // The writer and the program keep their journal in the test's own folder.
    const EnvironmentChange journal("XDG_STATE_HOME", state);
    const std::string file = folder + "/sprite.bmp";
    const std::string content = dir_->Path() + "/fixed.bmp";
    const Bytes original = EdgeBmp();
    const Bytes fixed = FixedEdgeBmp();
    WriteFileBytes(file, original);
    WriteFileBytes(content, fixed);
    QVERIFY(::link(file.c_str(), (other + "/sprite.bmp").c_str()) == 0);
    {
        // The copy's four steps, then the file's own first write.
        constexpr int kFirstWriteIntoTheFile = 5;
        HeldRewrite writer(file, content, kFirstWriteIntoTheFile);
        QCOMPARE(writer.AwaitHeld(), std::string("at Write"));
        // Cut short halfway between the first byte the rewrite changes and the end, the new
        // content over the old, as a killed write leaves it.
        QCOMPARE(fixed.size(), original.size());
        const auto changed = static_cast<size_t>(
            std::mismatch(fixed.begin(), fixed.end(), original.begin()).first - fixed.begin());
        const auto written = static_cast<ssize_t>(changed + (fixed.size() - changed + 1) / 2);
        const int fd = ::open(file.c_str(), O_WRONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::pwrite(fd, fixed.data(), static_cast<size_t>(written), 0), written);
        ::close(fd);
        writer.Kill();
    }
    QVERIFY(ReadFileBytes(other + "/sprite.bmp") != original);
    Program program(bin_, home_, configHome_);
    QVERIFY(!program.Start().isEmpty());
    QVERIFY(ReadFileBytes(file) == original);
    QVERIFY(ReadFileBytes(other + "/sprite.bmp") == original);
    QCOMPARE(testsupport::ListFolder(folder), std::vector<std::string>{"sprite.bmp"});
    QCOMPARE(testsupport::ListFolder(state + "/quillarex-alpha/rewrites"),
             std::vector<std::string>{});
    QVERIFY(program.EndWith(SIGTERM));
}

int RunProgramTests(int argc, char** argv) {
    ProgramTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ProgramTest.moc"
