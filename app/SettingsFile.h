// The settings file: Name=Value lines kept as bytes, read once at start-up into the window's
// controls and written back once at close. Lines the program does not use stay where they are.
#pragma once

#include <cstdint>
#include <string>

#include "platform/TStringList.h"

// The values of the controls that the settings file keeps.
struct WindowSettings {
    std::string AlphaText;         // AlphaEdit, as typed
    bool SubFolderSearch = false;  // SubSerchCheck
    int32_t PNGLevel = 4;          // PNGLevelTrack, 0..9
    bool OnTop = false;            // OnTopCheck
    bool LevelKeep = false;        // LevelKeepCheck
    std::string ColorFillText;     // ColorFillEdit, as typed
    bool ColorFillEnable = false;  // ColorFillCheck
};

class SettingsFile {
public:
    // Any failure leaves the list empty, so every key takes its default.
    void Load(const std::string& path);
    // Any failure is ignored; the file then keeps what it had.
    void Save(const std::string& path) const;

    // The control values the lines give, defaults for missing or malformed values.
    WindowSettings Read() const;
    // Puts every value back into the lines, key by key.
    void Store(const WindowSettings& settings);

    const TStringList& Lines() const { return lines_; }
    TStringList& Lines() { return lines_; }

private:
    TStringList lines_;
};
