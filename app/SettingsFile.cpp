/*
 * Translates between the text lines of the settings file and the typed values of the window's
 * controls. Read is tolerant, turning missing or malformed text into usable values, while Store
 * puts the values into the lines as given. Both work on the lines in memory, so Load must come
 * before Read, and Store before Save.
 */
#include "app/SettingsFile.h"

#include <algorithm>

#include "app/IntFromText.h"
#include "platform/TextUtils.h"

namespace {

constexpr const char* kAlphaLimit = "AlphaLimit";
// The key is matched as spelled here; changing the spelling would leave the line in existing
// settings files unread.
constexpr const char* kSubDirectorySerch = "SubDirectorySerch";
constexpr const char* kPNGLevel = "PNGLevel";
constexpr const char* kOnTop = "OnTop";
constexpr const char* kLevelKeep = "LevelKeep";
constexpr const char* kColorFill = "ColorFill";
constexpr const char* kColorFillEnable = "ColorFillEnable";

constexpr int32_t kDefaultPNGLevel = 4;
constexpr int32_t kLowestPNGLevel = 0;
constexpr int32_t kHighestPNGLevel = 9;

// Only the exact text "1" ticks a box: "true", "01" or " 1" leave it clear.
bool IsTicked(const std::string& value) {
    return value == "1";
}

std::string TickText(bool ticked) {
    return ticked ? "1" : "0";
}

// Normalises the stored colour to "$" and at least six hexadecimal digits: "16" becomes "$000010",
// and text that is no integer becomes "$000000". The "$" makes IntFromText read the result back as
// hexadecimal.
std::string ColorFillDisplay(const std::string& value) {
    return "$" + IntToHex(IntFromText(value, 0), 6);
}

}  // namespace

void SettingsFile::Load(const std::string& path) {
    try {
        lines_.LoadFromFile(path);
    } catch (...) {
        // A load that fails midway may have left some lines behind; they are dropped too.
        lines_.Clear();
    }
}

void SettingsFile::Save(const std::string& path) const {
    try {
        lines_.SaveToFile(path);
    } catch (...) {
        // The settings of this run are lost; the program says nothing about it.
    }
}

WindowSettings SettingsFile::Read() const {
    WindowSettings settings;
    settings.AlphaText = lines_.Value(kAlphaLimit);
    settings.SubFolderSearch = IsTicked(lines_.Value(kSubDirectorySerch));
    // Text that is no integer gives the default 4, while a number out of range goes to the nearest
    // end: "12" gives 9 and "-3" gives 0.
    settings.PNGLevel = std::clamp(IntFromText(lines_.Value(kPNGLevel), kDefaultPNGLevel),
                                   kLowestPNGLevel, kHighestPNGLevel);
    settings.OnTop = IsTicked(lines_.Value(kOnTop));
    settings.LevelKeep = IsTicked(lines_.Value(kLevelKeep));
    settings.ColorFillText = ColorFillDisplay(lines_.Value(kColorFill));
    settings.ColorFillEnable = IsTicked(lines_.Value(kColorFillEnable));
    return settings;
}

void SettingsFile::Store(const WindowSettings& settings) {
    // An empty edit box removes its line rather than writing "Key=".
    lines_.SetValue(kAlphaLimit, settings.AlphaText);
    lines_.SetValue(kSubDirectorySerch, TickText(settings.SubFolderSearch));
    lines_.SetValue(kPNGLevel, IntToStr(settings.PNGLevel));
    lines_.SetValue(kOnTop, TickText(settings.OnTop));
    lines_.SetValue(kLevelKeep, TickText(settings.LevelKeep));
    lines_.SetValue(kColorFill, settings.ColorFillText);
    lines_.SetValue(kColorFillEnable, TickText(settings.ColorFillEnable));
}
