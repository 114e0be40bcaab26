// What the per-file callback takes from the window's controls for one file, and the steps of
// that callback that need no window: the filter settings, the status text, the progress
// position and the dispatch by extension.
#pragma once

#include <cstdint>
#include <string>

#include "app/FilterSettings.h"

struct PipelineControls {
    std::string AlphaText;      // AlphaEdit
    std::string ColorFillText;  // ColorFillEdit
    bool ColorFillChecked = false;
    int32_t TrackLevel = 4;  // PNGLevelTrack
    bool LevelKeep = false;  // LevelKeepCheck
};

// Threshold and fill colour as the edit boxes spell them; no fill unless the box is ticked.
FilterSettings FilterSettingsFromControls(const PipelineControls& controls);
// "処理：" followed by the file-name part of the path.
std::string ProcessingStatusText(const std::string& path);
// The progress bar position for a queue progress value.
int32_t ProgressPosition(float progress);
// Runs the bitmap or the PNG branch by the path's lower-cased extension; other paths are left.
void DispatchFile(const std::string& path, const PipelineControls& controls);
