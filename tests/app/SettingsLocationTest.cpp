// Where the settings file lives: beside the program when its folder can be written, else the
// user's file (or a file beside the program as the site's defaults) read, and the user's file
// written. Each case builds a program folder, a home and a config folder of its own.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "app/SettingsFile.h"
#include "app/SettingsLocation.h"
#include "support/TestSupport.h"

using testsupport::TempDir;

namespace {

void WriteText(const std::string& path, const std::string& text) {
    testsupport::WriteFileBytes(path, testsupport::Bytes(text.begin(), text.end()));
}

// A program folder (read-only or not, with or without a config.txt), a home folder, and a
// config folder that XDG_CONFIG_HOME may name.
class SettingsInstall : public testing::Test {
protected:
    void SetUp() override {
        for (const std::string& folder : {program_, home_, xdg_}) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        }
    }

    void ProgramFolderReadOnly() { ASSERT_EQ(::chmod(program_.c_str(), 0555), 0); }

    TempDir dir_;
    const std::string program_ = dir_ / "bin";
    const std::string home_ = dir_ / "home";
    const std::string xdg_ = dir_ / "xdg";
    const std::string beside_ = program_ + "/config.txt";
    const std::string inXdg_ = xdg_ + "/quillarex-alpha/config.txt";
    const std::string inHome_ = home_ + "/.config/quillarex-alpha/config.txt";
};

TEST_F(SettingsInstall, PortableFolderKeepsTheFileBesideTheProgram) {
    // A user file left from a system install does not matter to a portable one.
    ASSERT_EQ(::mkdir((xdg_ + "/quillarex-alpha").c_str(), 0700), 0);
    WriteText(inXdg_, "PNGLevel=1\r\n");
    for (bool besideExists : {false, true}) {
        if (besideExists) {
            WriteText(beside_, "PNGLevel=2\r\n");
        }
        const SettingsLocation location = LocateSettings(program_, xdg_, home_);
        EXPECT_EQ(location.ReadPath, beside_);
        EXPECT_EQ(location.WritePath, beside_);
        EXPECT_FALSE(location.InUserFolder);
    }
}

TEST_F(SettingsInstall, ReadOnlyFolderReadsTheUserFileElseTheSiteFileElseNothing) {
    ProgramFolderReadOnly();
    SettingsLocation location = LocateSettings(program_, xdg_, home_);
    EXPECT_EQ(location.ReadPath, "");
    EXPECT_EQ(location.WritePath, inXdg_);
    EXPECT_TRUE(location.InUserFolder);

    ASSERT_EQ(::chmod(program_.c_str(), 0755), 0);
    WriteText(beside_, "PNGLevel=2\r\n");
    ASSERT_EQ(::chmod(program_.c_str(), 0555), 0);
    location = LocateSettings(program_, xdg_, home_);
    EXPECT_EQ(location.ReadPath, beside_);
    EXPECT_EQ(location.WritePath, inXdg_);

    ASSERT_TRUE(PrepareSettingsFolder(location));
    WriteText(inXdg_, "PNGLevel=1\r\n");
    location = LocateSettings(program_, xdg_, home_);
    EXPECT_EQ(location.ReadPath, inXdg_);
    EXPECT_EQ(location.WritePath, inXdg_);
}

// Unset, empty and relative values name no folder; the home folder's .config stands in.
TEST_F(SettingsInstall, ConfigHomeThatIsNotAbsoluteFallsBackToHome) {
    ProgramFolderReadOnly();
    for (const std::string& xdg : {std::string(), std::string("xdg"), std::string("./xdg")}) {
        const SettingsLocation location = LocateSettings(program_, xdg, home_);
        EXPECT_EQ(location.WritePath, inHome_) << "XDG_CONFIG_HOME=" << xdg;
    }
    EXPECT_EQ(UserSettingsFolder("", home_ + "/"), home_ + "/.config/quillarex-alpha");
    EXPECT_EQ(UserSettingsFolder(xdg_ + "/", ""), xdg_ + "/quillarex-alpha");
}

// Without an absolute home there is nowhere to write; a site file is still read.
TEST_F(SettingsInstall, NoUsableHomeLeavesNothingToWrite) {
    WriteText(beside_, "PNGLevel=2\r\n");
    ProgramFolderReadOnly();
    for (const std::string& home : {std::string(), std::string("home")}) {
        const SettingsLocation location = LocateSettings(program_, "", home);
        EXPECT_EQ(location.ReadPath, beside_);
        EXPECT_EQ(location.WritePath, "");
        EXPECT_FALSE(PrepareSettingsFolder(location));
    }
}

// The user's folder is made at the first save, private; folders already there stay as they
// are. A portable install makes no folder at all.
TEST_F(SettingsInstall, UserFolderIsMadePrivateWhenFirstWritten) {
    ASSERT_TRUE(PrepareSettingsFolder(LocateSettings(program_, xdg_, home_)));
    struct stat st {};
    EXPECT_NE(::stat((xdg_ + "/quillarex-alpha").c_str(), &st), 0);

    ProgramFolderReadOnly();
    const SettingsLocation location = LocateSettings(program_, "", home_);
    ASSERT_TRUE(PrepareSettingsFolder(location));
    for (const std::string& folder : {home_ + "/.config", home_ + "/.config/quillarex-alpha"}) {
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
    ASSERT_EQ(::stat(home_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// Two runs of a system install through the settings file: the site's file gives the first
// start its values, the change goes to the user's file, and the next start reads that.
TEST_F(SettingsInstall, SiteDefaultsThenTheUsersOwnChange) {
    WriteText(beside_, "; site\r\nPNGLevel=7\r\nOnTop=1\r\n");
    ProgramFolderReadOnly();
    auto run = [&](int32_t level) {
        const SettingsLocation location = LocateSettings(program_, xdg_, home_);
        SettingsFile file;
        if (!location.ReadPath.empty()) {
            file.Load(location.ReadPath);
        }
        WindowSettings settings = file.Read();
        WindowSettings seen = settings;
        settings.PNGLevel = level;
        file.Store(settings);
        if (PrepareSettingsFolder(location)) {
            file.Save(location.WritePath);
        }
        return seen;
    };
    WindowSettings seen = run(2);
    EXPECT_EQ(seen.PNGLevel, 7);
    EXPECT_TRUE(seen.OnTop);
    seen = run(3);
    EXPECT_EQ(seen.PNGLevel, 2);
    EXPECT_TRUE(seen.OnTop);
    const testsupport::Bytes site = testsupport::ReadFileBytes(beside_);
    EXPECT_EQ(std::string(site.begin(), site.end()), "; site\r\nPNGLevel=7\r\nOnTop=1\r\n");
    const testsupport::Bytes user = testsupport::ReadFileBytes(inXdg_);
    EXPECT_EQ(std::string(user.begin(), user.end()),
              "; site\r\nPNGLevel=3\r\nOnTop=1\r\nSubDirectorySerch=0\r\nLevelKeep=0\r\n"
              "ColorFill=$000000\r\nColorFillEnable=0\r\n");
}

}  // namespace
