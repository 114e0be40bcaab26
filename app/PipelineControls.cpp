#include "app/PipelineControls.h"

#include "app/BatchDriver.h"
#include "app/BitmapPipeline.h"
#include "app/IntFromText.h"
#include "app/PngPipeline.h"
#include "platform/Paths.h"
#include "platform/TextUtils.h"

FilterSettings FilterSettingsFromControls(const PipelineControls& controls) {
    FilterSettings settings;
    settings.Average = true;
    settings.Threshold = IntFromText(controls.AlphaText, 0);
    settings.FillColor = controls.ColorFillChecked ? IntFromText(controls.ColorFillText, 0) : -1;
    return settings;
}

std::string ProcessingStatusText(const std::string& path) {
    return FormatText(kStatusProcessing, ExtractFileName(path));
}

int32_t ProgressPosition(float progress) {
    // The ratio has already been rounded to single precision; widening it before scaling
    // keeps that rounding as the only one, so 7 of 40 shows 17 where a float product gives 18.
    return static_cast<int32_t>(static_cast<double>(progress) * 100.0 + 0.5);
}

void DispatchFile(const std::string& path, const PipelineControls& controls) {
    const FilterSettings settings = FilterSettingsFromControls(controls);
    const std::string extension = LowerCaseAscii(ExtractFileExt(path));
    if (extension == ".png") {
        ProcessPNG(path, settings, controls.TrackLevel, controls.LevelKeep);
    } else if (extension == ".bmp") {
        ProcessBitmap(path, settings);
    }
}
