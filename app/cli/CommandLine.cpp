/*
 * Turns the command line into a CliOptions, or into a message saying why it can't be used. The
 * parser library first stores every option unjudged in a RawOptions; Resolve then layers the
 * values: command-line defaults, then a settings file if one is asked for, then the options typed
 * by the user. The small From and Apply helpers each check one option or one group of options that
 * affect each other, and throw UsageError on the first thing they refuse. ParseCommandLine catches
 * that, so the caller sees only a result code and a text. Images are not read or written here;
 * only settings files, path lists and file-system checks are touched.
 */
#include "app/cli/CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <optional>
#include <thread>

#include "app/IntFromText.h"
#include "app/PipelineControls.h"
#include "app/SettingsFile.h"
#include "app/SettingsLocation.h"
#include "app/cli/EdgeModesHelp.h"
#include "app/cli/MemoryBudget.h"
#include "app/cli/NameQuoting.h"
#include "app/cli/PathList.h"
#include "platform/FileSystem.h"
#include "png/optimize/OptimizePng.h"

const char* const kHelpHint = "Try 'qx-alpha --help' for more information.";

namespace {

// Each worker holds a picture or two in memory; more than this would only add to the peak.
constexpr int32_t kMostJobs = 256;

constexpr const char* kDescription =
    "Fixes the colour hidden under fully transparent pixels of PNG and BMP images, so that\n"
    "scaling or filtering them shows no dark or wrong fringe at the edge of what is visible.\n"
    "Every PNG with an alpha channel and every 32-bit BMP (uncompressed, or with colour masks\n"
    "in the plain order and an alpha mask, as ImageMagick and GIMP write) in the PATHs (files or\n"
    "folders, or listed in --files-from) is rewritten in place, or under --output-dir. Files\n"
    "the fix would not change are left byte for byte.";

constexpr const char* kFooterSettings =
    "\n"
    "Settings: --threshold, --fill, --level and --recursive mean what the window's settings\n"
    "mean. COLOR is $RRGGBB, 0xRRGGBB, #RRGGBB or none; --fill paints the fully transparent\n"
    "pixels that touch no visible pixel. --level keep writes at the codec's default, 7.\n";

// The --fill auto paragraph names the scales each edge mode serves, from the modes' table; its
// lines fill up to 89 columns.
constexpr size_t kFillAutoWidth = 89;

std::string FillAutoParagraph() {
    return WrappedHelp(
        "--fill auto, with any --edges, gives the transparent pixels that no "
        "scale the mode serves can see (" +
            ScalesTheModesServe() +
            ") the colours that cost fewest bytes, and leaves every colour those "
            "scales show as the mode chose it: clean edges in smaller files.",
        kFillAutoWidth);
}

constexpr const char* kFooterBeforeEdges =
    "\n"
    "PNG files: -O 1 to 4 (default 2) write the smallest file each effort finds that keeps\n"
    "every pixel exactly, the colours under alpha 0 included: palette, grey or fewer bits\n"
    "where the colours allow (--keep-rgba: always RGBA), the best row filters, strong\n"
    "deflate; 4 is slowest. A palette PNG with transparent entries stays a palette file: the\n"
    "entries its pixels still show keep their indexes, and the hidden colours go on free\n"
    "entries of alpha 0, clustered when more are wanted than fit. --level means nothing\n"
    "there: it is the zlib level of -O 0, the window's own 8-bit RGBA encoder. A PNG of\n"
    "16-bit samples is fixed and written at 16 bits (16-bit RGBA at -O 0, where --level means\n"
    "nothing), at 8 only where every sample's low byte equals its high byte; --scale16 writes\n"
    "their high bytes alone, at 8 bits, and the report says so (scaled16 in JSON). --zlib\n"
    "writes exactly what the window writes: 8-bit RGBA holding only the image (IHDR, IDAT,\n"
    "IEND), with zlib's bytes; palette PNGs, which the window leaves alone, are left byte for\n"
    "byte.\n"
    "Otherwise a fixed PNG is written not interlaced and keeps every ancillary chunk still\n"
    "true of it, byte for byte in its place: colour space, pHYs, text, eXIf, tIME, sPLT,\n"
    "unknown chunks marked safe to copy; bKGD and sBIT translated, or dropped when they\n"
    "cannot be; hIST and unknown chunks not safe to copy dropped. --strip safe keeps only the\n"
    "colour space and pHYs, --strip all none. The JSON report lists the chunks a file lost\n"
    "(chunks_dropped).\n";

// The edge modes' paragraph ends with what --linear does, and the footer goes on after it.
constexpr const char* kLinearHelp =
    "--linear makes best fit the colours in linear light, as a GPU filters sRGB textures "
    "(GL_SRGB8_ALPHA8, *_SRGB formats); leave it off for pictures drawn without sRGB decoding, "
    "such as most UI.";

constexpr const char* kFooterAfterEdges =
    "--config reads AlphaLimit, ColorFill, ColorFillEnable, PNGLevel, LevelKeep and\n"
    "SubDirectorySerch from FILE; options given on the command line win. --window-config\n"
    "reads the file the window installed beside qx-alpha reads: beside the programs when\n"
    "their folder can be written, else $XDG_CONFIG_HOME/quillarex-alpha/config.txt.\n"
    "\n"
    "A file named or listed whose extension is not .png or .bmp is taken by its signature.\n"
    "- alone reads one image from standard input and writes the result to standard output\n"
    "(nothing else goes there; the report goes to standard error); --stdout does the same\n"
    "for one named file, which stays as it is. A clean or left file comes out as it went in.\n"
    "\n"
    "--output-dir makes DIR a complete tree: every PNG and BMP file found ends up there at its\n"
    "path below the PATH it was found under, fixed, or copied byte for byte when it is clean\n"
    "or left as designed (damaged files are not). Sources stay untouched, and a file already\n"
    "in DIR with the same bytes is not written again, so a second run changes nothing in DIR.\n"
    "DIR is never a level as optipng's -o2: a folder named 2 is given as ./2, levels as -O.\n"
    "\n"
    "--check decides like --dry-run and writes nothing, lists every file the fix would change\n"
    "(even without --verbose) and every damaged or unreadable file, and exits 1 when there is\n"
    "any: a gate for CI and commit hooks. When the PATHs hold no PNG or BMP file at all, a run\n"
    "says so, and a check exits 2. -r enters every sub-folder but hidden ones (.git), dotted\n"
    "ones too (ui.v2), unlike the window.\n"
    "--files-from FILE takes more PATHs from FILE (- for standard input), one per line, or\n"
    "ending in NUL with --null (git ls-files -z, find -print0; a list with a NUL needs it);\n"
    "empty entries are skipped, and a listed path that does not exist is reported as not\n"
    "written rather than stopping the run.\n"
    "--shard K/N takes only the files whose path below their PATH hashes to K of N (FNV-1a),\n"
    "so N runs on N machines take every file exactly once. Folders are searched in byte order\n"
    "of their names, so reports are the same on every file system.\n"
    "\n"
    "--recompress rewrites a file the fix would not change when, and only when, the new\n"
    "encoding is smaller (reported as recompressed), so one run fixes and optimises a tree\n"
    "and a second run changes nothing. A PNG keeps its colour type, depth, palette, samples\n"
    "and chunks (not interlaced): only its row filters and deflate stream are chosen anew,\n"
    "with the effort of -O (1 at -O 0). With --zlib it gets the window's file.\n"
    "\n"
    "--memory-limit bounds the memory of the files worked on at once, as estimated from each\n"
    "file's header before its pixels are read: a file that would pass it waits for others to\n"
    "finish, one larger than the whole limit is not written (\"needs N MB, more than the\n"
    "memory limit M MB\"). SIZE is bytes or a number with K, M or G (1024-based); the default\n"
    "is half of the machine's memory, past which a file runs alone, and only a file past the\n"
    "memory available is refused.\n"
    "\n"
    "Outcomes: fixed; recompressed; already clean (left byte for byte); left as designed\n"
    "(not PNG/BMP, no alpha channel, animated, BMP not 32-bit, with other masks or without\n"
    "alpha); damaged (the reader refused it); not written (read-only, permission, full disk,\n"
    "I/O, no such file).\n"
    "\n"
    "Exit status: 0 when every file was fixed, clean or left as designed; 1 when any file was\n"
    "damaged or not written, with --check when any file needs the fix, when a written file\n"
    "could not be made durable, or when a thread could not be started; 2 for a usage error or\n"
    "a check that found no image; 130 or 143 when SIGINT or SIGTERM stopped the run (files in\n"
    "hand are finished, nothing new starts; a second signal ends it at once, leaving the files\n"
    "in hand as they were).";

// Everything the options may set, as given; unset options leave the settings file's value or
// the default.
struct RawOptions {
    // May hold "-" for standard input, which ApplyStdio accepts only as the sole entry.
    std::vector<std::string> paths;
    // Numbers stay text here so that ReadInteger can apply the IntFromText rule to them ("$80" is
    // 128) in place of the parser library's own conversion, and so that an error can quote what
    // was typed.
    std::optional<std::string> threshold;
    std::optional<std::string> fill;
    std::optional<std::string> level;
    bool recursive = false;
    std::optional<std::string> config;
    bool windowConfig = false;
    bool dryRun = false;
    // Empty stands for not given; the checks on this option test for that instead of using an
    // optional.
    std::string outputDir;
    bool toStdout = false;
    bool force = false;
    bool recompress = false;
    bool json = false;
    bool quiet = false;
    bool verbose = false;
    bool zlib = false;
    // Optional because the effort to use when -O is absent depends on --zlib; see ApplyOptimize.
    std::optional<std::string> optimize;
    bool keepRgba = false;
    bool scale16 = false;
    std::optional<std::string> jobs;
    // Whether this was given matters beyond its value, and is passed on as MemoryLimitGiven.
    std::optional<std::string> memoryLimit;
    std::optional<std::string> edges;
    bool linear = false;
    bool check = false;
    std::optional<std::string> filesFrom;
    bool null = false;
    std::optional<std::string> shard;
    std::optional<std::string> strip;
};

// Carries the finished sentence for the user. The helpers below throw it from any depth, and
// ParseCommandLine turns it into its message, so it must not be thrown where that handler is not
// around the call.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text read by the same rule as the window's boxes, but a text that rule rejects is an
// error here rather than a silent default.
bool ReadInteger(const std::string& text, int32_t& value) {
    // IntFromText reports a rejected text only by returning the default, so a result of 0 is
    // ambiguous. Asking again with a different default settles it: "0" gives 0 both times and is
    // accepted, "abc" gives 0 and then 1 and is refused, "12" gives 12 and needs no second call.
    const int32_t first = IntFromText(text, 0);
    if (first == 0 && IntFromText(text, 1) != 0) {
        // The caller's value is left untouched on failure.
        return false;
    }
    value = first;
    return true;
}

// The bounds are those of an 8-bit alpha. Hexadecimal is accepted as well, so "$FF" gives 255,
// while "256", "-1" and an empty text are refused.
int32_t ThresholdFrom(const std::string& text) {
    int32_t value = 0;
    if (!ReadInteger(text, value) || value < 0 || value > 255) {
        throw UsageError("--threshold wants a number from 0 to 255, not '" + text + "'");
    }
    return value;
}

// Gives the colour as one integer, with -1 meaning no fill. The word "auto" is not known here:
// Resolve handles it before calling, so reaching this function with it would be a usage error.
int32_t FillFrom(const std::string& text) {
    if (text == "none") {
        return -1;
    }
    std::string spelled = text;
    if (!spelled.empty() && spelled[0] == '#') {
        // IntFromText knows "$" but not "#", so the first character is swapped: "#FF8000" becomes
        // "$FF8000" and gives 16744448. The swap is made on a copy to let the error below quote
        // the text as typed.
        spelled[0] = '$';
    }
    int32_t value = 0;
    if (!ReadInteger(spelled, value)) {
        throw UsageError("--fill wants a colour such as $FF8000, 0xFF8000, #FF8000 or none, not '" +
                         text + "'");
    }
    return value;
}

// -O: 0 is the window's encoder (zlib with --zlib, libdeflate without); 1-4 the optimiser.
// --zlib asks for the window's exact bytes, which only -O 0 writes.
void ApplyOptimize(const RawOptions& raw, FixOptions& fix) {
    // With no -O, --zlib alone selects 0 and anything else the default effort. This starting value
    // is replaced when -O is given.
    int32_t effort = raw.zlib ? 0 : kDefaultOptimizeEffort;
    if (raw.optimize) {
        if (!ReadInteger(*raw.optimize, effort) || effort < 0 || effort > kHighestOptimizeEffort) {
            throw UsageError("--optimize wants 0 to 4, not '" + *raw.optimize + "'");
        }
        // Tested only when -O was typed: "--zlib -O 0" merely repeats itself and passes, while
        // "--zlib -O 2" asks for two different encoders and is refused.
        if (raw.zlib && effort != 0) {
            throw UsageError("--zlib writes the window's exact bytes, which only -O 0 does");
        }
    }
    fix.Codec.PngEncode.Optimize = effort;
    fix.Codec.PngEncode.KeepRgba = raw.keepRgba;
}

// --zlib writes the window's file, which holds the image alone.
void ApplyStrip(const RawOptions& raw, FixOptions& fix) {
    // The word is checked before --zlib is considered, so a misspelt --strip is an error even
    // where its value would not be used.
    ChunkStrip strip = ChunkStrip::None;
    if (raw.strip) {
        if (*raw.strip == "safe") {
            strip = ChunkStrip::Safe;
        } else if (*raw.strip == "all") {
            strip = ChunkStrip::All;
        } else {
            throw UsageError("--strip wants safe or all, not '" + *raw.strip + "'");
        }
    }
    // With --zlib the result is All whatever --strip said, so "--zlib --strip safe" is accepted
    // and still drops every chunk.
    fix.Codec.PngEncode.Strip = raw.zlib ? ChunkStrip::All : strip;
}

// Runs after any settings file has been applied, so both branches set LevelKeep explicitly instead
// of relying on its default.
void ApplyLevel(const std::string& text, FixOptions& fix) {
    if (text == "keep") {
        fix.LevelKeep = true;
        return;
    }
    int32_t value = 0;
    if (!ReadInteger(text, value) || value < 0 || value > 9) {
        throw UsageError("--level wants 0 to 9 or keep, not '" + text + "'");
    }
    fix.Codec.PngEncode.Level = value;
    // Without this, a settings file with LevelKeep on would still win over a level typed on the
    // command line.
    fix.LevelKeep = false;
}

unsigned JobsFrom(const std::string& text) {
    int32_t value = 0;
    if (!ReadInteger(text, value) || value < 1 || value > kMostJobs) {
        throw UsageError("--jobs wants a number from 1 to " + std::to_string(kMostJobs) +
                         ", not '" + text + "'");
    }
    // The range check has already refused zero and negative numbers, so the conversion to unsigned
    // cannot wrap to a huge count.
    return static_cast<unsigned>(value);
}

uint64_t MemoryLimitFrom(const std::string& text) {
    uint64_t bytes = 0;
    if (!ParseMemorySize(text, bytes)) {
        throw UsageError("--memory-limit wants a size such as 512M, 2G or 1048576, not '" + text +
                         "'");
    }
    return bytes;
}

// The lookup and the list of words in the error both come from the edge modes' own functions, so
// neither has to be edited here when the modes change.
EdgeMode EdgesFrom(const std::string& text) {
    const EdgeModeEntry* mode = FindEdgeMode(text);
    if (mode == nullptr) {
        throw UsageError("--edges wants " + EdgeModeKeywords() + ", not '" + text + "'");
    }
    return mode->Mode;
}

// Only the least-squares fill is solved for what the samples show, so only it can be solved
// in linear light; taking the flag silently elsewhere would let a user believe it did something.
void ApplyEdges(const RawOptions& raw, FixOptions& fix) {
    if (raw.edges) {
        fix.Edges = EdgesFrom(*raw.edges);
    }
    // Looks at the mode in fix, not at raw.edges, so it must follow the assignment above; --linear
    // without --edges is thus judged against the mode already set there.
    if (raw.linear && !EdgeModeOf(fix.Edges).ReadsLight) {
        throw UsageError("--linear goes with " + ModesReadingLight());
    }
    fix.Linear = raw.linear;
}

// hardware_concurrency may return 0 when the count is unknown; the clamp lifts that to one worker.
// A machine with 300 threads gets 256.
unsigned DefaultJobs() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, static_cast<unsigned>(kMostJobs));
}

// The settings a window's settings file holds, read exactly as the window reads them: the
// file fills its controls, and every file's filter settings come from the controls.
void ApplySettings(const SettingsFile& file, CliOptions& options) {
    // Overwrites the whole filter, the level, LevelKeep and Recursive, so it has to run before the
    // typed options are applied, or it would undo them. Only the three controls that
    // FilterSettingsFromControls reads are filled in; the level values bypass the controls and go
    // straight to the options.
    const WindowSettings settings = file.Read();
    PipelineControls controls;
    controls.AlphaText = settings.AlphaText;
    controls.ColorFillText = settings.ColorFillText;
    controls.ColorFillChecked = settings.ColorFillEnable;
    options.Fix.Filter = FilterSettingsFromControls(controls);
    options.Fix.Codec.PngEncode.Level = settings.PNGLevel;
    options.Fix.LevelKeep = settings.LevelKeep;
    options.Recursive = settings.SubFolderSearch;
}

void ApplySettingsFile(const std::string& path, CliOptions& options) {
    // Load hides its failures and leaves an empty list, which would read as all defaults. Without
    // this test a mistyped --config path would run quietly with settings the user never chose.
    if (!FileExists(path)) {
        throw UsageError("cannot read the settings file " + QuotedName(path));
    }
    SettingsFile file;
    file.Load(path);
    ApplySettings(file, options);
    // Records which file supplied the settings; it stays as it was when none was read.
    options.SettingsRead = path;
}

// What the window installed beside this program reads at its start: a missing file means its
// first-run defaults, as it does for the window.
void ApplyWindowSettings(CliOptions& options) {
    const SettingsLocation location = LocateSettingsFromEnvironment(ExecutableFolder());
    SettingsFile file;
    // ReadPath is empty when there is nothing to read and may also name a file that does not
    // exist. In both cases the list stays empty, and the ApplySettings call below still runs to
    // give every key its default.
    if (!location.ReadPath.empty() && FileExists(location.ReadPath)) {
        file.Load(location.ReadPath);
        options.SettingsRead = location.ReadPath;
    }
    ApplySettings(file, options);
}

// A list's entries come after the command line's PATHs. Unlike a PATH typed on the command
// line, a listed path that does not exist is no usage error: lists come from tools (git diff
// --name-only names deleted files too), and one stale entry should not stop a whole CI job
// from checking the rest; the run reports it as a file it could not read.
void ApplyFileList(const RawOptions& raw, CliOptions& options) {
    // Refused even though the flag would do no harm alone: its presence suggests that the list
    // option was forgotten.
    if (raw.null && !raw.filesFrom) {
        throw UsageError("--null goes with --files-from");
    }
    if (!raw.filesFrom) {
        // Relies on Resolve having copied the typed PATHs into options already. With --files-from
        // this test is not reached, so a list that turns out empty is no usage error here.
        if (options.Paths.empty()) {
            throw UsageError("no PATH given: name files or folders, or --files-from FILE");
        }
        return;
    }
    std::vector<std::string> listed;
    std::string error;
    if (!ReadPathList(*raw.filesFrom, raw.null ? '\0' : '\n', listed, error)) {
        throw UsageError("cannot read the file list " + QuotedName(*raw.filesFrom) + ": " + error);
    }
    // No name holds a NUL, so a line that does is a NUL-separated list read by lines: taken as
    // it is, its one long entry would name nothing and the run would check nothing.
    const bool holdsNul = std::any_of(listed.begin(), listed.end(), [](const std::string& entry) {
        return entry.find('\0') != std::string::npos;
    });
    if (holdsNul) {
        throw UsageError("the list holds NUL bytes: add -0");
    }
    // Resolve checks that paths exist before calling this, which is what keeps the listed entries
    // out of that check. Moving the call above that loop would make one stale entry stop the run.
    options.Paths.insert(options.Paths.end(), listed.begin(), listed.end());
}

// optipng and oxipng take -o for their level: "-o2" or "-o max" typed from habit would make a
// folder "2" full of copies and fix nothing in place. A folder of such a name is still "./2".
void CheckOutputDirIsNoLevel(const std::string& dir) {
    // The test for empty is needed because all_of is true for an empty text, and an empty text
    // means no --output-dir. "2" and "10" are refused; "./2" and "2x" hold other characters and
    // pass.
    const bool number = !dir.empty() && std::all_of(dir.begin(), dir.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
    if (number || dir == "max") {
        throw UsageError("-o takes a folder; for an optimisation level use -O 2");
    }
}

// "-" alone reads one image from standard input, --stdout one named file; either writes the
// result to standard output, which then carries nothing else.
void ApplyStdio(const RawOptions& raw, CliOptions& options) {
    // Looks for "-" among all PATHs, not just the first, so that "a.png -" is refused by the count
    // below instead of having "-" treated as a file name.
    const bool fromStdin = std::find(raw.paths.begin(), raw.paths.end(), "-") != raw.paths.end();
    if (!fromStdin && !raw.toStdout) {
        return;
    }
    const char* what = fromStdin ? "- (standard input)" : "--stdout";
    // Also catches --stdout with no PATH at all, since the count is then 0.
    if (raw.paths.size() != 1 || raw.filesFrom) {
        throw UsageError(std::string(what) + " takes exactly one image, and no other PATH");
    }
    // A JSON report would mix with the image bytes, and an output folder would compete for the
    // same result. When both options are given, the message names --json.
    if (!raw.outputDir.empty() || raw.json) {
        throw UsageError(std::string(what) + " writes the image to standard output: no " +
                         (raw.json ? "--json" : "--output-dir"));
    }
    if (fromStdin && ::isatty(STDIN_FILENO)) {
        throw UsageError(
            "standard input is a terminal: pipe an image in, as in qx-alpha - < in.png > out.png");
    }
    // A dry run or a check produces no image, so a terminal is acceptable for those two.
    if (!raw.dryRun && !raw.check && ::isatty(STDOUT_FILENO)) {
        throw UsageError("standard output is a terminal: send the image to a file or a pipe");
    }
    // Only the folder case is decided here; a named file that does not exist passes and is refused
    // by the lookup in Resolve.
    if (!fromStdin && DirectoryExists(raw.paths.front())) {
        throw UsageError("--stdout takes one file, not a folder");
    }
    options.Stdio = true;
}

// A check writes nothing, so an output folder would stay empty; and --force would make a file
// whose pixels need no change fail the check.
void ApplyCheck(const RawOptions& raw) {
    if (!raw.check) {
        return;
    }
    if (!raw.outputDir.empty()) {
        throw UsageError("--check writes nothing, so it takes no --output-dir");
    }
    if (raw.force) {
        throw UsageError("--check and --force cannot be used together");
    }
}

// The parser keeps references to the fields of raw and fills them during parse, so raw must stay
// alive and in place until then. Nothing but the shape of the command line is checked at this
// stage; ranges, keywords and conflicts between options are left to Resolve and its helpers.
void DefineOptions(CLI::App& app, RawOptions& raw) {
    app.add_option("PATH", raw.paths, "Files and folders to fix")->type_name("");
    app.add_option("-t,--threshold", raw.threshold, "Clear alpha below N first (0-255, default 0)")
        ->type_name("N");
    app.add_option("--fill", raw.fill, "Paint far transparent pixels, or auto (default none)")
        ->type_name("COLOR");
    app.add_option("--edges", raw.edges, EdgesOptionHelp())->type_name("MODE");
    app.add_flag("--linear", raw.linear, "With --edges best, fit in linear light (sRGB textures)");
    app.add_option("-O,--optimize", raw.optimize,
                   "PNG size effort: 0 plain RGBA at --level, 1-4 smallest found (default 2)")
        ->type_name("N");
    app.add_option("-l,--level", raw.level, "zlib level of -O 0 (0-9, default 4)")
        ->type_name("N|keep");
    app.add_flag("--keep-rgba", raw.keepRgba, "With -O 1-4, write RGBA, no palette or grey");
    app.add_flag("--scale16", raw.scale16, "Write 16-bit samples at 8 bits (their high bytes)");
    app.add_flag("-r,--recursive", raw.recursive, "Search sub-folders too, all but hidden ones");
    app.add_option("-j,--jobs", raw.jobs, "Files worked on at once (default: the cores)")
        ->type_name("N");
    app.add_option("--memory-limit", raw.memoryLimit,
                   "Memory of the files in hand at once (default: half the RAM)")
        ->type_name("SIZE");
    app.add_option("--config", raw.config, "Settings from a window settings file")
        ->type_name("FILE");
    app.add_flag("--window-config", raw.windowConfig, "The settings the window would read");
    app.add_flag("-n,--dry-run", raw.dryRun, "Report what would happen, write nothing");
    app.add_flag("--check", raw.check, "Like --dry-run; exit 1 when any file needs the fix");
    app.add_option("--files-from", raw.filesFrom, "Also the PATHs listed in FILE (- for stdin)")
        ->type_name("FILE");
    app.add_flag("-0,--null", raw.null, "--files-from entries end in NUL, not newline");
    app.add_option("--shard", raw.shard, "Only the files of shard K of N (1 <= K <= N)")
        ->type_name("K/N");
    app.add_option("-o,--output-dir", raw.outputDir, "Each image found, fixed or copied, in DIR")
        ->type_name("DIR");
    app.add_flag("--force", raw.force, "Rewrite files the fix would not change");
    app.add_flag("--recompress", raw.recompress,
                 "Also rewrite files the fix would not change, when smaller");
    app.add_flag("--zlib", raw.zlib, "Write exactly what the window writes (implies -O 0)");
    app.add_option("--strip", raw.strip,
                   "Drop chunks: safe keeps only colour space and pHYs, all none")
        ->type_name("safe|all");
    app.add_flag("--json", raw.json, "Print a JSON report on standard output");
    app.add_flag("-q,--quiet", raw.quiet, "Print only damaged and unwritten files");
    app.add_flag("-v,--verbose", raw.verbose, "Print one line per file");
    app.add_flag("--stdout", raw.toStdout, "Write the one file's result to standard output");
    // The two literals are joined at compile time, so QX_VERSION must expand to a quoted string.
    app.set_version_flag("-V,--version", "qx-alpha " QX_VERSION, "Print the version and exit");
    app.set_help_flag("-h,--help", "Print this help and exit");
}

// The order of the steps is the precedence of the sources: defaults, then the settings file, then
// typed options. The first refusal ends it by exception, which can leave options partly filled, so
// they are meaningful only when it returns.
void Resolve(const RawOptions& raw, CliOptions& options) {
    options.Fix.Force = false;
    // Telling a clean file from one that needs the fix depends on this count, since files are not
    // rewritten by default here.
    options.Fix.CountChanges = true;
    // Without --level or a settings file, the level the window starts with.
    options.Fix.Codec.PngEncode.Level = WindowSettings{}.PNGLevel;
    if (raw.config && raw.windowConfig) {
        throw UsageError("--config and --window-config cannot be used together");
    }
    if (raw.config) {
        ApplySettingsFile(*raw.config, options);
    } else if (raw.windowConfig) {
        ApplyWindowSettings(options);
    }
    if (raw.threshold) {
        options.Fix.Filter.Threshold = ThresholdFrom(*raw.threshold);
    }
    if (raw.fill && *raw.fill == "auto") {
        options.Fix.FillAuto = true;
        // Clears a colour that a settings file may have set, so that auto does not run together
        // with a fixed fill.
        options.Fix.Filter.FillColor = -1;
    } else if (raw.fill) {
        options.Fix.Filter.FillColor = FillFrom(*raw.fill);
    }
    if (raw.level) {
        ApplyLevel(*raw.level, options.Fix);
    }
    // The flag can only add: a settings file that searches sub-folders keeps doing so, and no
    // option here turns it off.
    options.Recursive = options.Recursive || raw.recursive;
    options.Paths = raw.paths;
    // Comes before the existence check, so that a "-" reaching the loop below is known to be the
    // only PATH.
    ApplyStdio(raw, options);
    for (const std::string& path : options.Paths) {
        struct stat st {};
        // lstat looks at the entry itself and does not follow links, so a link whose target is
        // gone still counts as present here. The contents of st are not used.
        if (path != "-" && ::lstat(path.c_str(), &st) != 0) {
            throw UsageError("no such file or folder: " + QuotedName(path));
        }
    }
    ApplyFileList(raw, options);
    ApplyCheck(raw);
    options.Check = raw.check;
    // When --shard is absent, ParseShard is not called and options.Shard keeps its initial value.
    if (raw.shard && !ParseShard(*raw.shard, options.Shard)) {
        throw UsageError("--shard wants K/N with 1 <= K <= N, not '" + *raw.shard + "'");
    }
    // A check is a dry run with a different verdict at the end, so both flags lead to the same
    // setting and may be given together.
    options.Fix.DryRun = raw.dryRun || raw.check;
    // This and the BMP mask setting below are switched on for every command-line run; no option or
    // settings file changes them.
    options.Fix.FormatBySignature = true;
    options.Fix.Codec.BmpDecode.AlphaMasks = true;
    options.Fix.Force = raw.force;
    options.Fix.Recompress = raw.recompress;
    CheckOutputDirIsNoLevel(raw.outputDir);
    options.OutputDir = raw.outputDir;
    options.Json = raw.json;
    options.Quiet = raw.quiet;
    options.Verbose = raw.verbose;
    options.Zlib = raw.zlib;
    options.Scale16 = raw.scale16;
    ApplyOptimize(raw, options.Fix);
    ApplyStrip(raw, options.Fix);
    options.Jobs = raw.jobs ? JobsFrom(*raw.jobs) : DefaultJobs();
    options.MemoryLimit =
        raw.memoryLimit ? MemoryLimitFrom(*raw.memoryLimit) : DefaultMemoryBudget();
    // Lets the run treat the two kinds of limit differently: as the help text says, a file larger
    // than a typed limit is refused, while one past the default limit runs alone.
    options.MemoryLimitGiven = raw.memoryLimit.has_value();
    ApplyEdges(raw, options.Fix);
}

}  // namespace

// Returns Run with options filled in, Done when help or the version has been printed and nothing
// is left to do, or UsageError with the reason in message. In the first two cases message is not
// touched. Exceptions of other kinds, such as running out of memory, pass through to the caller.
ParseResult ParseCommandLine(int argc, char** argv, CliOptions& options, std::string& message) {
    CLI::App app(kDescription, "qx-alpha");
    app.footer(kFooterSettings + FillAutoParagraph() + "\n" + kFooterBeforeEdges +
               EdgeModesParagraph(kLinearHelp) + "\n" + kFooterAfterEdges);
    app.get_formatter()->column_width(24);
    RawOptions raw;
    DefineOptions(app, raw);
    try {
        app.parse(argc, argv);
        // Thrown inside the try block on purpose: the handler for UsageError below covers this
        // check as well as those in Resolve.
        if (raw.quiet && raw.verbose) {
            throw UsageError("--quiet and --verbose cannot be used together");
        }
        Resolve(raw, options);
    } catch (const CLI::CallForHelp&) {
        // The library signals --help and --version by exceptions derived from ParseError, so these
        // two handlers must stand before the one for ParseError; otherwise asking for help would
        // be reported as a usage error.
        std::cout << app.help();
        return ParseResult::Done;
    } catch (const CLI::CallForVersion&) {
        std::cout << app.version() << '\n';
        return ParseResult::Done;
    } catch (const CLI::ParseError& error) {
        message = error.what();
        return ParseResult::UsageError;
    } catch (const UsageError& error) {
        message = error.what();
        return ParseResult::UsageError;
    }
    return ParseResult::Run;
}
