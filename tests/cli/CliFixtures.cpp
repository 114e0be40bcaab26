/*
 * Builds PNG and BMP pictures in memory, writes them out as folder trees, and reads trees back so
 * that a test can compare the bytes before and after a run. PNG fixtures are described as a
 * SourcePng and encoded by libpng; MixedFiles pairs such pictures with the outcome expected of
 * each, and WriteFiles puts them on disk. The sprite builders draw their noise from the seed
 * alone, so a test can rebuild the bytes it wrote instead of keeping them. WindowResult is the one
 * function here that runs the fix itself, on a copy in its own temporary folder.
 */
#include "cli/CliFixtures.h"

#include <png.h>

#include <filesystem>

#include "app/PipelineControls.h"
#include "durable/SafeWriteNames.h"
#include "png/PngCodecRegistration.h"
#include "support/BmpFile.h"
#include "support/LibpngWriter.h"

namespace clitest {

namespace fs = std::filesystem;
using testsupport::EncodeWithLibpng;
using testsupport::SourcePng;

namespace {

Bytes OpaquePng() {
    SourcePng s = testsupport::EdgePicture(PNG_COLOR_TYPE_RGB_ALPHA, 8);
    // Samples are interleaved RGBA, so alpha sits at 3, 7, 11 and so on; with each at 255 no pixel
    // is left for the fix to change.
    for (size_t i = 3; i < s.samples.size(); i += 4) {
        s.samples[i] = 255;
    }
    return EncodeWithLibpng(s);
}

// Differs from edge.png only in the animation, so the outcome "left" in MixedFiles can come from
// nothing else.
Bytes AnimatedPng() {
    SourcePng s = testsupport::EdgePicture(PNG_COLOR_TYPE_RGB_ALPHA, 8);
    s.animated = true;
    return EncodeWithLibpng(s);
}

// A good file whose first IDAT chunk's CRC no longer matches.
Bytes DamagedPng() {
    Bytes file = EncodeWithLibpng(testsupport::EdgePicture(PNG_COLOR_TYPE_RGB_ALPHA, 8));
    // Chunks start after the 8-byte signature, and the smallest takes 12 bytes: length, type and
    // CRC, 4 each. The bound keeps the reads of length and type inside the file.
    for (size_t at = 8; at + 12 <= file.size();) {
        const size_t length = (size_t{file[at]} << 24) | (size_t{file[at + 1]} << 16) |
                              (size_t{file[at + 2]} << 8) | file[at + 3];
        if (std::string(file.begin() + static_cast<long>(at + 4),
                        file.begin() + static_cast<long>(at + 8)) == "IDAT") {
            // The CRC follows 8 bytes of header and the data; XOR with a non-zero value is certain
            // to change its first byte.
            file[at + 8 + length] ^= 0x55;
            break;
        }
        // An IHDR at 8 holds 13 data bytes, so the next chunk is at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return file;
}

// Visible pixels of several colours beside transparent ones that hide black.
Bytes EdgeBmp32() {
    return testsupport::Make32BitBmp(3, 2,
                                     {0x00000000, 0xFF2040C0, 0x80F0A000,  //
                                      0xFF10E010, 0x00000000, 0x00000000});
}

Bytes Rgb24Bmp() {
    testsupport::BmpFile file;
    file.bitCount = 24;
    file.pixels = Bytes(2 * 8, 0x40);
    return file.Build();
}

}  // namespace

TreeSnapshot SnapshotTree(const std::string& root) {
    TreeSnapshot snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // is_regular_file follows links, so a link to a file has to be ruled out separately.
        if (entry.is_regular_file() && !entry.is_symlink()) {
            // Keys are relative to root, so snapshots of two different folders can be compared
            // directly.
            snapshot[fs::relative(entry.path(), root).string()] =
                testsupport::ReadFileBytes(entry.path().string());
        }
    }
    return snapshot;
}

std::vector<MixedFile> MixedFiles() {
    return {
        {"edge.png", EncodeWithLibpng(testsupport::EdgePicture(PNG_COLOR_TYPE_RGB_ALPHA, 8)),
         "fixed"},
        {"grey16-adam7.png",
         EncodeWithLibpng(
             testsupport::EdgePicture(PNG_COLOR_TYPE_GRAY_ALPHA, 16, PNG_INTERLACE_ADAM7)),
         "fixed"},
        {"opaque.png", OpaquePng(), "clean"},
        {"rgb.png", EncodeWithLibpng(testsupport::PlainPicture(PNG_COLOR_TYPE_RGB)), "left"},
        {"animated.png", AnimatedPng(), "left"},
        {"broken.png", DamagedPng(), "damaged"},
        {"EDGE.BMP", EdgeBmp32(), "fixed"},
        {"rgb24.bmp", Rgb24Bmp(), "left"},
        {"readme.txt", Bytes{'h', 'i'}, nullptr},
        {".hidden.png", EncodeWithLibpng(testsupport::EdgePicture(PNG_COLOR_TYPE_RGB_ALPHA, 8)),
         nullptr},
        {"sub/inner.png", SpritePng(9, 7, 3), "fixed", true},
        {"sub/deeper/deep.bmp", EdgeBmp32(), "fixed", true},
        // A drop passes over dotted folders; -r enters them, and passes over hidden ones only.
        {"sub.d/dotted.png", SpritePng(5, 5, 4), "fixed", true},
        {".git/in-hidden.png", SpritePng(5, 5, 5), nullptr},
    };
}

void WriteFiles(const std::string& root, const std::vector<MixedFile>& files) {
    for (const MixedFile& file : files) {
        const fs::path path = fs::path(root) / file.name;
        fs::create_directories(path.parent_path());
        testsupport::WriteFileBytes(path.string(), file.content);
    }
}

// The state wraps at 32 bits, and pixels outside the disc keep their noise colours under alpha 0.
// For 20 x 20 the limit is 200: the corner gives 400 + 400 and is transparent, the centre at most
// 15 and is visible. At 4 x 4 the limit is 8, so noise can hide even the centre.
Bytes SpritePng(uint32_t width, uint32_t height, uint32_t seed) {
    SourcePng s;
    s.width = width;
    s.height = height;
    s.level = 1;
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // A disc of visible pixels whose edge the noise makes ragged.
            const int dx = static_cast<int>(2 * x) - static_cast<int>(width);
            const int dy = static_cast<int>(2 * y) - static_cast<int>(height);
            const bool inside = dx * dx + dy * dy + static_cast<int>(state >> 28) <
                                static_cast<int>(width * height) / 2;
            const auto colour = [&](int shift) {
                return static_cast<uint16_t>(state >> shift & 0xFF);
            };
            s.samples.insert(s.samples.end(), {colour(8), colour(16), colour(24),
                                               static_cast<uint16_t>(inside ? 255 : 0)});
        }
    }
    return EncodeWithLibpng(s);
}

Bytes PaletteSpritePng(uint32_t width, uint32_t height, uint32_t seed, bool allEntriesUsed) {
    SourcePng s;
    s.width = width;
    s.height = height;
    s.level = 1;
    s.colorType = PNG_COLOR_TYPE_PALETTE;
    const uint32_t entries = allEntriesUsed ? 256 : 40;
    const uint32_t last = entries - 1;
    constexpr uint32_t kUnused = 12;
    for (uint32_t i = 0; i < entries; ++i) {
        // The casts keep the low 8 bits: entry 7 with seed 1 gets red 37 * 7 + 1 = 260, stored as
        // 4.
        s.palette.push_back({static_cast<png_byte>(37 * i + seed),
                             static_cast<png_byte>(90 + 3 * i),
                             static_cast<png_byte>(255 - 5 * i)});
        const bool clear = i == 0 || i == last;
        s.paletteAlpha.push_back(clear ? 0 : i == 7 ? 120 : i == 9 ? 200 : 255);
    }
    s.palette[last] = {255, 0, 255};
    uint32_t state = seed * 2654435761u + 1;
    uint32_t next = 1;  // the visible entries in turn, so that every one is used
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int dx = static_cast<int>(2 * x) - static_cast<int>(width);
            const int dy = static_cast<int>(2 * y) - static_cast<int>(height);
            const bool inside = dx * dx + dy * dy + static_cast<int>(state >> 28) <
                                static_cast<int>(width * height) / 2;
            // One bit of the noise picks between the two fully transparent entries, so the outside
            // uses both.
            uint32_t index = (state >> 20) % 2 == 0 ? 0 : last;
            if (inside) {
                index = next;
                // Runs from 1 to last - 1 and round again, never reaching the transparent entries.
                // With 256 entries that takes 254 visible pixels; a roughly square picture of 1200
                // has some 460.
                next = next + 1 == last ? 1 : next + 1;
                if (!allEntriesUsed && index == kUnused) {
                    // Entry 13 stands in for 12, so it is drawn twice in each round.
                    index = kUnused + 1;
                }
            }
            s.samples.push_back(static_cast<uint16_t>(index));
        }
    }
    return EncodeWithLibpng(s);
}

Bytes WindowResult(const Bytes& source, const std::string& extension, const std::string& alphaText,
                   const std::string& fillText, bool fillChecked, int level, bool levelKeep) {
    // Static, so the codec is registered at the first call and stays so for later ones.
    static TPngCodecRegistration codec;
    testsupport::TempDir dir;
    // The extension is appended as it is, so it must bring its own dot.
    const std::string path = dir / ("window" + extension);
    testsupport::WriteFileBytes(path, source);
    PipelineControls controls;
    controls.AlphaText = alphaText;
    controls.ColorFillText = fillText;
    controls.ColorFillChecked = fillChecked;
    controls.TrackLevel = level;
    controls.LevelKeep = levelKeep;
    DispatchFile(path, controls);
    // The file is read back from the same path, so a file the dispatch leaves alone comes back
    // equal to source.
    return testsupport::ReadFileBytes(path);
}

// The name alone decides, whatever the entry's type, and hidden folders are searched too. The
// order is the directory iterator's, which is unspecified.
std::vector<std::string> TemporaryFiles(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string forName;
        if (ParseSafeWriteTempName(entry.path().filename().string(), forName)) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

}  // namespace clitest
