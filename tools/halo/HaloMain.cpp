// qx-halo: the halo measure of PNG sprites as stored and after every edge mode, with the size
// of the files each mode makes. README.md beside this file explains the figures.
//   qx-halo [--level N] [--linear | --both] [--per-image] [--generated] [--only MODE,...]
//           [--best ROUNDS,STEPS,STEP,SMOOTHNESS[,TOLERANCE]]
//           [--best-linear ROUNDS,STEPS,STEP,SMOOTHNESS[,TOLERANCE]] [--palettes]
//           [--palette-limit] [FILE.png | FOLDER]...
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/PngPipeline.h"
#include "app/fix/PaletteLimit.h"
#include "app/fix/PngImageCodec.h"
#include "app/fix/SourceFile.h"
#include "bench/SpriteImages.h"
#include "filter/FilterAlphaEdgesBest.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"
#include "png/PngCodecRegistration.h"
#include "tools/halo/EncodedSize.h"
#include "tools/halo/HaloMeasure.h"
#include "tools/halo/HaloModes.h"

namespace {

// ParseOptions fills this in before any image is read; after that it is passed on as const.
struct Options {
    int32_t level = 9;
    bool perImage = false;
    bool generated = false;
    std::vector<bool> measured = std::vector<bool>(HaloModes().size(), true);  // by HaloModes()
    SolveSettings solve;  // the product's unless --best or --best-linear says
    // The position of a light here is also the position of its Totals in main and MeasureSource,
    // so the two lists must keep the same length and order.
    std::vector<HaloLight> lights = {HaloLight::Stored};  // the measures, each its own table
    // Palette PNGs whose tRNS chunk makes an entry less than opaque are read as images with
    // alpha, as qx-alpha reads them.
    bool palettes = false;
    // Only palette files, each mode's colours brought within the file's palette as qx-alpha's
    // efforts 1-4 write them.
    bool paletteLimit = false;
    std::vector<std::string> paths;
};

// An image to measure: a PNG file, or a generated sprite made when it is measured.
struct Source {
    // The file name without its folder, so files of the same name from two folders print alike.
    std::string name;
    std::string path;   // empty for a generated sprite
    uint32_t side = 0;  // side of a generated sprite
};

// Sums over the set, for one measure: the errors of every scale and mode, and the bytes of
// every mode.
struct Totals {
    // Each scale gets one slot per mode, so cells are addressed as [scale][mode], with modes in
    // the order of HaloModes().
    explicit Totals(size_t modes) : bytes(modes) {
        error.fill(std::vector<double>(modes));
        measured.fill(std::vector<int>(modes));
    }
    std::array<std::vector<double>, kHaloScales> error;
    // How many images gave an error at that scale. It can be lower than images, since a measure
    // may have no value at a scale, and it is the divisor in MeanError.
    std::array<std::vector<int>, kHaloScales> measured;
    std::vector<size_t> bytes;
    int images = 0;
};

// --only: the modes named, separated by commas.
bool ParseModes(const std::string& list, std::vector<bool>& measured) {
    // All flags are cleared first, so a second --only replaces the first instead of adding to it.
    // After a false return the flags are half set, which does no harm as main then only prints the
    // usage.
    measured.assign(measured.size(), false);
    size_t start = 0;
    // With "mip,best" the first pass takes 0 to 3 and moves start to 4; the second finds no comma,
    // takes 4 to 8 and sets start to 9, which ends the loop. Because of the <=, an empty list or a
    // trailing comma still gives an empty name, looked up like any other.
    while (start <= list.size()) {
        // When no comma is left, find returns npos, the largest size_t, and min turns that into
        // the end of the list.
        const size_t end = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, end - start);
        const HaloMode* found = FindHaloMode(name);
        if (found == nullptr) {
            return false;
        }
        // The subtraction gives the mode's index only because FindHaloMode returns a pointer into
        // the array behind HaloModes().
        measured[static_cast<size_t>(found - HaloModes().data())] = true;
        start = end + 1;
    }
    return true;
}

// --best: the best mode's rounds, steps per round, first-ring step and smoothness, and
// optionally the tolerance; the others as they were (`best`: the product's at first).
bool ParseBestSettings(const std::string& text, LeastSquaresSettings best,
                       std::optional<LeastSquaresSettings>& given) {
    float step = 0;
    float smoothness = 0;
    // The scan writes into the by-value copy, so given stays untouched when the text is refused.
    // "2,100,4,0.5" fills four fields and leaves the tolerance as it was; a fifth number replaces
    // it.
    const int fields = std::sscanf(text.c_str(), "%d,%d,%f,%f,%lf", &best.Rounds,
                                   &best.IterationsPerRound, &step, &smoothness, &best.Tolerance);
    // The negated comparisons also refuse NaN, which %f and %lf can read and which would pass a
    // plain step < 1 test.
    if (fields < 4 || best.Rounds < 0 || best.IterationsPerRound < 0 || !(step >= 1) ||
        !(smoothness >= 0) || !(best.Tolerance > 0)) {
        return false;
    }
    best.Step = step;
    best.Smoothness = smoothness;
    given = best;
    return true;
}

// Reads the arguments from left to right; false makes main print the usage and exit with 2.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option that needs a value but comes last fails the i + 1 < argc test, falls through
        // to the "--" branch and is refused there.
        if (argument == "--level" && i + 1 < argc) {
            options.level = std::atoi(argv[++i]);
            if (options.level < 0 || options.level > 9) {
                return false;
            }
        } else if (argument == "--per-image") {
            options.perImage = true;
        } else if (argument == "--linear") {
            // This and --both each replace the whole list, so the later of the two on the command
            // line wins.
            options.lights = {HaloLight::Linear};
        } else if (argument == "--both") {
            options.lights = {HaloLight::Stored, HaloLight::Linear};
        } else if (argument == "--generated") {
            options.generated = true;
        } else if (argument == "--only" && i + 1 < argc) {
            if (!ParseModes(argv[++i], options.measured)) {
                return false;
            }
        } else if (argument == "--best" && i + 1 < argc) {
            // A repeated --best starts from the earlier one, so a tolerance given the first time
            // holds if the second leaves it out.
            if (!ParseBestSettings(argv[++i], options.solve.Stored.value_or(kBestFillSettings),
                                   options.solve.Stored)) {
                return false;
            }
        } else if (argument == "--best-linear" && i + 1 < argc) {
            if (!ParseBestSettings(argv[++i], options.solve.Linear.value_or(kLinearFillSettings),
                                   options.solve.Linear)) {
                return false;
            }
        } else if (argument == "--palettes") {
            options.palettes = true;
        } else if (argument == "--palette-limit") {
            // The limit needs the file's palette, which LoadSource can only return when palettes
            // is set; without it MeasureSource would skip every file.
            options.palettes = true;
            options.paletteLimit = true;
        } else if (argument.rfind("--", 0) == 0) {
            // Searching backwards from position 0 can only match at the very start, so this is a
            // prefix test. An argument with a single dash is taken as a path.
            return false;
        } else {
            options.paths.push_back(argument);
        }
    }
    return options.generated || !options.paths.empty();
}

bool IsPngName(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // Lower-cased so that "A.PNG" counts too. The unsigned char parameter matters, as tolower is
    // undefined for negative values other than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png";
}

// The PNG files named, and those directly inside the folders named, each folder's sorted.
std::vector<Source> CollectSources(const Options& options) {
    std::vector<Source> sources;
    if (options.generated) {
        for (uint32_t side : {1024u, 2048u, 4096u}) {
            sources.push_back({"generated " + std::to_string(side), "", side});
        }
    }
    for (const std::string& path : options.paths) {
        if (!std::filesystem::is_directory(path)) {
            // A path that is not a folder is taken whatever its extension; the name test applies
            // only to files found in folders.
            sources.push_back({std::filesystem::path(path).filename().string(), path, 0});
            continue;
        }
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            if (entry.is_regular_file() && IsPngName(entry.path())) {
                files.push_back(entry.path());
            }
        }
        // directory_iterator gives entries in no specified order, so sorting keeps the output the
        // same from run to run.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            sources.push_back({file.filename().string(), file.string(), 0});
        }
    }
    return sources;
}

std::unique_ptr<TBitmap> NewImage(int32_t width, int32_t height) {
    auto image = std::make_unique<TBitmap>();
    image->SetPixelFormat(TPixelFormat::pf32bit);
    image->SetSize(width, height);
    return image;
}

// The benchmarks' sprite as 8-bit RGBA: black under every fully transparent pixel.
std::unique_ptr<TBitmap> GeneratedSprite(uint32_t side) {
    const SpriteImage sprite = MakeSprite(side, SpriteKind{6, 8, false});
    auto image = NewImage(static_cast<int32_t>(side), static_cast<int32_t>(side));
    const uint8_t* sample = sprite.Samples.data();
    for (int32_t y = 0; y < image->Height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image->ScanLine(y));
        // The samples run on from row to row without a gap, four bytes per pixel in the order R,
        // G, B, A. Samples 255, 128, 0, 64 become the pixel 0x40FF8000.
        for (int32_t x = 0; x < image->Width(); ++x, sample += 4) {
            row[x] = uint32_t{sample[3]} << 24 | uint32_t{sample[0]} << 16 |
                     uint32_t{sample[1]} << 8 | sample[2];
        }
    }
    return image;
}

// The image, and its palette when it is a palette file read with --palettes.
DecodedImage LoadSource(const Source& source, const Options& options) {
    DecodedImage decoded;
    if (source.path.empty()) {
        decoded.Image = GeneratedSprite(source.side);
        return decoded;
    }
    // On this path Palette stays empty, and the level that LoadPNGFile hands back is not used.
    if (!options.palettes) {
        int32_t level = 0;
        decoded.Image = LoadPNGFile(source.path, level);
        return decoded;
    }
    TMemoryStream bytes;
    FileResult ignored;
    // If the read fails, decoded goes back without an image, and MeasureSource reports the file as
    // skipped; the detailed result is dropped.
    if (ReadSourceFile(source.path, bytes, ignored)) {
        PngDecodeOptions decode;
        decode.PaletteAlpha = true;
        decoded = DecodePngImage(bytes, decode, ignored);
    }
    return decoded;
}

// Every mode changes its image in place, so each one gets its own copy of the original. Rows are
// copied one at a time through ScanLine, so nothing is assumed about how they lie in memory.
std::unique_ptr<TBitmap> CopyOf(const TBitmap& image) {
    auto copy = NewImage(image.Width(), image.Height());
    for (int32_t y = 0; y < image.Height(); ++y) {
        std::memcpy(copy->ScanLine(y), image.ScanLine(y), static_cast<size_t>(image.Width()) * 4);
    }
    return copy;
}

void PrintImageLine(const Source& source, const HaloMode& mode, HaloLight light,
                    const std::array<std::optional<double>, kHaloScales>& errors, size_t bytes) {
    std::printf("%-48s %-12s %-6s", source.name.c_str(), mode.Name.c_str(),
                light == HaloLight::Linear ? "linear" : "stored");
    for (const std::optional<double>& error : errors) {
        if (error) {
            std::printf(" %8.3f", *error);
        } else {
            // A dash as wide as a number keeps the columns aligned, and a missing error cannot be
            // mistaken for an error of zero.
            std::printf(" %8s", "-");
        }
    }
    std::printf(" %10zu\n", bytes);
}

// Runs one image through the chosen modes and adds the results to totals, which must hold one
// entry for each of options.lights.
void MeasureSource(const Source& source, const Options& options, std::vector<Totals>& totals) {
    DecodedImage decoded = LoadSource(source, options);
    const std::unique_ptr<TBitmap>& original = decoded.Image;
    if (!original || original->Width() <= 0 || original->Height() <= 0) {
        std::fprintf(stderr, "skipped %s: not a PNG with alpha the tool reads\n",
                     source.name.c_str());
        return;
    }
    if (options.paletteLimit && !decoded.Palette) {
        std::fprintf(stderr, "skipped %s: not a palette file\n", source.name.c_str());
        return;
    }
    // Counted only after both skip tests, and in every table alike, so main can look at the first
    // table alone to see whether anything was measured.
    for (Totals& t : totals) {
        ++t.images;
    }
    const std::vector<HaloMode>& modes = HaloModes();
    for (size_t m = 0; m < modes.size(); ++m) {
        if (!options.measured[m]) {
            continue;
        }
        const HaloMode& mode = modes[m];
        std::unique_ptr<TBitmap> image = CopyOf(*original);
        // A mode that has neither a product mode nor a reference leaves the image as it came.
        const bool asStored = !mode.Product && mode.Reference == nullptr;
        // The stored image bypasses the palette step even under --palette-limit, since it is the
        // baseline the other modes are compared with.
        if (options.paletteLimit && !asStored) {
            // Each mode works on its own copy of the palette, so whatever the fix does to it
            // cannot reach the next mode.
            SourcePalette palette = *decoded.Palette;
            FixWithinPalette(*image, palette,
                             [&](TBitmap& fixed) { ApplyHaloMode(mode, fixed, options.solve); });
        } else {
            ApplyHaloMode(mode, *image, options.solve);
        }
        // Encoded once per mode, outside the loop over lights: the light changes how the halo is
        // measured, not the file. Each table therefore gets the same bytes.
        const size_t bytes = EncodedPngSize(*image, options.level);
        for (size_t l = 0; l < options.lights.size(); ++l) {
            const auto errors = MeasureHalo(*image, options.lights[l]);
            Totals& t = totals[l];
            t.bytes[m] += bytes;
            for (size_t s = 0; s < kHaloScales; ++s) {
                if (errors[s]) {
                    t.error[s][m] += *errors[s];
                    ++t.measured[s][m];
                }
            }
            if (options.perImage) {
                PrintImageLine(source, mode, options.lights[l], errors, bytes);
            }
        }
    }
}

double MeanError(const Totals& totals, size_t scale, size_t mode) {
    const int n = totals.measured[scale][mode];
    return n == 0 ? 0.0 : totals.error[scale][mode] / n;
}

// The keyword must be one FindHaloMode knows, as the result is not checked for null here or in
// NameOf. The callers pass only the words in kRatios.
size_t IndexOf(const char* keyword) {
    return static_cast<size_t>(FindHaloMode(keyword) - HaloModes().data());
}

const std::string& NameOf(const char* keyword) {
    return FindHaloMode(keyword)->Name;
}

// The ratios the summary adds after the modes' columns: each first mode over the second.
struct Ratio {
    const char* ours;
    const char* other;
};
// The heading, the rule under it, the scale rows and the bytes row all loop over this table, so a
// new pair here adds a whole column. The words are keywords, not display names.
constexpr Ratio kRatios[] = {{"mip", "ring"},        {"mip", "ring-fill"},
                             {"mip", "bleed"},       {"best", "floor"},
                             {"best", "mip"},        {"best-linear", "floor-linear"},
                             {"best-linear", "best"}};

void PrintCell(bool known, double value) {
    if (known) {
        std::printf(" %.3f |", value);
    } else {
        std::printf(" - |");
    }
}

// Prints one Markdown table: a column per mode, then one per ratio, with a row per scale and a
// last row for the bytes. Modes left out by --only keep their column and show a dash.
void PrintSummary(const Totals& totals, HaloLight light, const Options& options) {
    std::printf(
        "\n%d images; mean halo error per image (0-255), averaged in %s; PNG bytes "
        "at level %d\n\n",
        totals.images, NameOfLight(light), options.level);
    std::printf("| scale |");
    const size_t modes = HaloModes().size();
    for (const HaloMode& mode : HaloModes()) {
        std::printf(" %s |", mode.Name.c_str());
    }
    for (const Ratio& ratio : kRatios) {
        std::printf(" %s / %s |", NameOf(ratio.ours).c_str(), NameOf(ratio.other).c_str());
    }
    std::printf("\n|---|");
    // The rule needs exactly one cell per column; "|---|" above already covers the scale names.
    // The colon aligns the figures to the right.
    for (size_t m = 0; m < modes + std::size(kRatios); ++m) {
        std::printf("---:|");
    }
    std::printf("\n");
    // A ratio means something only if both its modes ran: with --only mip,ring just the first
    // ratio gets a number.
    const auto both = [&](const Ratio& ratio) {
        return options.measured[IndexOf(ratio.ours)] && options.measured[IndexOf(ratio.other)];
    };
    for (size_t s = 0; s < kHaloScales; ++s) {
        std::printf("| %s |", kHaloScaleNames[s]);
        for (size_t m = 0; m < modes; ++m) {
            PrintCell(options.measured[m], MeanError(totals, s, m));
        }
        for (const Ratio& ratio : kRatios) {
            // The division is done even when the cell will be a dash. Dividing 0.0 by 0.0 in
            // floating point gives NaN instead of stopping the program, and PrintCell then ignores
            // it.
            PrintCell(both(ratio), MeanError(totals, s, IndexOf(ratio.ours)) /
                                       MeanError(totals, s, IndexOf(ratio.other)));
        }
        std::printf("\n");
    }
    std::printf("| bytes |");
    for (size_t m = 0; m < modes; ++m) {
        if (options.measured[m]) {
            std::printf(" %zu |", totals.bytes[m]);
        } else {
            std::printf(" - |");
        }
    }
    for (const Ratio& ratio : kRatios) {
        // Bytes are sums over the set, so this ratio compares total sizes and large files weigh
        // more than small ones.
        PrintCell(both(ratio), static_cast<double>(totals.bytes[IndexOf(ratio.ours)]) /
                                   static_cast<double>(totals.bytes[IndexOf(ratio.other)]));
    }
    std::printf("\n");
}

// The modes' keywords, as many on a line as fit in 80 columns.
void PrintModeKeywords() {
    constexpr size_t kWidth = 80;
    std::string line = "modes:";
    const std::vector<HaloMode>& modes = HaloModes();
    for (size_t m = 0; m < modes.size(); ++m) {
        const std::string word = modes[m].Keyword + (m + 1 < modes.size() ? "," : "");
        // The 1 is the space before the word, and the word includes its comma. A line of 74
        // characters still takes a word of 5, making 80; a word of 6 goes to the next line, whose
        // six spaces match the width of "modes:".
        if (line.size() + 1 + word.size() > kWidth) {
            std::fprintf(stderr, "%s\n", line.c_str());
            line = "      ";
        }
        line += " " + word;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void PrintUsage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--level N] [--linear | --both] [--per-image] [--generated]\n"
                 "       [--only MODE,...] [--best ROUNDS,STEPS,STEP,SMOOTHNESS[,TOLERANCE]]\n"
                 "       [--best-linear ROUNDS,STEPS,STEP,SMOOTHNESS[,TOLERANCE]]\n"
                 "       [--palettes] [--palette-limit] [FILE.png | FOLDER]...\n",
                 program);
    PrintModeKeywords();
    std::fprintf(stderr,
                 "--linear: average the texels in linear light, as for an sRGB texture;\n"
                 "--both: a table for each measure\n");
}

}  // namespace

// Exits with 2 for arguments it cannot use, 1 when no image was measured or an exception came up,
// and 0 otherwise, even if some files were skipped.
int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        PrintUsage(argv[0]);
        return 2;
    }
    try {
        // Declared before the first image is loaded and kept until the end of the block, so it
        // spans all the decoding and encoding.
        TPngCodecRegistration codec;
        std::vector<Totals> totals(options.lights.size(), Totals(HaloModes().size()));
        for (const Source& source : CollectSources(options)) {
            MeasureSource(source, options, totals);
        }
        // lights always holds at least one measure, so totals[0] exists.
        if (totals[0].images == 0) {
            std::fprintf(stderr, "no image to measure\n");
            return 1;
        }
        for (size_t l = 0; l < totals.size(); ++l) {
            PrintSummary(totals[l], options.lights[l], options);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
