#include "app/PipelineControls.h"

#include "app/BatchDriver.h"
#include "app/IntFromText.h"
#include "app/fix/FileFix.h"
#include "app/fix/ImageFormats.h"
#include "platform/Paths.h"
#include "platform/TextUtils.h"

namespace {

// What ProcessPNG and ProcessBitmap ask of the per-file fix, read from the controls; the
// level controls concern only the formats that have a compression level.
FixOptions FixOptionsFromControls(const PipelineControls& controls) {
    FixOptions options;
    options.Filter = FilterSettingsFromControls(controls);
    options.Codec.PngEncode.Level = controls.TrackLevel;
    options.LevelKeep = controls.LevelKeep;
    return options;
}

}  // namespace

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

// Every format goes the one way through the fix, so a format added to the table needs nothing
// here.
void DispatchFile(const std::string& path, const PipelineControls& controls) {
    if (FindImageFormat(path) != nullptr) {
        FixFile(path, path, FixOptionsFromControls(controls));
    }
}
