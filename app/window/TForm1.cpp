#include "app/window/TForm1.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "app/window/TrackBar.h"
#include "app/window/UriList.h"
#include "platform/FileSystem.h"
#include "platform/MemoryRelease.h"
#include "platform/TimerResolution.h"

namespace {

constexpr int kClientWidth = 462;
constexpr int kClientHeight = 297;
constexpr int kTimerIntervalMs = 20;
// Between batches nothing needs the memory a batch leaves behind; it goes back at the end of
// the batch, and again at this interval while the window waits, for what is freed later.
constexpr int kIdleReleaseIntervalMs = 10000;
constexpr const char* kUriListFormat = "text/uri-list";

QString FromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToBytes(const QString& text) {
    return text.toUtf8().toStdString();
}

// Labels size themselves to their text, as the window's design has them.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int left, int top) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const char* text, const QRect& rect) {
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(name);
    box->setGeometry(rect);
    return box;
}

// A file dropped on an edit box must reach the window rather than be pasted as text.
QLineEdit* MakeEdit(QWidget* parent, const char* name, const QRect& rect) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(rect);
    edit->setAcceptDrops(false);
    return edit;
}

std::vector<std::string> DroppedPaths(const QMimeData* data) {
    if (data == nullptr || !data->hasFormat(kUriListFormat)) {
        return {};
    }
    return LocalPathsFromUriList(data->data(kUriListFormat).toStdString());
}

// The files stay where they are: a drop is taken as a copy (or a link), never as a move, which
// would let the source delete what it believes it handed over.
bool TakeAsCopy(QDropEvent* event) {
    if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
    } else if (event->possibleActions() & Qt::LinkAction) {
        event->setDropAction(Qt::LinkAction);
    } else {
        return false;
    }
    event->accept();
    return true;
}

}  // namespace

TForm1::TForm1(TForm1Options options)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      escapeKey_(std::move(options.EscapeKey)),
      folder_(options.Folder.empty() ? ExecutableFolder() : options.Folder) {
    if (!escapeKey_) {
        escapeKey_ = CreatePlatformEscapeKeyState();
    }
    setObjectName("Form1");
    setWindowTitle(QString::fromUtf8("Quillarex Alpha境界線色漏れ対策"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    setFixedSize(kClientWidth, kClientHeight);
    CreateControls();
    PlaceInScreenCentre();
    FormCreate();
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::CreateControls() {
    Label1 = MakeLabel(this, "Label1", "※フォルダ、ファイルをＤ＆Ｄしてください。", 8, 276);
    Label5 = MakeLabel(this, "Label5", "（[esc]で処理を中断）", 351, 276);
    CreateSettingsGroup();
    CreateBatchGroup();
    SetTabOrder();

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(kTimerIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1->start();

    IdleTimer = new QTimer(this);
    IdleTimer->setObjectName("IdleTimer");
    IdleTimer->setInterval(kIdleReleaseIntervalMs);
    connect(IdleTimer, &QTimer::timeout, this, &TForm1::ReleaseIdleMemory);
}

void TForm1::CreateSettingsGroup() {
    GroupBox1 = new QGroupBox(QString::fromUtf8("設定"), this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(8, 8, 449, 169);
    Label2 = MakeLabel(GroupBox1, "Label2", "・指定以下のAlpha値を透明として扱う。", 12, 24);
    Label3 = MakeLabel(GroupBox1, "Label3", "・PNG圧縮レベル設定", 236, 24);
    Label4 = MakeLabel(GroupBox1, "Label4", "(0～255)", 91, 46);
    Label6 = MakeLabel(GroupBox1, "Label6", "($000000～$FFFFFF)", 91, 104);

    SubSerchCheck = MakeCheckBox(GroupBox1, "SubSerchCheck", "サブフォルダ内も検索する",
                                 QRect(12, 135, 151, 17));
    AlphaEdit = MakeEdit(GroupBox1, "AlphaEdit", QRect(16, 43, 69, 21));

    PNGLevelTrack = new TrackBar(GroupBox1);
    PNGLevelTrack->setObjectName("PNGLevelTrack");
    PNGLevelTrack->setGeometry(231, 43, 211, 29);
    PNGLevelTrack->setRange(0, 9);
    PNGLevelTrack->setTickPosition(QSlider::TicksBelow);
    PNGLevelTrack->setTickInterval(1);
    PNGLevelTrack->setPageStep(1);

    OnTopCheck = MakeCheckBox(GroupBox1, "OnTopCheck", "常に手前に表示", QRect(236, 135, 97, 17));
    connect(OnTopCheck, &QCheckBox::toggled, this, &TForm1::OnTopCheckClick);
    LevelKeepCheck =
        MakeCheckBox(GroupBox1, "LevelKeepCheck", "圧縮レベルを維持する", QRect(236, 78, 153, 17));
    ColorFillEdit = MakeEdit(GroupBox1, "ColorFillEdit", QRect(16, 101, 69, 21));
    ColorFillCheck = MakeCheckBox(GroupBox1, "ColorFillCheck", "透明部分を指定色で塗りつぶす。",
                                  QRect(12, 78, 189, 17));
    ColorFillCheck->setToolTip(
        QString::fromUtf8("透明部分の色を塗りつぶすことで、展開速度を速めます。"));
}

void TForm1::CreateBatchGroup() {
    GroupBox2 = new QGroupBox(QString::fromUtf8("処理"), this);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setGeometry(8, 187, 449, 74);
    LogLabel = MakeLabel(GroupBox2, "LogLabel", "...", 12, 24);
    ProgressBar1 = new QProgressBar(GroupBox2);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(12, 43, 425, 17);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
}

void TForm1::SetTabOrder() {
    QWidget* const order[] = {SubSerchCheck,  AlphaEdit,     PNGLevelTrack, OnTopCheck,
                              LevelKeepCheck, ColorFillEdit, ColorFillCheck};
    for (size_t i = 1; i < std::size(order); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

void TForm1::PlaceInScreenCentre() {
    const QScreen* target = screen();
    if (target == nullptr) {
        return;
    }
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(target->availableGeometry().center());
    move(frame.topLeft());
}

void TForm1::FormCreate() {
    SetCurrentDir(folder_);
    settingsLocation_ = LocateSettingsFromEnvironment(folder_);
    if (!settingsLocation_.ReadPath.empty()) {
        ConfigList.Load(settingsLocation_.ReadPath);
    }
    ApplySettings(ConfigList.Read());
    batch_ = std::make_unique<BatchDriver>(static_cast<BatchView&>(*this));
    batch_->FileTask().OnFile = [this](const std::string& path) { ProcessFile(path); };
    AcceptDrops(true);
    TimeBeginPeriod(1);
    IdleTimer->start();
}

void TForm1::FormDestroy() {
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    TimeEndPeriod(1);
    AcceptDrops(false);
    Timer1->stop();
    IdleTimer->stop();
    batch_.reset();  // a running batch is abandoned between two files
    ConfigList.Store(CollectSettings());
    if (PrepareSettingsFolder(settingsLocation_)) {
        ConfigList.Save(settingsLocation_.WritePath);
    }
}

void TForm1::ApplySettings(const WindowSettings& settings) {
    loadedAlphaText_ = settings.AlphaText;
    AlphaEdit->setText(FromBytes(settings.AlphaText));
    SubSerchCheck->setChecked(settings.SubFolderSearch);
    PNGLevelTrack->setValue(settings.PNGLevel);
    OnTopCheck->setChecked(settings.OnTop);  // a change runs OnTopCheckClick
    LevelKeepCheck->setChecked(settings.LevelKeep);
    ColorFillEdit->setText(FromBytes(settings.ColorFillText));
    ColorFillCheck->setChecked(settings.ColorFillEnable);
}

WindowSettings TForm1::CollectSettings() const {
    WindowSettings settings;
    // An edit box holds text, not bytes: a value that was not valid UTF-8 would come back
    // changed, so an untouched box gives back the bytes it was loaded from.
    const QString alpha = AlphaEdit->text();
    settings.AlphaText = alpha == FromBytes(loadedAlphaText_) ? loadedAlphaText_ : ToBytes(alpha);
    settings.SubFolderSearch = SubSerchCheck->isChecked();
    settings.PNGLevel = PNGLevelTrack->value();
    settings.OnTop = OnTopCheck->isChecked();
    settings.LevelKeep = LevelKeepCheck->isChecked();
    settings.ColorFillText = ToBytes(ColorFillEdit->text());
    settings.ColorFillEnable = ColorFillCheck->isChecked();
    return settings;
}

void TForm1::OnTopCheckClick() {
    AcceptDrops(false);
    SetStayOnTop(OnTopCheck->isChecked());
    // Accepting again whatever the batch is doing lets a new drop restart a running batch.
    AcceptDrops(true);
}

void TForm1::SetStayOnTop(bool on) {
    if (QWindow* window = windowHandle()) {
        // Changing the flag on the native window keeps it shown; QWidget::setWindowFlag would
        // hide it and build a new one.
        window->setFlag(Qt::WindowStaysOnTopHint, on);
        overrideWindowFlags(window->flags());
    } else {
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
    }
}

void TForm1::FilesDropped(const std::vector<std::string>& paths) {
    StartBatch(paths);
}

void TForm1::StartBatch(const std::vector<std::string>& paths) {
    if (batch_) {
        // The buffers one file frees are reused by the next, so nothing is released mid-batch.
        IdleTimer->stop();
        batch_->StartBatch(paths, SubSerchCheck->isChecked());
    }
}

void TForm1::StopBatch() {
    if (batch_) {
        const bool wasActive = batch_->BatchState() != BatchDriver::Idle;
        batch_->StopBatch();
        if (wasActive) {
            BatchEnded();
        }
    }
}

void TForm1::Timer1Timer() {
    if (!batch_) {
        return;
    }
    const bool wasActive = batch_->BatchState() != BatchDriver::Idle;
    batch_->Timer1Timer();
    // Completed, aborted with Escape, or a drop that found nothing: every end passes here.
    if (wasActive && batch_->BatchState() == BatchDriver::Idle) {
        BatchEnded();
    }
}

void TForm1::BatchEnded() {
    ReleaseIdleMemory();
    IdleTimer->start();
}

void TForm1::ReleaseIdleMemory() {
    if (BatchState() == BatchDriver::Idle) {
        ReleaseFreeMemory();
    }
}

void TForm1::CloseFromSignal() {
    // A tick does its file from start to end before the event loop can deliver the signal,
    // so stopping the timer here leaves no file half done.
    Timer1->stop();
    close();
}

void TForm1::ProcessFile(const std::string& path) {
    const PipelineControls controls = ReadPipelineControls();
    ShowStatus(ProcessingStatusText(path));
    ShowProgress(ProgressPosition(batch_ ? batch_->FileTask().Progress() : 0.0f));
    if (FileWork) {
        FileWork(path, controls);
    }
}

PipelineControls TForm1::ReadPipelineControls() const {
    PipelineControls controls;
    controls.AlphaText = ToBytes(AlphaEdit->text());
    controls.ColorFillText = ToBytes(ColorFillEdit->text());
    controls.ColorFillChecked = ColorFillCheck->isChecked();
    controls.TrackLevel = PNGLevelTrack->value();
    controls.LevelKeep = LevelKeepCheck->isChecked();
    return controls;
}

int32_t TForm1::BatchState() const {
    return batch_ ? batch_->BatchState() : BatchDriver::Idle;
}

bool TForm1::TickBusy() const {
    return batch_ && batch_->TickBusy();
}

TFileTask* TForm1::FileTask() {
    return batch_ ? &batch_->FileTask() : nullptr;
}

void TForm1::ShowStatus(const std::string& text) {
    LogLabel->setText(FromBytes(text));
    LogLabel->adjustSize();
    // Painted at once: the folder scan that follows the first status keeps the event loop
    // busy, and the user should see that the drop was taken.
    LogLabel->repaint();
}

void TForm1::ShowProgress(int32_t position) {
    ProgressBar1->setValue(position);
}

void TForm1::AcceptDrops(bool accept) {
    setAcceptDrops(accept);
}

bool TForm1::EscapeDown() {
    return escapeKey_ && escapeKey_->IsDown();
}

// Later moves over the window are accepted by Qt as long as the enter was.
void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedPaths(event->mimeData()).empty()) {
        TakeAsCopy(event);
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths = DroppedPaths(event->mimeData());
    if (paths.empty() || !TakeAsCopy(event)) {
        return;
    }
    FilesDropped(paths);
}
