// What the per-file callback takes from the window's controls for one file, and the steps of
// that callback that need no window: the filter settings, the status text, the progress
// position and the dispatch by extension to the per-file fix.
#pragma once

#include <cstdint>
#include <string>

#include "app/fix/FilterSettings.h"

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
// Fixes the file in place when its lower-cased extension is one of the image formats' (the
// PNG branch's work for ".png", the bitmap branch's for ".bmp"); other paths are left. Silent.
void DispatchFile(const std::string& path, const PipelineControls& controls);
