// The main window on a real Qt platform (offscreen, or an X server): its controls, its settings
// file, and batches started by drops, through to the files on disk.
#include <sys/stat.h>

#include <QCheckBox>
#include <QGlyphRun>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStyle>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "WindowTestSupport.h"
#include "app/window/TrackBar.h"
#include "platform/TMemoryStream.h"
#include "png/TChunkIHDR.h"
#include "png/TPNGObject.h"

using namespace windowtest;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// An upper limit, not a delay: the wait ends as soon as the status appears.
constexpr int kBatchTimeoutMs = 15000;

std::string Text(const QString& text) {
    return text.toStdString();
}

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The bytes are taken over undecoded, so CRLF endings and bytes that are not UTF-8 stay visible to
// the comparisons.
std::string ReadText(const std::string& path) {
    const Bytes bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

// The parent must exist and the folder must not. A failed QVERIFY returns from this helper only,
// so the calling test runs on with the failure recorded.
void MakeDir(const std::string& path) {
    QVERIFY(::mkdir(path.c_str(), 0755) == 0);
}

// Sets or unsets an environment variable for one test and puts the old value back.
class EnvironmentOverride {
public:
    // A null value unsets the variable. The initialisers take the old state before the body
    // changes it, and had_ keeps a variable that was set to empty apart from one that was not set.
    EnvironmentOverride(const char* name, const char* value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value) {
            qputenv(name, value);
        } else {
            qunsetenv(name);
        }
    }
    ~EnvironmentOverride() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    // A copy would put the old value back a second time, possibly over a later override.
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    bool had_;
    QByteArray old_;
};

// What ProcessFile had shown, and had read from the controls, when it handed a file on.
struct FileSeen {
    std::string path;
    std::string status;
    int progress;
    // A copy, so it stays valid after the FileWork call that supplied the reference has returned.
    PipelineControls controls;
};

}  // namespace

// Qt Test calls init and cleanup around each test and each data row, so every row gets a fresh
// folder and form. A slot ending in _data supplies the rows for the slot of the same name. Most
// tests open the form, hook its FileWork with RecordFiles, drop paths on it, and then either let
// Timer1 drive the batch or stop it and tick by hand.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controlsSitWhereDesigned_data();
    void controlsSitWhereDesigned();
    void windowIsFixedAndHasNoMaximiseButton();
    void onlyColorFillCheckHasAHint();
    void japaneseTextsHaveGlyphs();
    void trackTipShowsPositionLeftOfThumb();

    void settingsFileLoadedAndWritten_data();
    void settingsFileLoadedAndWritten();
    void onTopFromSettingsStartsOnTopAndTakesDrops();
    void settingsLiveWhereTheProgramMayWrite_data();
    void settingsLiveWhereTheProgramMayWrite();
    void onTopToggleKeepsWindowShown();

    void dropRunsBatchThroughToCompletion();
    void dropOnEditBoxStartsBatch();
    void statusAndProgressShownPerFile();
    void dropsRefusedWhileRunningUntilOnTopToggled();
    void dropOfOtherFilesCompletesEmpty();
    void escapeAbortsAfterTheCurrentFile();
    void typedSettingsReachProcessFile_data();
    void typedSettingsReachProcessFile();
    void typedSettingsChangeTheFile();
    void mixedFolderTouchesOnlyWhatItMust();

private:
    void OpenForm();
    void OpenFormIn(const std::string& folder);
    void RecordFiles(bool runPipeline);
    void WaitForStatus(const char* status);

    std::unique_ptr<TempDir> dir_;
    // Shared with the form through MakeForm; setting it stands in for holding the Escape key down.
    std::shared_ptr<bool> escape_;
    std::unique_ptr<TForm1> form_;
    // One entry per file handed to FileWork, in the order of the calls.
    std::vector<FileSeen> seen_;
};

void WindowTest::init() {
    dir_ = std::make_unique<TempDir>();
    escape_ = std::make_shared<bool>(false);
    seen_.clear();
}

void WindowTest::cleanup() {
    // The form goes first, because its settings are still written while it is being closed and
    // destroyed, and they may go into this folder.
    form_.reset();
    dir_.reset();
}

void WindowTest::OpenForm() {
    OpenFormIn(dir_->Path());
}

void WindowTest::OpenFormIn(const std::string& folder) {
    // The assignment destroys an old form only after the new one is built. A test that opens twice
    // therefore resets form_ in between, so that the first form's settings are on disk before the
    // second reads them.
    form_ = MakeForm(folder, escape_);
    form_->show();
    // Key clicks, drops and geometry checks need a window that is really on screen, not one merely
    // asked to show.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

// Call this after OpenForm, since the hook belongs to the form and is lost with it. With
// runPipeline false nothing touches the disk here, so tests can drop paths of files that do not
// exist.
void WindowTest::RecordFiles(bool runPipeline) {
    form_->FileWork = [this, runPipeline](const std::string& path,
                                          const PipelineControls& controls) {
        // Recorded before the work starts, so status and progress are what the user sees while
        // this file is being processed.
        seen_.push_back(
            {path, Text(form_->LogLabel->text()), form_->ProgressBar1->value(), controls});
        if (runPipeline) {
            DispatchFile(path, controls);
        }
    };
}

// Polls while the event loop runs, which lets Timer1 move the batch on. With the timer stopped the
// status would not change, so those tests call Timer1Timer themselves.
void WindowTest::WaitForStatus(const char* status) {
    QTRY_COMPARE_WITH_TIMEOUT(form_->LogLabel->text(), Utf8(status), kBatchTimeoutMs);
}

// Positions are relative to the parent widget, so a control in a group box is measured from that
// box, not from the window.
void WindowTest::controlsSitWhereDesigned_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    const char* window = "Form1";
    struct Row {
        const char* name;
        const char* parent;
        QRect geometry;
        const char* text;
    };
    const Row rows[] = {
        {"GroupBox1", window, {8, 8, 449, 169}, "設定"},
        {"GroupBox2", window, {8, 187, 449, 74}, "処理"},
        {"SubSerchCheck", "GroupBox1", {12, 135, 151, 17}, "サブフォルダ内も検索する"},
        {"AlphaEdit", "GroupBox1", {16, 43, 69, 21}, ""},
        {"PNGLevelTrack", "GroupBox1", {231, 43, 211, 29}, ""},
        {"OnTopCheck", "GroupBox1", {236, 135, 97, 17}, "常に手前に表示"},
        {"LevelKeepCheck", "GroupBox1", {236, 78, 153, 17}, "圧縮レベルを維持する"},
        {"ColorFillEdit", "GroupBox1", {16, 101, 69, 21}, "$000000"},
        {"ColorFillCheck", "GroupBox1", {12, 78, 189, 17}, "透明部分を指定色で塗りつぶす。"},
        {"ProgressBar1", "GroupBox2", {12, 43, 425, 17}, ""},
        // Labels size themselves to their text: only their place is fixed.
        {"Label1", window, {8, 276, 0, 0}, "※フォルダ、ファイルをＤ＆Ｄしてください。"},
        {"Label5", window, {351, 276, 0, 0}, "（[esc]で処理を中断）"},
        {"Label2", "GroupBox1", {12, 24, 0, 0}, "・指定以下のAlpha値を透明として扱う。"},
        {"Label3", "GroupBox1", {236, 24, 0, 0}, "・PNG圧縮レベル設定"},
        {"Label4", "GroupBox1", {91, 46, 0, 0}, "(0～255)"},
        {"Label6", "GroupBox1", {91, 104, 0, 0}, "($000000～$FFFFFF)"},
        {"LogLabel", "GroupBox2", {12, 24, 0, 0}, "..."},
    };
    for (const Row& row : rows) {
        // Qt Test stores a plain char pointer as a QString, which fits the name and parent
        // columns; the Japanese text is decoded explicitly as UTF-8.
        QTest::newRow(row.name) << row.name << row.parent << row.geometry << Utf8(row.text);
    }
}

void WindowTest::controlsSitWhereDesigned() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    OpenForm();
    // The search is by object name and goes down through the group boxes, so the parent is checked
    // separately.
    auto* widget = form_->findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->pos(), geometry.topLeft());
    // A row with size 0 by 0, such as Label1, skips the exact size check; its width is compared
    // with the size hint below instead.
    if (!geometry.size().isEmpty()) {
        QCOMPARE(widget->size(), geometry.size());
    }
    QString shown;
    // The progress bar and the track bar match none of these types, so their text stays empty, as
    // their rows expect.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        shown = label->text();
        // A label narrower than its hint would cut off its text.
        QVERIFY(label->width() >= label->sizeHint().width());
    } else if (auto* box = qobject_cast<QAbstractButton*>(widget)) {
        shown = box->text();
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        shown = group->title();
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        shown = edit->text();
        // An edit box that took drops itself would insert the path as text instead of leaving the
        // drop to the form.
        QVERIFY(!edit->acceptDrops());
    }
    QCOMPARE(shown, text);
}

void WindowTest::windowIsFixedAndHasNoMaximiseButton() {
    OpenForm();
    QCOMPARE(form_->windowTitle(), Utf8("Quillarex Alpha境界線色漏れ対策"));
    QCOMPARE(form_->size(), QSize(462, 297));
    // Equal minimum and maximum sizes are what stop the user from resizing the window.
    QCOMPARE(form_->minimumSize(), form_->maximumSize());
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(form_->acceptDrops());
    QCOMPARE(form_->Timer1->interval(), 20);
    QCOMPARE(form_->Timer1->timerType(), Qt::PreciseTimer);
    QVERIFY(form_->Timer1->isActive());
    QCOMPARE(form_->PNGLevelTrack->minimum(), 0);
    QCOMPARE(form_->PNGLevelTrack->maximum(), 9);
    QCOMPARE(form_->ProgressBar1->maximum(), 100);
    // family() gives the requested name, not the font actually found, so this holds on machines
    // without Tahoma too.
    QCOMPARE(form_->font().family(), QStringLiteral("Tahoma"));
    const QRect screen = form_->screen()->availableGeometry();
    // Centred as a whole; the frame is not known before the window is first shown.
    QVERIFY(qAbs(form_->geometry().center().x() - screen.center().x()) <= 4);
    QVERIFY(qAbs(form_->geometry().center().y() - screen.center().y()) <= 16);
}

void WindowTest::onlyColorFillCheckHasAHint() {
    OpenForm();
    // The search is recursive, so controls inside the group boxes are covered as well.
    for (QWidget* widget : form_->findChildren<QWidget*>()) {
        if (widget == form_->ColorFillCheck) {
            QCOMPARE(widget->toolTip(),
                     Utf8("透明部分の色を塗りつぶすことで、展開速度を速めます。"));
        } else {
            QVERIFY2(widget->toolTip().isEmpty(), qPrintable(widget->objectName()));
        }
    }
}

// Lays out each text the user can meet and looks for glyph index 0, which fonts use for a missing
// character. A font without Japanese would otherwise show boxes while all the string comparisons
// still passed.
void WindowTest::japaneseTextsHaveGlyphs() {
    OpenForm();
    // These are not on any label when the window opens, so the loops below would miss them.
    QStringList texts = {form_->windowTitle(),   form_->ColorFillCheck->toolTip(),
                         Utf8(kStatusSearching), Utf8(kStatusDone),
                         Utf8(kStatusAborted),   Utf8("処理：画像.png")};
    for (QLabel* label : form_->findChildren<QLabel*>()) {
        texts << label->text();
    }
    for (QAbstractButton* box : form_->findChildren<QAbstractButton*>()) {
        texts << box->text();
    }
    texts << form_->GroupBox1->title() << form_->GroupBox2->title();
    for (const QString& text : texts) {
        // The layout also applies font fallback, so a character counts as present when any
        // substitute font supplies it. Without a line between beginLayout and endLayout there
        // would be no glyph runs to check.
        QTextLayout layout(text, form_->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns()) {
            QVERIFY2(!run.glyphIndexes().contains(0), qPrintable("no glyph in: " + text));
        }
    }
}

void WindowTest::trackTipShowsPositionLeftOfThumb() {
    OpenForm();
    TrackBar* track = form_->PNGLevelTrack;
    QLabel* tip = track->PositionTip();
    QVERIFY(!tip->isVisible());
    // Puts the slider in its pressed state without a mouse, so the result does not depend on where
    // a style draws the thumb.
    track->setSliderDown(true);
    QVERIFY(tip->isVisible());
    track->setSliderPosition(2);
    QCOMPARE(tip->text(), QStringLiteral("2"));
    const QRect atTwo = tip->geometry();
    track->setSliderPosition(7);
    QCOMPARE(tip->text(), QStringLiteral("7"));
    const QRect atSeven = tip->geometry();
    QVERIFY(atSeven.left() > atTwo.left());
    // Left of the thumb: the thumb's centre at 7 lies right of the tip's right edge.
    const int thumbCentre =
        track->mapToGlobal(QPoint(QStyle::sliderPositionFromValue(0, 9, 7, track->width()), 0)).x();
    QVERIFY(atSeven.right() < thumbCentre);
    track->setSliderDown(false);
    QVERIFY(!tip->isVisible());
    // Letting go must keep the dragged position as the value, not fall back to the one before the
    // press.
    QCOMPARE(track->value(), 7);
}

void WindowTest::settingsFileLoadedAndWritten_data() {
    QTest::addColumn<QByteArray>("before");  // empty: no file
    QTest::addColumn<QString>("alphaShown");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("fillShown");
    QTest::addColumn<bool>("fillTicked");
    QTest::addColumn<QString>("alphaTyped");  // "-" leaves the box as loaded
    QTest::addColumn<QByteArray>("after");

    const QString keep = QStringLiteral("-");
    // With no file the defaults are written out in full, but an empty alpha box gets no AlphaLimit
    // line.
    QTest::newRow("first run") << QByteArray() << QString() << 4 << QString("$000000") << false
                               << keep
                               << QByteArray(
                                      "SubDirectorySerch=0\r\nPNGLevel=4\r\nOnTop=0\r\n"
                                      "LevelKeep=0\r\nColorFill=$000000\r\n"
                                      "ColorFillEnable=0\r\n");
    // Existing lines keep their place, and the comment and the unknown key survive. Level 15 is
    // cut to 9, decimal 255 becomes $0000FF, LF endings become CRLF, and missing keys are added at
    // the end.
    QTest::newRow("keys in any case rewritten in place")
        << QByteArray("colorfillenable=1\n; mine\nPNGLevel=15\nColorFill=255\nx=y\n") << QString()
        << 9 << QString("$0000FF") << true << keep
        << QByteArray(
               "ColorFillEnable=1\r\n; mine\r\nPNGLevel=9\r\nColorFill=$0000FF\r\nx=y\r\n"
               "SubDirectorySerch=0\r\nOnTop=0\r\nLevelKeep=0\r\n");
    // The box can only show replacement characters for these bytes, so writing its text back would
    // destroy them; an unchanged box must give the original bytes. Level -3 is raised to 0.
    QTest::newRow("bytes that are not UTF-8 written back untouched")
        << QByteArray("AlphaLimit=\xFF\xFE!\r\nPNGLevel=-3\r\n") << QString::fromUtf8("\xFF\xFE!")
        << 0 << QString("$000000") << false << keep
        << QByteArray(
               "AlphaLimit=\xFF\xFE!\r\nPNGLevel=0\r\nSubDirectorySerch=0\r\nOnTop=0\r\n"
               "LevelKeep=0\r\nColorFill=$000000\r\nColorFillEnable=0\r\n");
    // An empty alphaTyped clears the box, unlike the dash. Fill -1 is shown and stored as its
    // 32-bit pattern, $FFFFFFFF.
    QTest::newRow("cleared alpha box removes its line")
        << QByteArray("AlphaLimit=abc\r\nColorFill=-1\r\n") << QString("abc") << 4
        << QString("$FFFFFFFF") << false << QString()
        << QByteArray(
               "ColorFill=$FFFFFFFF\r\nSubDirectorySerch=0\r\nPNGLevel=4\r\nOnTop=0\r\n"
               "LevelKeep=0\r\nColorFillEnable=0\r\n");
    // Once the user has changed the box, its text replaces the undecodable byte and is stored as
    // UTF-8.
    QTest::newRow("typed alpha is stored as typed")
        << QByteArray("AlphaLimit=\xFF\r\n") << QString::fromUtf8("\xFF") << 4 << QString("$000000")
        << false << Utf8("名前")
        << QByteArray(
               "AlphaLimit=名前\r\nSubDirectorySerch=0\r\nPNGLevel=4\r\nOnTop=0\r\n"
               "LevelKeep=0\r\nColorFill=$000000\r\nColorFillEnable=0\r\n");
}

// Checks three stages in turn: what the controls show after loading, that the file is unchanged
// while the window is open, and the exact bytes written at the end.
void WindowTest::settingsFileLoadedAndWritten() {
    QFETCH(QByteArray, before);
    QFETCH(QString, alphaShown);
    QFETCH(int, level);
    QFETCH(QString, fillShown);
    QFETCH(bool, fillTicked);
    QFETCH(QString, alphaTyped);
    QFETCH(QByteArray, after);
    const std::string config = dir_->Path() + "/config.txt";
    if (!before.isEmpty()) {
        WriteText(config, before.toStdString());
    }
    OpenForm();
    QCOMPARE(form_->AlphaEdit->text(), alphaShown);
    QCOMPARE(form_->PNGLevelTrack->value(), level);
    QCOMPARE(form_->ColorFillEdit->text(), fillShown);
    QCOMPARE(form_->ColorFillCheck->isChecked(), fillTicked);
    if (alphaTyped != QStringLiteral("-")) {
        // Clearing comes first even when the new text is empty, which is how the row for a cleared
        // box works.
        form_->AlphaEdit->clear();
        form_->AlphaEdit->insert(alphaTyped);  // as an input method would
    }
    // Nothing is written while the window is open.
    QCOMPARE(testsupport::PathExists(config), !before.isEmpty());
    if (!before.isEmpty()) {
        QCOMPARE(ReadText(config), before.toStdString());
    }
    form_->close();
    // The file is read only after the form is gone, when nothing more can be written to it.
    form_.reset();
    // Compared as bytes, so line order and CRLF endings count too.
    QCOMPARE(QByteArray::fromStdString(ReadText(config)), after);
}

void WindowTest::onTopFromSettingsStartsOnTopAndTakesDrops() {
    WriteText(dir_->Path() + "/config.txt", "OnTop=1\r\n");
    OpenForm();
    QVERIFY(form_->OnTopCheck->isChecked());
    QVERIFY(form_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The widget's flag alone could be set without reaching the window system, so the native
    // window's flag is checked as well.
    QVERIFY(form_->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(form_->isVisible());
    QVERIFY(form_->acceptDrops());
    // No x.png exists here; a drag is accepted on the strength of its path alone.
    QVERIFY(DragEnterAccepted(form_.get(), {dir_->Path() + "/x.png"}));
}

void WindowTest::settingsLiveWhereTheProgramMayWrite_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QByteArray>("site");        // config.txt beside the program; empty for none
    QTest::addColumn<QByteArray>("configHome");  // "-" for unset
    QTest::addColumn<QString>("written");        // where the change goes, below the test's folder
    QTest::addColumn<int>("firstLevel");
    const QByteArray none;
    const QByteArray site("; site\r\nPNGLevel=7\r\n");
    // XDG_CONFIG_HOME is set here too, but a writable program folder wins over it.
    QTest::newRow("portable folder") << false << site << QByteArray("xdg") << "bin/config.txt" << 7;
    QTest::newRow("read-only folder without config.txt")
        << true << none << QByteArray("xdg") << "xdg/quillarex-alpha/config.txt" << 4;
    // The site's file still supplies the first level, 7, although the change must go to the user's
    // own folder.
    QTest::newRow("read-only folder with config.txt")
        << true << site << QByteArray("xdg") << "xdg/quillarex-alpha/config.txt" << 7;
    QTest::newRow("XDG_CONFIG_HOME unset")
        << true << none << QByteArray("-") << "home/.config/quillarex-alpha/config.txt" << 4;
    // The XDG rules accept absolute paths only, so a relative value counts as unset and the path
    // under HOME is used.
    QTest::newRow("XDG_CONFIG_HOME relative") << true << site << QByteArray("relative/xdg")
                                              << "home/.config/quillarex-alpha/config.txt" << 7;
}

// A first start, a change, a close, and a second start that must show the change. The file
// beside a read-only program stays as the site made it; nothing else is written anywhere.
void WindowTest::settingsLiveWhereTheProgramMayWrite() {
    QFETCH(bool, readOnly);
    QFETCH(QByteArray, site);
    QFETCH(QByteArray, configHome);
    QFETCH(QString, written);
    QFETCH(int, firstLevel);
    const std::string program = dir_->Path() + "/bin";
    MakeDir(program);
    MakeDir(dir_->Path() + "/home");
    if (!site.isEmpty()) {
        WriteText(program + "/config.txt", site.toStdString());
    }
    if (readOnly) {
        // Takes away the right to create files in the folder. The read-only rows need an ordinary
        // user, because root may write regardless of these mode bits.
        QVERIFY(::chmod(program.c_str(), 0555) == 0);
    }
    const std::string absoluteXdg = dir_->Path() + "/" + configHome.toStdString();
    // Both overrides stay in force until the test ends, covering both starts and keeping the real
    // user's settings out of it.
    const EnvironmentOverride home("HOME", (dir_->Path() + "/home").c_str());
    // A dash unsets the variable and the relative value is passed as it stands; the remaining
    // value, xdg, is turned into an absolute path inside the test's folder.
    const EnvironmentOverride xdg("XDG_CONFIG_HOME", configHome == "-" ? nullptr
                                                     : configHome.startsWith("rel")
                                                         ? configHome.constData()
                                                         : absoluteXdg.c_str());
    const std::string target = dir_->Path() + "/" + written.toStdString();

    OpenFormIn(program);
    QCOMPARE(form_->PNGLevelTrack->value(), firstLevel);
    // Home moves the slider to 0, which differs from both possible first levels, 4 and 7, so the
    // change cannot be mistaken for a default.
    QTest::keyClick(form_->PNGLevelTrack, Qt::Key_Home);
    form_.reset();
    QVERIFY2(testsupport::PathExists(target), target.c_str());
    QVERIFY(ReadText(target).find("PNGLevel=0\r\n") != std::string::npos);

    OpenFormIn(program);
    // In the row with both a site file and a user file this shows that the user's 0 wins over the
    // site's 7.
    QCOMPARE(form_->PNGLevelTrack->value(), 0);
    form_.reset();

    const std::vector<std::string> besideProgram = testsupport::ListFolder(program);
    // Only a read-only folder without a site file stays empty. The others hold just config.txt, so
    // a leftover temporary file would show up here.
    QCOMPARE(besideProgram.size(), site.isEmpty() && readOnly ? size_t{0} : size_t{1});
    if (readOnly && !site.isEmpty()) {
        QCOMPARE(QByteArray::fromStdString(ReadText(program + "/config.txt")), site);
    }
    // The comparison depends on order, so the names stand alphabetically. Settings under
    // home/.config add no entry at this level, and the portable row must not create xdg even
    // though the variable points there.
    std::vector<std::string> made = {"bin", "home"};
    if (written.startsWith("xdg/")) {
        made.push_back("xdg");
    }
    QCOMPARE(testsupport::ListFolder(dir_->Path()), made);
}

// Qt hides a widget when its window flags change and may create a new native window. Visibility,
// position and drop handling could each get lost on the way, so all are checked after switching on
// and again after switching off.
void WindowTest::onTopToggleKeepsWindowShown() {
    OpenForm();
    const QPoint place = form_->pos();
    for (bool on : {true, false}) {
        QTest::keyClick(form_->OnTopCheck, Qt::Key_Space);
        QCOMPARE(form_->OnTopCheck->isChecked(), on);
        QCOMPARE(form_->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), on);
        QVERIFY(form_->isVisible());
        QCOMPARE(form_->pos(), place);
        QVERIFY(DragEnterAccepted(form_.get(), {dir_->Path() + "/x.png"}));
    }
}

void WindowTest::dropRunsBatchThroughToCompletion() {
    const std::string root = dir_->Path() + "/drop";
    const std::string other = dir_->Path() + "/other";
    MakeDir(root);
    MakeDir(root + "/sub");
    MakeDir(root + "/v1.2");
    MakeDir(other);
    // The names cover an upper-case extension, a space with Japanese characters, bytes that are
    // not UTF-8, and a literal %41 that must not be decoded to A on the way through the drop.
    const std::vector<std::string> fixed = {root + "/a.bmp", root + "/sub/c.BMP",
                                            other + "/画像 1.bmp", other + "/\xFF\xFE%41.bmp"};
    // Left out of the search are a folder with a dot in its name, a hidden file, and a file whose
    // last extension is not an image's.
    const std::vector<std::string> untouched = {root + "/v1.2/d.bmp", root + "/.hidden.bmp",
                                                root + "/e.bmp.txt"};
    for (const auto& group : {fixed, untouched}) {
        for (const std::string& path : group) {
            WriteFileBytes(path, EdgeBmp());
        }
    }
    OpenForm();
    RecordFiles(true);
    // Ticks the subfolder search, without which sub/c.BMP would not be expected.
    QTest::keyClick(form_->SubSerchCheck, Qt::Key_Space);
    // The first two files are to be found by searching root; the other two are dropped directly.
    QVERIFY(DropOnCentre(form_->GroupBox2, {root, fixed[2], fixed[3]}));
    // The drop only sets the batch up; this status is visible before the first timer tick.
    QCOMPARE(form_->LogLabel->text(), Utf8(kStatusSearching));
    WaitForStatus(kStatusDone);
    QCOMPARE(form_->ProgressBar1->value(), 100);
    QCOMPARE(form_->BatchState(), int32_t{BatchDriver::Idle});
    QVERIFY(form_->acceptDrops());
    // Equal counts also show that the untouched files were not even handed on.
    QCOMPARE(seen_.size(), fixed.size());
    for (const std::string& path : fixed) {
        QVERIFY2(ReadFileBytes(path) == FixedEdgeBmp(), path.c_str());
    }
    for (const std::string& path : untouched) {
        QVERIFY2(ReadFileBytes(path) == EdgeBmp(), path.c_str());
    }
}

void WindowTest::dropOnEditBoxStartsBatch() {
    const std::string file = dir_->Path() + "/a.bmp";
    WriteFileBytes(file, EdgeBmp());
    OpenForm();
    RecordFiles(true);
    for (QLineEdit* edit : {form_->AlphaEdit, form_->ColorFillEdit}) {
        const QString before = edit->text();
        QVERIFY(DropOnCentre(edit, {file}));
        // The drop sets the searching status again, so the second round cannot pass on the done
        // status left by the first.
        WaitForStatus(kStatusDone);
        QCOMPARE(edit->text(), before);
    }
    QCOMPARE(seen_.size(), size_t{2});
    // The same file went through twice, so this also shows that a file already fixed comes out
    // unchanged.
    QVERIFY(ReadFileBytes(file) == FixedEdgeBmp());
}

void WindowTest::statusAndProgressShownPerFile() {
    OpenForm();
    RecordFiles(false);
    // Each later call to Timer1Timer then advances the batch by exactly one step, however slow the
    // machine is.
    form_->Timer1->stop();  // ticks by hand
    const std::string d = dir_->Path();
    QVERIFY(DropOnCentre(form_.get(), {d + "/a.bmp", d + "/b.png", d + "/Icon.BMP"}));
    for (int tick = 0; tick < 3; ++tick) {
        form_->Timer1Timer();
    }
    QCOMPARE(seen_.size(), size_t{3});
    // Progress is the share of files already finished, rounded: 0 of 3 gives 0, 1 of 3 gives 33
    // and 2 of 3 gives 67. The status shows the file name without its folder.
    const std::pair<std::string, int> expected[] = {
        {"処理：a.bmp", 0}, {"処理：b.png", 33}, {"処理：Icon.BMP", 67}};
    for (size_t i = 0; i < 3; ++i) {
        QCOMPARE(seen_[i].status, expected[i].first);
        QCOMPARE(seen_[i].progress, expected[i].second);
    }
    // Handing on the last file ends the list, but the done status and 100 percent appear only on
    // the following tick.
    QCOMPARE(form_->BatchState(), int32_t{BatchDriver::Finished});
    form_->Timer1Timer();
    QCOMPARE(form_->LogLabel->text(), Utf8(kStatusDone));
    QCOMPARE(form_->ProgressBar1->value(), 100);
}

void WindowTest::dropsRefusedWhileRunningUntilOnTopToggled() {
    OpenForm();
    RecordFiles(false);
    form_->Timer1->stop();
    const std::string d = dir_->Path();
    QVERIFY(DropOnCentre(form_.get(), {d + "/1.bmp", d + "/2.bmp"}));
    // One tick hands on 1.bmp and leaves 2.bmp waiting, so the batch is in the middle of its list.
    form_->Timer1Timer();
    QVERIFY(!form_->acceptDrops());
    QVERIFY(!DragEnterAccepted(form_.get(), {d + "/late.bmp"}));
    QVERIFY(!DropOnCentre(form_.get(), {d + "/late.bmp"}));
    // The refused drop must not have joined the running list either.
    QCOMPARE(form_->FileTask()->Files.Count(), 2);

    // The stay-on-top box is the way out of a batch that ignored drops: once clicked, a new
    // drop is taken and starts over.
    QTest::keyClick(form_->OnTopCheck, Qt::Key_Space);
    QVERIFY(form_->acceptDrops());
    QVERIFY(DropOnCentre(form_.get(), {d + "/new.bmp"}));
    // The index is back at the start of a new list, not carried over from the old one.
    QCOMPARE(form_->FileTask()->NextIndex, 0);
    // The first tick hands on new.bmp and the second shows the done status.
    form_->Timer1Timer();
    form_->Timer1Timer();
    QCOMPARE(form_->LogLabel->text(), Utf8(kStatusDone));
    // 2.bmp, still waiting when the new drop came, is dropped for good and not resumed.
    QCOMPARE(seen_.size(), size_t{2});
    QCOMPARE(seen_[0].path, d + "/1.bmp");
    QCOMPARE(seen_[1].path, d + "/new.bmp");
}

// A drop with no image in it still goes through the normal course. The first tick finds nothing to
// hand on and leaves the status alone, and the second one completes.
void WindowTest::dropOfOtherFilesCompletesEmpty() {
    OpenForm();
    RecordFiles(false);
    form_->Timer1->stop();
    QVERIFY(DropOnCentre(form_.get(), {dir_->Path() + "/notes.txt"}));
    QCOMPARE(form_->LogLabel->text(), Utf8(kStatusSearching));
    form_->Timer1Timer();
    QCOMPARE(form_->LogLabel->text(), Utf8(kStatusSearching));
    form_->Timer1Timer();
    QCOMPARE(form_->LogLabel->text(), Utf8(kStatusDone));
    QCOMPARE(form_->ProgressBar1->value(), 100);
    QVERIFY(seen_.empty());
}

void WindowTest::escapeAbortsAfterTheCurrentFile() {
    const std::string d = dir_->Path();
    for (const char* name : {"/1.bmp", "/2.bmp", "/3.bmp"}) {
        WriteFileBytes(d + name, EdgeBmp());
    }
    OpenForm();
    // Used instead of RecordFiles because the escape flag has to change in the middle of the
    // batch. Status and progress are not checked here, so they are filled with blanks.
    form_->FileWork = [this](const std::string& path, const PipelineControls& controls) {
        seen_.push_back({path, "", 0, controls});
        *escape_ = seen_.size() == 2;  // held while the second file is worked on
        DispatchFile(path, controls);
    };
    QVERIFY(DropOnCentre(form_.get(), {d + "/1.bmp", d + "/2.bmp", d + "/3.bmp"}));
    WaitForStatus(kStatusAborted);
    *escape_ = false;
    // An aborted batch puts the bar back to 0, where a completed one leaves it at 100.
    QCOMPARE(form_->ProgressBar1->value(), 0);
    QVERIFY(form_->acceptDrops());
    // At 20 ms per tick this leaves time for about five more.
    QTest::qWait(100);  // later ticks must not pick the batch up again
    QCOMPARE(seen_.size(), size_t{2});
    // The file in hand when Escape was held is still finished completely, while the next one keeps
    // its bytes.
    QVERIFY(ReadFileBytes(d + "/2.bmp") == FixedEdgeBmp());
    QVERIFY(ReadFileBytes(d + "/3.bmp") == EdgeBmp());
}

// An empty fill leaves the box at its default, and levelKey 0 means no key is pressed.
void WindowTest::typedSettingsReachProcessFile_data() {
    QTest::addColumn<QString>("alpha");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<bool>("tickFill");
    QTest::addColumn<int>("levelKey");
    QTest::addColumn<bool>("tickKeep");
    QTest::addColumn<int>("level");
    QTest::newRow("defaults") << QString() << QString() << false << 0 << false << 4;
    QTest::newRow("threshold, fill and level 9")
        << QString("128") << QString("$FF8000") << true << int(Qt::Key_End) << false << 9;
    // The leading space and the x12 must arrive exactly as typed, which shows that the form does
    // not parse or tidy the text.
    QTest::newRow("level 0 kept") << QString(" 7") << QString("x12") << false << int(Qt::Key_Home)
                                  << true << 0;
    // Right moves the slider one step up from the default 4, giving 5.
    QTest::newRow("one step up") << QString("abc") << QString("-1") << true << int(Qt::Key_Right)
                                 << true << 5;
}

// Works the controls through the keyboard, as a user would, and compares them with what FileWork
// receives for a single dropped file.
void WindowTest::typedSettingsReachProcessFile() {
    QFETCH(QString, alpha);
    QFETCH(QString, fill);
    QFETCH(bool, tickFill);
    QFETCH(int, levelKey);
    QFETCH(bool, tickKeep);
    QFETCH(int, level);
    OpenForm();
    RecordFiles(false);
    form_->Timer1->stop();
    QTest::keyClicks(form_->AlphaEdit, alpha);
    if (!fill.isEmpty()) {
        form_->ColorFillEdit->clear();
        QTest::keyClicks(form_->ColorFillEdit, fill);
    }
    if (tickFill) {
        QTest::keyClick(form_->ColorFillCheck, Qt::Key_Space);
    }
    if (levelKey != 0) {
        QTest::keyClick(form_->PNGLevelTrack, Qt::Key(levelKey));
    }
    if (tickKeep) {
        QTest::keyClick(form_->LevelKeepCheck, Qt::Key_Space);
    }
    QVERIFY(DropOnCentre(form_.get(), {dir_->Path() + "/a.png"}));
    form_->Timer1Timer();
    QCOMPARE(seen_.size(), size_t{1});
    const PipelineControls& got = seen_[0].controls;
    // Still the raw text at this point, so even abc gets through.
    QCOMPARE(QString::fromStdString(got.AlphaText), alpha);
    QCOMPARE(QString::fromStdString(got.ColorFillText), fill.isEmpty() ? QString("$000000") : fill);
    QCOMPARE(got.ColorFillChecked, tickFill);
    QCOMPARE(got.TrackLevel, level);
    QCOMPARE(got.LevelKeep, tickKeep);
}

void WindowTest::typedSettingsChangeTheFile() {
    // A faint pixel beside a clear one. Threshold 128 clears the faint one, and with nothing
    // visible left both take the fill colour; without settings the clear one would take the
    // faint pixel's colour instead.
    const std::string file = dir_->Path() + "/faint.bmp";
    // Alpha is the top byte: 0x64 is 100, below the threshold of 128, so the first pixel counts as
    // transparent. The second has alpha 0 already.
    WriteFileBytes(file, Make32BitBmp(2, 1, {0x640A141Eu, 0x00000000u}));
    OpenForm();
    RecordFiles(true);
    // The leading space here and the 0x prefix of the fill below must both be understood when the
    // text is turned into numbers.
    QTest::keyClicks(form_->AlphaEdit, " 128");
    form_->ColorFillEdit->clear();
    QTest::keyClicks(form_->ColorFillEdit, "0xff8000");
    QTest::keyClick(form_->ColorFillCheck, Qt::Key_Space);
    QVERIFY(DropOnCentre(form_.get(), {file}));
    WaitForStatus(kStatusDone);
    // Both pixels end with alpha 0 and the fill colour FF8000.
    QVERIFY(ReadFileBytes(file) == Make32BitBmp(2, 1, {0x00FF8000u, 0x00FF8000u}));
}

// Needs a QApplication to exist already, as the tests create widgets. qExec returns the number of
// failed tests, so 0 means success.
int RunWindowTests(int argc, char** argv) {
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

namespace {

// Loads a PNG file with the codec and gives its header fields.
THeaderFields PngHeaderOf(const std::string& path) {
    TMemoryStream stream;
    stream.LoadFromFile(path);
    TPNGObject image;
    image.ReadFromStream(stream);
    // Returned by value, because the image that owns the header is destroyed on leaving.
    return image.HeaderChunk()->HeaderFields;
}

// The batch rewrites files in place, so tests work on copies and leave the suite's own files
// alone.
void CopyFile(const std::string& from, const std::string& to) {
    WriteFileBytes(to, ReadFileBytes(from));
}

}  // namespace

// A folder as users have them: PNG files with and without alpha, BMP files of several kinds and
// other files. Each image is handed to the pipeline once; those with alpha come back as plain
// 8-bit RGBA, and everything else keeps its bytes.
void WindowTest::mixedFolderTouchesOnlyWhatItMust() {
    const std::string suite = testsupport::TestDataDir() + "/pngsuite/";
    const std::string root = dir_->Path() + "/assets";
    MakeDir(root);
    // These cover RGBA and grey with alpha, at 8 and 16 bits, one of them interlaced.
    const std::vector<std::string> withAlpha = {"basn6a08.png", "basn4a08.png", "basi6a16.png",
                                                "basn4a16.png"};
    // tbrn2c08 has transparency, but through a tRNS chunk and not an alpha channel, so it belongs
    // with the files left alone.
    const std::vector<std::string> withoutAlpha = {"basn2c08.png", "basn3p08.png", "tbrn2c08.png",
                                                   "basn0g16.png"};
    for (const auto& group : {withAlpha, withoutAlpha}) {
        for (const std::string& name : group) {
            CopyFile(suite + name, root + "/" + name);
        }
    }
    WriteFileBytes(root + "/edge.bmp", EdgeBmp());
    const Bytes notPng = EdgeBmp();  // BMP data behind a PNG name
    WriteFileBytes(root + "/bitmap-data.png", notPng);
    WriteText(root + "/notes.txt", "not an image");
    // The PNG signature cut one byte short, so the loader has to give up on it without stopping
    // the batch.
    WriteFileBytes(root + "/damaged.png", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A});

    // Taken before the drop, since the batch overwrites files in place and the originals would be
    // gone afterwards.
    std::vector<std::pair<std::string, Bytes>> untouched;
    for (const std::string& name : withoutAlpha) {
        untouched.emplace_back(root + "/" + name, ReadFileBytes(root + "/" + name));
    }
    for (const char* name : {"bitmap-data.png", "notes.txt", "damaged.png"}) {
        untouched.emplace_back(root + "/" + name, ReadFileBytes(root + "/" + name));
    }

    OpenForm();
    RecordFiles(true);
    QVERIFY(DropOnCentre(form_->GroupBox2, {root}));
    WaitForStatus(kStatusDone);
    QCOMPARE(form_->ProgressBar1->value(), 100);

    // Every .png and .bmp once, nothing else.
    std::vector<std::string> handed;
    for (const FileSeen& file : seen_) {
        handed.push_back(file.path);
    }
    // Sorting brings equal paths together, which adjacent_find needs in order to see a file handed
    // on twice.
    std::sort(handed.begin(), handed.end());
    QVERIFY(std::adjacent_find(handed.begin(), handed.end()) == handed.end());
    // Four with alpha, four without, and edge.bmp, bitmap-data.png and damaged.png make 11;
    // notes.txt is not among them. The two unusable PNG files count because they are picked by
    // extension, not by content.
    QCOMPARE(handed.size(), withAlpha.size() + withoutAlpha.size() + 3);

    for (const std::string& name : withAlpha) {
        const THeaderFields header = PngHeaderOf(root + "/" + name);
        // Colour type 6 is RGBA. The grey files must have gained colour channels, the 16-bit ones
        // come down to 8 bits, and basi6a16 loses its interlacing.
        QVERIFY2(header.ColorType == 6 && header.BitDepth == 8 && header.InterlaceMethod == 0,
                 name.c_str());
    }
    QVERIFY(ReadFileBytes(root + "/edge.bmp") == FixedEdgeBmp());
    for (const auto& [path, bytes] : untouched) {
        QVERIFY2(ReadFileBytes(path) == bytes, path.c_str());
    }
}

#include "WindowTest.moc"
