// The settings file: what each line gives the controls, and what the file holds after a run.
// Expected files are spelled out byte for byte.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/SettingsFile.h"
#include "support/TestSupport.h"

using testsupport::TempDir;

namespace {

// Copies the file's bytes as they are, so line ends, a NUL or a byte that is not UTF-8 all take
// part in a comparison.
std::string ReadText(const std::string& path) {
    const testsupport::Bytes bytes = testsupport::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    testsupport::WriteFileBytes(path, testsupport::Bytes(text.begin(), text.end()));
}

// Parses in memory without Load, so no file is needed. The std::string parameter keeps its length,
// which lets a test pass text with a NUL inside.
WindowSettings ReadFrom(const std::string& text) {
    SettingsFile file;
    file.Lines().SetText(text);
    return file.Read();
}

// Loads the file, stores back what was read (a run that changed nothing) and saves.
std::string RunUnchanged(const std::string& before) {
    TempDir dir;
    const std::string path = dir / "config.txt";
    WriteText(path, before);
    SettingsFile file;
    file.Load(path);
    // Store gets the typed values that Read made and not the old text, so a value can come back in
    // another spelling: pnglevel=07 is read as 7 and written as PNGLevel=7.
    file.Store(file.Read());
    file.Save(path);
    return ReadText(path);
}

TEST(SettingsFileTest, FirstRunWritesEveryKeyButTheEmptyAlphaLimit) {
    TempDir dir;
    const std::string path = dir / "config.txt";
    SettingsFile file;
    file.Load(path);  // missing: defaults
    const WindowSettings settings = file.Read();
    EXPECT_EQ(settings.AlphaText, "");
    EXPECT_EQ(settings.PNGLevel, 4);
    EXPECT_EQ(settings.ColorFillText, "$000000");
    EXPECT_FALSE(settings.SubFolderSearch || settings.OnTop || settings.LevelKeep ||
                 settings.ColorFillEnable);
    file.Store(settings);
    file.Save(path);
    // Pins the order in which Store adds absent keys. SubDirectorySerch is the key as the file
    // spells it, so a corrected spelling fails here.
    EXPECT_EQ(ReadText(path),
              "SubDirectorySerch=0\r\nPNGLevel=4\r\nOnTop=0\r\nLevelKeep=0\r\n"
              "ColorFill=$000000\r\nColorFillEnable=0\r\n");
}

TEST(SettingsFileTest, ValuesBecomeControlStates) {
    // Each text is a single line. The columns it does not affect must hold the defaults: level 4,
    // $000000 and both flags off.
    struct Case {
        const char* text;
        // Numbers outside 0 to 9 are clamped, so 15 gives 9 and -3 gives 0. Text that is no number
        // gives 4; a blank before the number is accepted, one after it is not.
        int32_t level;
        // Upper-case hex with at least six digits, never cut to six: 255 becomes $0000FF and
        // 16777216 becomes $1000000. Negative numbers show their 32-bit two's complement, so -1
        // becomes $FFFFFFFF.
        const char* colorFill;
        // The value must be exactly 1; 01, true, or a 1 with a blank on either side leaves the
        // flag off.
        bool colorFillEnable;
        bool onTop;
    };
    const Case cases[] = {
        {"PNGLevel=15", 9, "$000000", false, false},
        {"PNGLevel=-3", 0, "$000000", false, false},
        {"PNGLevel=abc", 4, "$000000", false, false},
        {"PNGLevel=", 4, "$000000", false, false},
        {"PNGLevel=$7", 7, "$000000", false, false},
        {"PNGLevel= 2", 2, "$000000", false, false},
        {"PNGLevel=2 ", 4, "$000000", false, false},
        {"ColorFill=255", 4, "$0000FF", false, false},
        {"ColorFill=-1", 4, "$FFFFFFFF", false, false},
        {"ColorFill=abc", 4, "$000000", false, false},
        {"ColorFill=$ff8000", 4, "$FF8000", false, false},
        {"ColorFill=16777216", 4, "$1000000", false, false},
        {"ColorFill=-2147483648", 4, "$80000000", false, false},
        {"colorfillenable=1", 4, "$000000", true, false},
        {"ColorFillEnable=true", 4, "$000000", false, false},
        {"ColorFillEnable=01", 4, "$000000", false, false},
        {"ColorFillEnable= 1", 4, "$000000", false, false},
        {"ColorFillEnable=1 ", 4, "$000000", false, false},
        {"ONTOP=1", 4, "$000000", false, true},
        {"OnTop =1", 4, "$000000", false, false},  // the key is "OnTop ", not OnTop
        {"OnTop", 4, "$000000", false, false},     // no "=": never matches
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const WindowSettings settings = ReadFrom(c.text);
        EXPECT_EQ(settings.PNGLevel, c.level);
        EXPECT_EQ(settings.ColorFillText, c.colorFill);
        EXPECT_EQ(settings.ColorFillEnable, c.colorFillEnable);
        EXPECT_EQ(settings.OnTop, c.onTop);
    }
}

TEST(SettingsFileTest, AlphaLimitIsTakenAsWrittenAndDroppedWhenEmpty) {
    EXPECT_EQ(ReadFrom("AlphaLimit=abc").AlphaText, "abc");
    // The line splits at its first "=", so a later one belongs to the value, and blanks are kept.
    EXPECT_EQ(ReadFrom("AlphaLimit= 12 =x").AlphaText, " 12 =x");

    SettingsFile file;
    file.Lines().SetText("AlphaLimit=128\r\nColorFill=$FF\r\nkeep=me\r\n");
    WindowSettings settings = file.Read();
    settings.AlphaText.clear();
    settings.ColorFillText.clear();
    // An emptied text removes its line: AlphaLimit and ColorFill go, keep=me moves up to the
    // front, and the absent keys follow it.
    file.Store(settings);
    EXPECT_EQ(file.Lines().Text(),
              "keep=me\r\nSubDirectorySerch=0\r\nPNGLevel=4\r\nOnTop=0\r\nLevelKeep=0\r\n"
              "ColorFillEnable=0\r\n");
}

TEST(SettingsFileTest, OtherLinesStayInPlaceAndKeysAreRewrittenWhereTheyStand) {
    // Mixes LF, CR and CRLF and leaves the last line open; saving ends every line with CRLF.
    const std::string before =
        "; my settings\n"
        "colorfillenable=1\n"
        "\n"
        "Unknown=value with spaces\r"
        "pnglevel=07\r\n"
        "onTop=1\r\n"
        "OnTop=0\r\n"
        "AlphaLimit=40";
    EXPECT_EQ(RunUnchanged(before),
              "; my settings\r\n"
              "ColorFillEnable=1\r\n"
              "\r\n"
              "Unknown=value with spaces\r\n"
              "PNGLevel=7\r\n"
              "OnTop=1\r\n"
              "OnTop=0\r\n"  // the second line of a key is never read or written
              "AlphaLimit=40\r\n"
              "SubDirectorySerch=0\r\n"
              "LevelKeep=0\r\n"
              "ColorFill=$000000\r\n");
}

TEST(SettingsFileTest, ByteOrderMarkBelongsToTheFirstKey) {
    const std::string bom = "\xEF\xBB\xBF";
    const WindowSettings settings = ReadFrom(bom + "PNGLevel=7\r\nOnTop=1\r\n");
    // The mark makes the key differ from PNGLevel, so the 7 is not found and the default stands.
    EXPECT_EQ(settings.PNGLevel, 4);
    EXPECT_TRUE(settings.OnTop);
    // The marked line is kept like any unknown line, and a separate PNGLevel=4 is added after the
    // existing lines.
    EXPECT_EQ(RunUnchanged(bom + "PNGLevel=7\r\nOnTop=1\r\n"),
              bom +
                  "PNGLevel=7\r\nOnTop=1\r\nSubDirectorySerch=0\r\nPNGLevel=4\r\n"
                  "LevelKeep=0\r\nColorFill=$000000\r\nColorFillEnable=0\r\n");
}

TEST(SettingsFileTest, BytesThatAreNotUtf8SurviveUnchanged) {
    const std::string odd = "AlphaLimit=\xFF\xFE\x80z\r\n# caf\xE9\r\n";
    const std::string after = RunUnchanged(odd);
    // Only the leading part is compared, because Store adds the absent keys behind it.
    EXPECT_EQ(after.substr(0, odd.size()), odd);
    EXPECT_EQ(ReadFrom(odd).AlphaText, "\xFF\xFE\x80z");
}

TEST(SettingsFileTest, TextEndsAtNulAndEveryLineEndIsRead) {
    const char raw[] = "OnTop=1\rLevelKeep=1\nPNGLevel=2\0ColorFillEnable=1\r\n";
    // The explicit length keeps the NUL and what follows it; converting raw directly would stop at
    // the NUL and test nothing. The 1 subtracted is the literal's own terminator.
    const WindowSettings settings = ReadFrom(std::string(raw, sizeof raw - 1));
    EXPECT_TRUE(settings.OnTop);
    EXPECT_TRUE(settings.LevelKeep);
    EXPECT_EQ(settings.PNGLevel, 2);
    EXPECT_FALSE(settings.ColorFillEnable);
}

TEST(SettingsFileTest, FailuresToLoadOrSaveAreIgnored) {
    TempDir dir;
    SettingsFile file;
    // Gives the failed Load something to clear, so old lines cannot pass for the new file's
    // content.
    file.Lines().Add("stale=line");
    file.Load(dir.Path());  // a folder, not a file
    EXPECT_EQ(file.Lines().Count(), 0);
    EXPECT_EQ(file.Read().PNGLevel, 4);
    file.Store(file.Read());
    EXPECT_NO_THROW(file.Save(dir / "missing-folder/config.txt"));
    // Save does not make the folder it lacks.
    EXPECT_FALSE(testsupport::PathExists(dir / "missing-folder"));
}

}  // namespace
