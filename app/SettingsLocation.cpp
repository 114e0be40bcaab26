/*
 * Chooses the paths for reading and writing the settings from the program's folder, the
 * environment and the account database. LocateSettings makes the choice from plain arguments, and
 * LocateSettingsFromEnvironment supplies them from the running process. Choosing creates nothing;
 * PrepareSettingsFolder makes the user's folder and has to run before the first write there.
 */
#include "app/SettingsLocation.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace {

constexpr const char* kConfigFileName = "config.txt";
constexpr const char* kUserFolderName = "quillarex-alpha";

// Relative values are ignored, as the base directory rules ask: they would name a different
// folder depending on where the program happens to be started.
bool IsAbsolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    // Unset and empty variables both come back as an empty string, which IsAbsolute then rejects.
    return value ? std::string(value) : std::string();
}

std::string AccountHome() {
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no size to suggest, hence the fixed fallback.
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir) {
        return std::string();
    }
    // pw_dir points into buffer, so the text is copied into the returned string before buffer is
    // destroyed.
    return found->pw_dir;
}

std::string FileIn(const std::string& folder, const char* name) {
    return IncludeTrailingPathDelimiter(folder) + name;
}

}  // namespace

std::string UserSettingsFolder(const std::string& xdgConfigHome, const std::string& home) {
    if (IsAbsolute(xdgConfigHome)) {
        return FileIn(xdgConfigHome, kUserFolderName);
    }
    if (IsAbsolute(home)) {
        return FileIn(FileIn(home, ".config"), kUserFolderName);
    }
    return std::string();
}

SettingsLocation LocateSettings(const std::string& programFolder, const std::string& xdgConfigHome,
                                const std::string& home) {
    SettingsLocation location;
    const std::string beside =
        programFolder.empty() ? std::string() : FileIn(programFolder, kConfigFileName);
    // A writable program folder settles both paths at once, even when the user's folder already
    // holds a settings file.
    if (!beside.empty() && FolderWritable(programFolder)) {
        location.ReadPath = beside;
        location.WritePath = beside;
        return location;
    }
    const std::string userFolder = UserSettingsFolder(xdgConfigHome, home);
    if (!userFolder.empty()) {
        location.WritePath = FileIn(userFolder, kConfigFileName);
        location.InUserFolder = true;
    }
    // The two paths can differ: for a program in /usr/bin with no user file yet, the first run
    // reads the config.txt beside it and writes the user's file. From then on the user's file
    // exists and is the one read.
    if (!location.WritePath.empty() && FileExists(location.WritePath)) {
        location.ReadPath = location.WritePath;
    } else if (!beside.empty() && FileExists(beside)) {
        location.ReadPath = beside;
    }
    return location;
}

SettingsLocation LocateSettingsFromEnvironment(const std::string& programFolder) {
    std::string home = EnvironmentValue("HOME");
    // The account database is asked only when HOME is unusable; its answer may be empty too, which
    // LocateSettings accepts.
    if (!IsAbsolute(home)) {
        home = AccountHome();
    }
    return LocateSettings(programFolder, EnvironmentValue("XDG_CONFIG_HOME"), home);
}

bool PrepareSettingsFolder(const SettingsLocation& location) {
    if (location.WritePath.empty()) {
        return false;
    }
    // A file beside the program needs no preparation, since that location was chosen only because
    // its folder was writable.
    return !location.InUserFolder || ForcePrivateDirectories(ExtractFilePath(location.WritePath));
}
