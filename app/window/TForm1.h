// The main window. It holds every setting as a control, keeps them in config.txt between runs,
// takes dropped files and folders, and drives the batch from its timer. The work itself is done
// by plain classes that know nothing of Qt: the settings file, the batch driver with its file
// queue, and the per-file pipeline.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/BatchDriver.h"
#include "app/BatchView.h"
#include "app/PipelineControls.h"
#include "app/SettingsFile.h"
#include "app/SettingsLocation.h"
#include "app/window/EscapeKeyState.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class TrackBar;

struct TForm1Options {
    // The folder that stands for the program's own: it becomes the working directory and
    // decides where config.txt lives (beside it when it can be written, else in the user's
    // config folder). Empty for the executable's folder.
    std::string Folder;
    // Null for the platform's own key state.
    std::unique_ptr<EscapeKeyState> EscapeKey;
};

class TForm1 final : public QWidget, private BatchView {
    Q_OBJECT

public:
    explicit TForm1(TForm1Options options = {});
    ~TForm1() override;

    void FormCreate();
    // Writes the settings back; runs once, when the window goes away.
    void FormDestroy();
    void FilesDropped(const std::vector<std::string>& paths);
    void StartBatch(const std::vector<std::string>& paths);
    void StopBatch();
    void Timer1Timer();
    void ProcessFile(const std::string& path);
    void OnTopCheckClick();
    // What SIGTERM, SIGHUP and SIGINT do: no further tick starts, then the window closes as its
    // close button closes it, which writes the settings.
    void CloseFromSignal();
    // Gives the memory of the last batch back to the system; runs when a batch ends and on
    // every IdleTimer tick while no batch runs.
    void ReleaseIdleMemory();

    int32_t BatchState() const;
    bool TickBusy() const;
    // Null after FormDestroy.
    TFileTask* FileTask();

    // The work ProcessFile hands each file to, after it has shown the status and the progress.
    // The pipeline in the program; tests put a recorder in its place.
    std::function<void(const std::string& path, const PipelineControls& controls)> FileWork =
        DispatchFile;

    QGroupBox* GroupBox1;
    QGroupBox* GroupBox2;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QCheckBox* SubSerchCheck;
    QLineEdit* AlphaEdit;
    TrackBar* PNGLevelTrack;
    QCheckBox* OnTopCheck;
    QCheckBox* LevelKeepCheck;
    QLineEdit* ColorFillEdit;
    QCheckBox* ColorFillCheck;
    QLabel* LogLabel;
    QProgressBar* ProgressBar1;
    QTimer* Timer1;
    QTimer* IdleTimer;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ShowStatus(const std::string& text) override;
    void ShowProgress(int32_t position) override;
    void AcceptDrops(bool accept) override;
    bool EscapeDown() override;

    void CreateControls();
    void CreateSettingsGroup();
    void CreateBatchGroup();
    void SetTabOrder();
    void PlaceInScreenCentre();
    void ApplySettings(const WindowSettings& settings);
    WindowSettings CollectSettings() const;
    PipelineControls ReadPipelineControls() const;
    void SetStayOnTop(bool on);
    void BatchEnded();

    SettingsFile ConfigList;
    std::unique_ptr<BatchDriver> batch_;
    std::unique_ptr<EscapeKeyState> escapeKey_;
    std::string folder_;
    SettingsLocation settingsLocation_;
    std::string loadedAlphaText_;  // AlphaLimit's bytes as the file held them
    bool destroyed_ = false;
};
