// The settings options against the window: for the same settings, qx-alpha writes what the
// window's pipeline writes (checked byte for byte, and pixel for pixel with libpng); usage
// errors, help and version.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <optional>

#include <nlohmann/json.hpp>

#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"
#include "filter/FillUnseen.h"
#include "filter/FilterAlphaEdges.h"
#include "filter/FilterAlphaEdgesBest.h"
#include "filter/FilterAlphaEdgesMip.h"
#include "platform/TBitmap.h"
#include "support/BmpFile.h"
#include "support/LibpngWriter.h"

namespace clitest {
namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Each test runs the qx-alpha program on a small picture in a temporary folder and compares the
// file it leaves with a result computed in the test process. For the settings shared with the
// window that result comes from WindowResult, fed with the fields of WindowSettings; for the other
// edge modes and the automatic fill it comes from FilledWords, which calls the filters directly.
// SettingsCase ties a command line to the window settings it must equal. The usage tests check the
// exit status and the two output streams instead, and that a refused command line leaves its file
// alone.
struct WindowSettings {
    // Kept as text, since it stands for what the window's field holds: "$80" on the command line
    // is paired with "128" here, and a run without a threshold with an empty string.
    std::string alpha;
    std::string fill;
    // While this is false the fill text must have no effect: the "fill none" case pairs a
    // filled-in $FF8000 with false and still expects the result of no fill.
    bool fillChecked;
    int level;
    // The "level keep" case sets this together with level 2, though the command line gives no
    // number, so the level must not matter once this is true.
    bool keep;
};

// The name goes into the trace of a failing run. The args leave out the file and the switches that
// the test adds itself.
struct SettingsCase {
    const char* name;
    std::vector<std::string> args;
    WindowSettings window;
};

// Faint pixels, hidden colours and isolated transparent pixels, so every setting shows.
Bytes Source() {
    // One sprite serves most tests here, so a change to its alpha steps changes what the threshold
    // cases can show.
    testsupport::SourcePng s;
    s.width = 12;
    s.height = 9;
    for (uint32_t y = 0; y < s.height; ++y) {
        for (uint32_t x = 0; x < s.width; ++x) {
            // Columns 0 to 5 are transparent, 6 has alpha 20, 7 has 100, and 8 to 11 are opaque.
            // Thresholds 30 and 50 fall between 20 and 100, and 128 falls between 100 and 255, so
            // those cases cut the edge at different columns.
            const uint16_t alpha = x > 7 ? 255 : x == 7 ? 100 : x == 6 ? 20 : 0;
            // The colour is written under alpha 0 too, which gives the fix something to replace.
            // The largest values are 17 * 11 = 187 and 29 * 8 = 232, so they fit 8-bit samples.
            s.samples.insert(s.samples.end(), {static_cast<uint16_t>(17 * x),
                                               static_cast<uint16_t>(29 * y), 90, alpha});
        }
    }
    return testsupport::EncodeWithLibpng(s);
}

// Twelve cases, two file kinds and two encoders make 48 runs of the program.
TEST(CliSettings, WriteWhatTheWindowWritesForTheSameSettings) {
    // Several spellings of one setting share the same expected window settings, so the parser is
    // tested apart from the filter. The -1 row is paired with a checked $FFFFFFFF, the same 32
    // bits as -1.
    const SettingsCase cases[] = {
        {"defaults", {}, {"", "$000000", false, 4, false}},
        {"threshold", {"-t", "50"}, {"50", "$000000", false, 4, false}},
        {"threshold as hexadecimal", {"--threshold=$80"}, {"128", "", false, 4, false}},
        {"fill with $", {"--fill", "$FF8000"}, {"", "$FF8000", true, 4, false}},
        {"fill with 0x", {"--fill", "0xff8000"}, {"", "$FF8000", true, 4, false}},
        {"fill with #", {"--fill", "#FF8000"}, {"", "$FF8000", true, 4, false}},
        {"fill none", {"--fill", "none"}, {"", "$FF8000", false, 4, false}},
        {"fill -1 is none", {"--fill", "-1"}, {"", "$FFFFFFFF", true, 4, false}},
        {"level 0", {"-l", "0"}, {"", "", false, 0, false}},
        {"level 9", {"--level", "9"}, {"", "", false, 9, false}},
        {"level keep", {"-l", "keep"}, {"", "", false, 2, true}},
        {"everything",
         {"-t", "30", "--fill", "#102030", "-l", "6"},
         {"30", "$102030", true, 6, false}},
    };
    const Bytes source = Source();
    // The top byte of each word is its alpha: 0x14 is 20 and 0xC0 is 192, so every threshold in
    // the table falls between them. 0x00123456 is a colour hidden under alpha 0.
    const Bytes bmp =
        testsupport::Make32BitBmp(3, 3,
                                  {0x00000000, 0x14FFFFFF, 0xFF806040, 0x00000000, 0x00000000,
                                   0x00123456, 0xC0FFFFFF, 0x00000000, 0x00000000});
    for (const SettingsCase& c : cases) {
        for (const char* extension : {".png", ".bmp"}) {
            // With --zlib the bytes are the window's; with libdeflate only the pixels are.
            for (bool zlib : {true, false}) {
                SCOPED_TRACE(std::string(c.name) + extension + (zlib ? " zlib" : " libdeflate"));
                const bool png = std::string(extension) == ".png";
                const Bytes& input = png ? source : bmp;
                // A new folder for each run, because the program writes over its input and the
                // next run must start from the unfixed picture.
                TempDir dir;
                const std::string path = dir / (std::string("sprite") + extension);
                WriteFileBytes(path, input);
                std::vector<std::string> args = c.args;
                // Without --force a file whose pixels the fix leaves alone stays as it was, while
                // the expected bytes are always a newly written file.
                args.insert(args.end(), {"--force", path});
                if (zlib) {
                    // Goes in front so that the path stays last; args is a copy, so the table row
                    // is unchanged for the next run.
                    args.insert(args.begin(), "--zlib");
                }
                const CliRun run = RunCli(args);
                ASSERT_EQ(run.status, 0) << run.err;
                const Bytes expected =
                    WindowResult(input, extension, c.window.alpha, c.window.fill,
                                 c.window.fillChecked, c.window.level, c.window.keep);
                const Bytes written = ReadFileBytes(path);
                // The choice of compressor concerns PNG only, so a BMP must match byte for byte in
                // both runs.
                if (zlib || !png) {
                    EXPECT_EQ(written, expected);
                }
                if (png) {
                    testsupport::Written ours, window;
                    // Both files go through the same libpng reader, so a difference in the words
                    // is a difference in pixels and not in compression.
                    ASSERT_TRUE(testsupport::ReadRgbaWithLibpng(written, ours));
                    ASSERT_TRUE(testsupport::ReadRgbaWithLibpng(expected, window));
                    EXPECT_EQ(ours.words, window.words);
                }
            }
        }
    }
}

// The file sets a value for every setting under test, and each case then overrides none, two or
// one of them. What an option does not name must still come from the file.
TEST(CliSettings, SettingsFileGivesTheWindowsSettingsAndOptionsWinOverIt) {
    TempDir dir;
    const std::string config = dir / "team.txt";
    // The lines end in CR LF, and OnTop, which has no part in the expected result, must be
    // accepted without an error.
    const std::string text =
        "AlphaLimit=40\r\nSubDirectorySerch=1\r\nPNGLevel=9\r\nOnTop=1\r\nLevelKeep=0\r\n"
        "ColorFill=$00FF00\r\nColorFillEnable=1\r\n";
    WriteFileBytes(config, Bytes(text.begin(), text.end()));
    const Bytes source = Source();
    // In the second row -t 0 and -l 1 replace 40 and 9 but the green fill stays. In the third,
    // --fill none must win although the file has ColorFillEnable=1.
    const struct {
        const char* name;
        std::vector<std::string> extra;
        WindowSettings window;
    } cases[] = {
        {"from the file", {}, {"40", "$00FF00", true, 9, false}},
        {"threshold and level given", {"-t", "0", "-l", "1"}, {"0", "$00FF00", true, 1, false}},
        {"fill turned off", {"--fill", "none"}, {"40", "", false, 9, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Apart from the folder of the settings file, and new for each case, so that every case
        // starts from the unfixed source.
        TempDir work;
        ::mkdir((work / "deep").c_str(), 0755);
        // The sprite lies one level down and no -r is given, so a setting that was not read would
        // leave it untouched and fail the comparison.
        WriteFileBytes(work / "deep/sprite.png", source);
        std::vector<std::string> args = {"--config", config, "--force", "--zlib"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.push_back(work.Path());
        ASSERT_EQ(RunCli(args).status, 0);
        // SubDirectorySerch=1 made the run search the sub-folder.
        EXPECT_EQ(ReadFileBytes(work / "deep/sprite.png"),
                  WindowResult(source, ".png", c.window.alpha, c.window.fill, c.window.fillChecked,
                               c.window.level, c.window.keep));
    }
}

// qx-alpha installed beside the window reads what the window reads: the file beside the
// programs in a folder that may be written, else the user's own file.
TEST(CliSettings, WindowConfigReadsTheSettingsTheWindowWouldRead) {
    // The two files differ in threshold, fill and level, so the result tells which one was read:
    // 40 with a green fill at level 4, or 90 without fill at level 9.
    const std::string portable = "AlphaLimit=40\r\nColorFill=$00FF00\r\nColorFillEnable=1\r\n";
    const std::string users = "AlphaLimit=90\r\nPNGLevel=9\r\n";
    const Bytes source = Source();
    // The first two rows have the same files and differ only in the folder's mode, which alone
    // must decide between them. The third shows that a read-only folder's file still counts when
    // the user has none.
    const struct {
        const char* name;
        mode_t folderMode;
        bool besideProgram;
        bool userFile;
        WindowSettings window;
    } cases[] = {
        {"portable folder", 0755, true, true, {"40", "$00FF00", true, 4, false}},
        {"read-only folder, the user's file", 0555, true, true, {"90", "", false, 9, false}},
        {"read-only folder, the site's file", 0555, true, false, {"40", "$00FF00", true, 4, false}},
        {"nothing to read: the first-run defaults", 0555, false, false, {"", "", false, 4, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir install, home, work;
        const std::string bin = install / "bin";
        ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
        // The program is copied because the search starts from its own folder, and this test has
        // to change that folder's files and mode.
        WriteFileBytes(bin + "/qx-alpha", ReadFileBytes(QX_CLI_PATH));
        ASSERT_EQ(::chmod((bin + "/qx-alpha").c_str(), 0755), 0);
        if (c.besideProgram) {
            WriteFileBytes(bin + "/config.txt", Bytes(portable.begin(), portable.end()));
        }
        ::mkdir((home / "quillarex-alpha").c_str(), 0700);
        if (c.userFile) {
            WriteFileBytes(home / "quillarex-alpha/config.txt", Bytes(users.begin(), users.end()));
        }
        // This must come after the files are written, since a folder with mode 0555 takes no new
        // entries.
        ASSERT_EQ(::chmod(bin.c_str(), c.folderMode), 0);
        const std::string path = work / "sprite.png";
        WriteFileBytes(path, source);
        CliLaunch launch;
        launch.program = bin + "/qx-alpha";
        // Points the user's settings folder into the test's own directory, so that the settings of
        // whoever runs the tests cannot change the result.
        launch.environment = {"XDG_CONFIG_HOME=" + home.Path()};
        const CliRun run = RunCli({"--window-config", "--force", "--zlib", path}, launch);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFileBytes(path),
                  WindowResult(source, ".png", c.window.alpha, c.window.fill, c.window.fillChecked,
                               c.window.level, c.window.keep));
        ::chmod(bin.c_str(), 0755);
    }
}

TEST(CliSettings, ForceRewritesAFileTheFixWouldNotChange) {
    TempDir dir;
    testsupport::SourcePng opaque = testsupport::EdgePicture(PNG_COLOR_TYPE_RGB_ALPHA, 16);
    // Samples come in fours with alpha last, so indexes 3, 7, 11 and so on are the alphas, and
    // 0xFFFF is full opacity at 16 bits. With nothing transparent or faint left, the fix has no
    // pixel to change.
    for (size_t i = 3; i < opaque.samples.size(); i += 4) {
        opaque.samples[i] = 0xFFFF;
    }
    const Bytes source = testsupport::EncodeWithLibpng(opaque);
    const std::string path = dir / "opaque16.png";
    WriteFileBytes(path, source);
    // The plain run comes first, because the forced one replaces the file and the unchanged bytes
    // could no longer be checked.
    EXPECT_EQ(RunCli({path}).status, 0);
    EXPECT_EQ(ReadFileBytes(path), source) << "clean files stay byte for byte";
    // A file that was fixed is listed only with -v. The outcome is "fixed" even with 0 pixels
    // changed, since --force makes the program write the file anyway.
    const CliRun forced = RunCli({"--force", "--zlib", "-v", path});
    EXPECT_EQ(forced.status, 0);
    EXPECT_NE(forced.err.find("fixed: " + path + " (0 pixels changed"), std::string::npos)
        << forced.err;
    EXPECT_EQ(ReadFileBytes(path), WindowResult(source, ".png", "", "", false, 4, false));
}

// The pixels an edge mode's filter gives a picture libpng decodes, computed in the test.
using EdgeFilter = void (*)(TBitmap&, int32_t);

// Does in memory what the program should do to a file: load the pixels into a 32-bit bitmap, run
// the mode's filter and, if fillAuto holds a value, the cheap fill after it, then collect the
// rows. An empty fillAuto gives the filter's result alone.
std::vector<uint32_t> FilledWords(const testsupport::Written& source, int32_t threshold,
                                  EdgeFilter filter,
                                  std::optional<SeenScales> fillAuto = std::nullopt) {
    TBitmap image;
    image.SetPixelFormat(TPixelFormat::pf32bit);
    image.SetSize(static_cast<int32_t>(source.width), static_cast<int32_t>(source.height));
    // The source words are packed, row y starting at y * width, but the bitmap is reached only
    // through ScanLine, so nothing is assumed about how its rows lie in memory.
    for (uint32_t y = 0; y < source.height; ++y) {
        std::memcpy(image.ScanLine(static_cast<int32_t>(y)), source.words.data() + y * source.width,
                    4 * size_t{source.width});
    }
    filter(image, threshold);
    // The order matters: the fill works on the filtered picture, so it has to follow the filter.
    if (fillAuto) {
        FillUnseenCheaply(image, *fillAuto);
    }
    std::vector<uint32_t> words;
    for (uint32_t y = 0; y < source.height; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(image.ScanLine(static_cast<int32_t>(y)));
        words.insert(words.end(), row, row + source.width);
    }
    return words;
}

// An EdgeFilter takes only the picture and the threshold, so the linear light has to be fixed in a
// function of its own.
void FilterAlphaEdgesBestLinear(TBitmap& image, int32_t threshold) {
    FilterAlphaEdgesBest(image, threshold, FillLight::Linear);
}

// The mip and best modes fill every transparent pixel with their filter's colours, whatever
// the fill colour, and a picture they have filled is clean for them.
TEST(CliSettings, MipAndBestEdgesFillEveryPixelIgnoreFillAndStayClean) {
    const Bytes source = SpritePng(40, 33, 5);
    testsupport::Written decoded;
    ASSERT_TRUE(testsupport::ReadRgbaWithLibpng(source, decoded));
    struct Mode {
        std::vector<std::string> options;
        EdgeFilter filter;
    };
    const Mode modes[] = {{{"--edges", "mip"}, FilterAlphaEdgesMip},
                          {{"--edges", "best"}, FilterAlphaEdgesBest},
                          {{"--linear", "--edges", "best"}, FilterAlphaEdgesBestLinear}};
    for (const Mode& mode : modes) {
        // The expected pixels take no account of a fill colour, so any trace of #FF00FF in the
        // second variant fails. The third changes both the threshold and the encoder.
        for (const std::vector<std::string>& extra :
             {std::vector<std::string>{}, {"--fill", "#FF00FF"}, {"-t", "200", "--zlib"}}) {
            SCOPED_TRACE(mode.options.back() + (mode.options.size() > 2 ? " linear" : ""));
            TempDir dir;
            const std::string path = dir / "sprite.png";
            WriteFileBytes(path, source);
            std::vector<std::string> args = mode.options;
            args.insert(args.end(), extra.begin(), extra.end());
            args.push_back(path);
            const CliRun run = RunCli(args);
            ASSERT_EQ(run.status, 0) << run.err;
            testsupport::Written fixed;
            ASSERT_TRUE(testsupport::ReadRgbaWithLibpng(ReadFileBytes(path), fixed));
            // The size is tested first because the first variant is empty and has no extra[0].
            // Only the -t variant gives 200; the others use 0.
            const int32_t threshold = extra.size() > 1 && extra[0] == "-t" ? 200 : 0;
            EXPECT_EQ(fixed.words, FilledWords(decoded, threshold, mode.filter)) << extra.size();
            const Bytes once = ReadFileBytes(path);
            // The second run repeats the same settings, as a file counts as clean only for the
            // settings that produced it; --json makes the outcome readable.
            args.insert(args.begin(), "--json");
            const CliRun again = RunCli(args);
            EXPECT_NE(again.out.find("\"outcome\":\"clean\""), std::string::npos) << again.out;
            EXPECT_EQ(ReadFileBytes(path), once);
        }
    }
}

// --fill auto runs the mode's filter, then the cheap fill of the pixels no scale it serves
// sees; written files decode to those pixels with libpng, and a second run finds them clean.
TEST(CliSettings, FillAutoFollowsEveryModeAndStaysClean) {
    const Bytes source = SpritePng(70, 45, 9);
    testsupport::Written decoded;
    ASSERT_TRUE(testsupport::ReadRgbaWithLibpng(source, decoded));
    struct Mode {
        const char* name;
        EdgeFilter filter;
        // Which scales the fill must serve: full size only for the ring, the mip levels for the
        // other modes.
        SeenScales scales;
        bool linear;
    };
    // A lambda without captures converts to the plain function pointer that EdgeFilter is. "best"
    // appears twice, so the linear flag is what tells the two rows apart.
    const Mode modes[] = {
        {"ring", [](TBitmap& image, int32_t t) { FilterAlphaEdges(image, t, true, -1); },
         SeenScales::FullSize, false},
        {"mip", FilterAlphaEdgesMip, SeenScales::MipLevels, false},
        {"best", FilterAlphaEdgesBest, SeenScales::MipLevels, false},
        {"best", FilterAlphaEdgesBestLinear, SeenScales::MipLevels, true},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(std::string(mode.name) + (mode.linear ? " --linear" : ""));
        TempDir dir;
        const std::string path = dir / "sprite.png";
        WriteFileBytes(path, source);
        std::vector<std::string> args = {"--edges", mode.name, "--fill", "auto", path};
        if (mode.linear) {
            args.insert(args.begin(), "--linear");
        }
        const CliRun run = RunCli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        testsupport::Written fixed;
        ASSERT_TRUE(testsupport::ReadRgbaWithLibpng(ReadFileBytes(path), fixed));
        EXPECT_EQ(fixed.words, FilledWords(decoded, 0, mode.filter, mode.scales));
        // Guards the test itself: if the sprite had no pixel for the automatic fill to change, the
        // check above would pass even with --fill auto ignored.
        EXPECT_NE(fixed.words, FilledWords(decoded, 0, mode.filter)) << "auto changed nothing";
        const Bytes once = ReadFileBytes(path);
        args.insert(args.begin(), "--json");
        const CliRun again = RunCli(args);
        EXPECT_NE(again.out.find("\"outcome\":\"clean\""), std::string::npos) << again.out;
        EXPECT_EQ(ReadFileBytes(path), once);
    }
}

// The message has to name the mode that --linear needs; the status alone would not tell this
// refusal from other mistakes.
TEST(CliUsage, LinearNamesTheModeItGoesWith) {
    TempDir dir;
    const std::string file = dir / "a.png";
    WriteFileBytes(file, Source());
    const CliRun run = RunCli({"--edges", "ring", "--linear", file});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--linear goes with --edges best"), std::string::npos) << run.err;
}

TEST(CliUsage, MistakesExitWithStatusTwoAndAHint) {
    TempDir dir;
    const std::string file = dir / "a.png";
    WriteFileBytes(file, Source());
    // The file exists and is a good picture, so the refusal comes from the options. 256 and 10 are
    // one past the highest threshold and level, and the --window-config row names an existing file
    // so that the clash of the two options is the mistake.
    const std::vector<std::vector<std::string>> mistakes = {
        {},
        {"--threshold", "256", file},
        {"--threshold", "abc", file},
        {"--fill", "red", file},
        {"--fill", "FF8000", file},  // hexadecimal needs its prefix, as in the window
        {"--level", "10", file},
        {"--level", "fast", file},
        {"--edges", "blur", file},
        {"--linear", file},  // the ring fill has no linear variant
        {"--edges", "mip", "--linear", file},
        {"--jobs", "0", file},
        {"-j", "many", file},
        {"--memory-limit", "0", file},
        {"--memory-limit", "2T", file},
        {"--quiet", "--verbose", file},
        {"--no-such-option", file},
        {"--config", dir / "missing.txt", file},
        {"--config", dir / "a.png", "--window-config", file},
        {dir / "missing.png"},
    };
    const Bytes before = ReadFileBytes(file);
    for (const auto& args : mistakes) {
        const CliRun run = RunCli(args);
        std::string shown;
        for (const std::string& a : args) {
            shown += a + " ";
        }
        EXPECT_EQ(run.status, 2) << shown;
        // Exactly two lines: the mistake, then the hint. A mistake reported twice or a summary
        // printed after it would fail.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << shown << run.err;
        EXPECT_NE(run.err.find("Try 'qx-alpha --help'"), std::string::npos) << shown;
        EXPECT_TRUE(run.out.empty()) << shown;
    }
    // Checked once after all the rows, since no refused command line may have touched the file.
    EXPECT_EQ(ReadFileBytes(file), before);
}

TEST(CliUsage, HelpAndVersionPrintOnStandardOutputAndSucceed) {
    const CliRun help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    // Only the presence of each text is checked, so the help can be reworded or reordered freely.
    for (const char* option :
         {"--threshold", "--fill", "--level", "--recursive", "--config", "--dry-run",
          "--output-dir", "--force", "--json", "--quiet", "--verbose", "Exit status"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    for (const char* flag : {"--version", "-V"}) {
        const CliRun version = RunCli({flag});
        EXPECT_EQ(version.status, 0);
        // QX_VERSION is a string literal joined in by the compiler. The whole output is compared,
        // so any extra line fails.
        EXPECT_EQ(version.out, "qx-alpha " QX_VERSION "\n");
    }
}

}  // namespace
}  // namespace clitest
