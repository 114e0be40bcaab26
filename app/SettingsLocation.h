// Where the window's settings file lives. A program whose own folder it may write (a portable
// install) keeps config.txt beside itself, read at start and written at close. A program in a
// folder the user cannot write (a system install, such as /usr/bin) reads the user's own
// file when there is one, else a config.txt beside the program (the defaults of the site),
// and writes the user's file, $XDG_CONFIG_HOME/quillarex-alpha/config.txt.
#pragma once

#include <string>

struct SettingsLocation {
    // The file read at start. It may be missing, and is empty when there is nothing to read;
    // either way the first-run defaults apply.
    std::string ReadPath;
    // The file written at close; empty when there is nowhere to write it (no absolute home
    // folder).
    std::string WritePath;
    // True when WritePath lies in the user's config folder, which may still have to be made.
    bool InUserFolder = false;
};

// programFolder: the folder of the executable. xdgConfigHome and home: the values of
// XDG_CONFIG_HOME and HOME, empty when unset. Looks at the file system (whether the folder may
// be written, which files exist) and changes nothing.
SettingsLocation LocateSettings(const std::string& programFolder, const std::string& xdgConfigHome,
                                const std::string& home);

// The same with the process's own environment; the account's home folder stands in for a HOME
// that is unset or not absolute. LocateSettingsFromEnvironment(ExecutableFolder()) is where
// the installed window keeps its settings, for any program installed beside it.
SettingsLocation LocateSettingsFromEnvironment(const std::string& programFolder);

// The user's folder for the settings: $XDG_CONFIG_HOME/quillarex-alpha, or
// $HOME/.config/quillarex-alpha when the variable is unset or not absolute; empty when home is
// needed and not absolute.
std::string UserSettingsFolder(const std::string& xdgConfigHome, const std::string& home);

// Makes the folder the settings are written to when it is the user's and is missing (each new
// folder private, mode 0700). True when the file can be written there as far as folders go.
bool PrepareSettingsFolder(const SettingsLocation& location);
