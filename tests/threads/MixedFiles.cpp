/*
 * Builds a fixed set of image files in memory, each paired with the result expected of it, and
 * writes them to a folder on request. Sprites get their alpha from three soft discs and their
 * colour from hashed coordinates, then go through libpng or a BMP builder; the damaged files are
 * mostly such files altered afterwards, and others are read from the test data. No clock or random
 * source is used, so a run can be compared with an earlier one. The set is built on first use and
 * shared from then on.
 */
#include "threads/MixedFiles.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>

#include "support/BmpFile.h"

namespace threadtest {

namespace {

using testsupport::Bytes;

// Shifts and multiplications modulo 2^32 spread each input bit over the word. The steps are
// reversible, so different inputs give different results, and 0 stays 0.
uint32_t Mix(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

// Coverage 0..1 of a sprite: three discs with edges about two pixels wide on a clear ground, so
// there are hidden pixels touching visible ones, faint alpha and wide clear areas.
double SpriteCoverage(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    // For 640 x 480 the radius is 480 / 5 = 96 pixels.
    const double radius = std::min(width, height) / 5.0;
    const double centres[3][2] = {{width / 3.0, height / 3.0},
                                  {2.0 * width / 3.0, height / 2.0},
                                  {width / 2.0, 3.0 * height / 4.0}};
    double coverage = 0;
    for (const auto& c : centres) {
        // d is the signed distance from the pixel's centre to the disc's edge, negative inside.
        // Coverage falls from 1 at d = -1 through 0.5 on the edge to 0 at d = 1; where discs
        // overlap, the larger value counts.
        const double d = std::hypot(x + 0.5 - c[0], y + 0.5 - c[1]) - radius;
        coverage = std::max(coverage, std::clamp(0.5 - d / 2, 0.0, 1.0));
    }
    return coverage;
}

// A 16-bit sample: noise everywhere, also under clear pixels, so the filter has colour to fix.
uint16_t Noise(uint32_t x, uint32_t y, uint32_t channel, uint32_t seed) {
    // The products may wrap, which is well defined for unsigned values. The cast keeps the upper
    // 16 bits of the mixed word.
    return static_cast<uint16_t>(
        Mix(x * 0x9E3779B1u + y * 0x85EBCA77u + channel * 0xC2B2AE3Du + seed) >> 16);
}

// The callers fill this by position, so the order of the fields matters: a fifth value sets
// interlaced and a sixth animated.
struct SpriteFile {
    uint32_t width;
    uint32_t height;
    int colorType;  // PNG_COLOR_TYPE_RGB, _RGB_ALPHA or _GRAY_ALPHA
    int bitDepth;   // 8 or 16
    bool interlaced = false;
    bool animated = false;
};

// Any type other than the two named here counts as two channels, so plain grey or palette images
// must not be passed in.
int Channels(int colorType) {
    return colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colorType == PNG_COLOR_TYPE_RGB ? 3 : 2;
}

Bytes SpriteRow(const SpriteFile& s, uint32_t y) {
    const int channels = Channels(s.colorType);
    const bool alpha = s.colorType != PNG_COLOR_TYPE_RGB;
    Bytes row;
    for (uint32_t x = 0; x < s.width; ++x) {
        // Alpha is computed at 16 bits for both depths. Coverage 0.5 gives 32767.5, rounded to
        // 32768 (0x8000), which is stored as 80 00 at 16 bits and as 80 at 8 bits.
        const auto a =
            static_cast<uint16_t>(std::lround(SpriteCoverage(x, y, s.width, s.height) * 65535.0));
        for (int c = 0; c < channels; ++c) {
            const bool isAlpha = alpha && c == channels - 1;
            const uint16_t v = isAlpha ? a : Noise(x, y, static_cast<uint32_t>(c), s.width);
            if (s.bitDepth == 16) {
                // PNG stores 16-bit samples high byte first, so this byte has to come before the
                // low one.
                row.push_back(static_cast<uint8_t>(v >> 8));
            }
            row.push_back(static_cast<uint8_t>(s.bitDepth == 16 ? v : v >> 8));
        }
    }
    return row;
}

void AppendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Passed explicitly because libpng's default flush would treat the Bytes pointer as a FILE.
void FlushNothing(png_structp) {}

Bytes WritePng(const SpriteFile& s) {
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < s.height; ++y) {
        rows.push_back(SpriteRow(s, y));
    }
    // These pointers borrow the rows' storage, so rows must stay alive and unchanged until the
    // image is written.
    std::vector<png_bytep> pointers;
    for (Bytes& row : rows) {
        pointers.push_back(row.data());
    }
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // One frame played forever; an animated file is left alone whatever its frames hold.
    static uint8_t animation[8] = {0, 0, 0, 1, 0, 0, 0, 0};
    png_unknown_chunk chunk{};
    // An error inside libpng jumps back here instead of returning. The vectors are built before
    // this point, so the jump skips none of their destructors, and the caller gets an empty file
    // plus a recorded test failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write a source file";
        return {};
    }
    png_set_write_fn(png, &out, &AppendToBytes, &FlushNothing);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (s.animated) {
        std::memcpy(chunk.name, "acTL", 5);
        chunk.data = animation;
        chunk.size = sizeof animation;
        // Places the chunk after IHDR and ahead of the image data, where acTL has to stand for the
        // file to count as animated.
        chunk.location = PNG_HAVE_IHDR;
        // The capital L marks acTL as unsafe to copy, and libpng writes such an unknown chunk only
        // when told to keep it always.
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS,
                                    reinterpret_cast<png_const_bytep>("acTL"), 1);
        png_set_unknown_chunks(png, info, &chunk, 1);
    }
    png_write_info(png, info);
    png_set_interlace_handling(png);
    // Takes the complete rows even for Adam7; libpng picks each pass's pixels out of them.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Pixels top row first as 0xAARRGGBB; clear means alpha 0 everywhere.
std::vector<uint32_t> SpriteWords(int32_t width, int32_t height, bool clear) {
    std::vector<uint32_t> words;
    const auto w = static_cast<uint32_t>(width);
    const auto h = static_cast<uint32_t>(height);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t a =
                clear ? 0 : static_cast<uint32_t>(std::lround(SpriteCoverage(x, y, w, h) * 255));
            // The colour bits are filled even where alpha is 0, so a clear image still holds a
            // picture in its lower 24 bits.
            words.push_back(a << 24 | (Mix(x * 31 + y * 977 + 5) & 0xFFFFFFu));
        }
    }
    return words;
}

Bytes TopDownBmp(int32_t width, int32_t height) {
    testsupport::BmpFile file;
    file.width = width;
    // A negative height marks a BMP whose rows are stored from the top.
    file.height = -height;
    file.pixels = testsupport::Rows32(SpriteWords(width, height, false), width, true);
    return file.Build();
}

Bytes Bmp24(int32_t width, int32_t height) {
    testsupport::BmpFile file;
    file.width = width;
    file.height = height;
    file.bitCount = 24;
    // BMP rows are padded to a multiple of four bytes: 300 pixels take exactly 900, while 301
    // would take 903 and be padded to 904. The loop below fills any padding with noise too.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    for (int32_t y = 0; y < height; ++y) {
        for (size_t i = 0; i < stride; ++i) {
            file.pixels.push_back(static_cast<uint8_t>(Mix(static_cast<uint32_t>(y) * 7 + i)));
        }
    }
    return file.Build();
}

// The image data chunk's CRC field of a file libpng wrote with one IDAT: the four bytes before
// the 12-byte IEND chunk.
constexpr size_t kIendBytes = 12;

Bytes WithIdatCrcFlipped(Bytes png) {
    // This is the last of the four CRC bytes. XOR with 0xFF changes it whatever its value; the
    // file must be longer than the IEND chunk.
    png[png.size() - kIendBytes - 1] ^= 0xFF;
    return png;
}

// Damages the compressed data but keeps the chunk's CRC right, so only inflating it fails.
Bytes WithDeflateDataGarbled(Bytes png) {
    // The offset holds only when IDAT directly follows IHDR, as in the plain files WritePng makes;
    // an acTL chunk would come in between. IHDR takes 4 length, 4 type, 13 data and 4 CRC bytes.
    constexpr size_t kIdatStart = 8 + 25;  // signature, IHDR chunk
    const size_t length = (size_t{png[kIdatStart]} << 24) | (size_t{png[kIdatStart + 1]} << 16) |
                          (size_t{png[kIdatStart + 2]} << 8) | png[kIdatStart + 3];
    uint8_t* type = png.data() + kIdatStart + 4;
    // Starting at 2 spares the two-byte zlib header, so the damage begins in the deflate stream.
    // The mask runs from 0x5C to at most 0x81, never 0, so each byte visited changes.
    for (size_t i = 2; i < std::min<size_t>(length, 40); ++i) {
        type[4 + i] ^= static_cast<uint8_t>(0x5A + i);
    }
    // A PNG chunk's CRC covers its type and data but not its length field, hence 4 + length bytes
    // from type. It is stored high byte first.
    const uLong crc = crc32(crc32(0, nullptr, 0), type, static_cast<uInt>(4 + length));
    uint8_t* field = type + 4 + length;
    for (int i = 0; i < 4; ++i) {
        field[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
    return png;
}

Bytes Truncated(Bytes bytes, size_t keepPercent) {
    // Multiplying before dividing keeps the precision: 5000 bytes at 60 percent leave 3000. The
    // end of the file, with its IEND chunk, is lost.
    bytes.resize(bytes.size() * keepPercent / 100);
    return bytes;
}

Bytes NoiseBytes(size_t size) {
    Bytes bytes;
    for (size_t i = 0; i < size; ++i) {
        bytes.push_back(static_cast<uint8_t>(Mix(static_cast<uint32_t>(i) + 99)));
    }
    return bytes;
}

Bytes SuiteFile(const std::string& name) {
    // A missing test image throws here, which stops the building of the whole set.
    return testsupport::ReadFileBytes(testsupport::TestDataDir() + "/pngsuite/" + name);
}

std::vector<MixedFile> BuildMixedFiles() {
    const Expect rewritten = Expect::Rewritten;
    const Expect untouched = Expect::Untouched;
    // Large enough that its 32-bit image comes from the pool of large buffers.
    const Bytes large = WritePng({1450, 1450, PNG_COLOR_TYPE_RGB_ALPHA, 8});
    // Positions matter: the pipeline test picks its settings by index, plain for even ones and
    // threshold 128 with a fill colour for odd ones. Inserting an entry swaps the settings of
    // those after it. Names must be unique, since the files share a folder.
    std::vector<MixedFile> files = {
        {"sprite-rgba8-large.png", large, rewritten},
        {"sprite-rgba16.png", WritePng({640, 480, PNG_COLOR_TYPE_RGB_ALPHA, 16}), rewritten},
        {"sprite-grey-alpha8.png", WritePng({700, 300, PNG_COLOR_TYPE_GRAY_ALPHA, 8}), rewritten},
        {"sprite-grey-alpha16.png", WritePng({300, 200, PNG_COLOR_TYPE_GRAY_ALPHA, 16}), rewritten},
        {"sprite-rgba8-adam7.png", WritePng({500, 400, PNG_COLOR_TYPE_RGB_ALPHA, 8, true}),
         rewritten},
        {"sprite-grey-alpha16-adam7.png", WritePng({200, 150, PNG_COLOR_TYPE_GRAY_ALPHA, 16, true}),
         rewritten},
        {"sprite-argb-large.bmp",
         testsupport::Make32BitBmp(1450, 1450, SpriteWords(1450, 1450, false)), rewritten},
        {"sprite-argb-top-down.bmp", TopDownBmp(320, 200), rewritten},
        {"photo-rgb8.png", WritePng({320, 240, PNG_COLOR_TYPE_RGB, 8}), untouched},
        {"animated-rgba8.png", WritePng({64, 64, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, true}),
         untouched},
        {"opaque-rgb24.bmp", Bmp24(300, 200), untouched},
        {"no-alpha-xrgb.bmp", testsupport::Make32BitBmp(200, 100, SpriteWords(200, 100, true)),
         untouched},
        {"damaged-truncated.png", Truncated(large, 60), untouched},
        {"damaged-idat-crc.png",
         WithIdatCrcFlipped(WritePng({90, 60, PNG_COLOR_TYPE_RGB_ALPHA, 8})), untouched},
        {"damaged-deflate.png",
         WithDeflateDataGarbled(WritePng({90, 60, PNG_COLOR_TYPE_RGB_ALPHA, 16})), untouched},
        {"damaged-empty.png", {}, untouched},
        {"damaged-noise.bmp", NoiseBytes(5000), untouched},
        {"damaged-claims-65535x65535.bmp",
         testsupport::ReadFileBytes(testsupport::TestDataDir() +
                                    "/regress/bmp_load_save/claims-65535x65535.bmp"),
         untouched},
    };
    // Real files: PngSuite's images with alpha, some without, and some it damaged on purpose.
    for (const char* name :
         {"basn6a08.png", "basn6a16.png", "basn4a08.png", "basn4a16.png", "basi6a08.png",
          "basi6a16.png", "basi4a08.png", "basi4a16.png", "bgai4a16.png", "bgan6a08.png"}) {
        files.push_back({std::string("suite-") + name, SuiteFile(name), rewritten});
    }
    for (const char* name : {"basn2c08.png", "basn3p04.png", "tbbn3p08.png", "tbrn2c08.png",
                             "basn0g16.png", "xc1n0g08.png", "xcrn0g04.png", "xd0n2c08.png",
                             "xhdn0g08.png", "xs1n0g01.png", "xlfn0g04.png", "xcsn0g01.png"}) {
        files.push_back({std::string("suite-") + name, SuiteFile(name), untouched});
    }
    return files;
}

}  // namespace

const std::vector<MixedFile>& MixedFiles() {
    // Initialisation of a local static runs once even if several threads call at the same time,
    // and the returned reference stays valid until the program ends.
    static const std::vector<MixedFile> files = BuildMixedFiles();
    return files;
}

void WriteMixedFiles(const std::string& folder, const std::string& prefix) {
    for (const MixedFile& file : MixedFiles()) {
        // The folder must already exist, and a file of the same name is overwritten. Different
        // prefixes, such as "copy0-" and "copy1-", let several copies of the set share one folder.
        testsupport::WriteFileBytes(folder + "/" + prefix + file.name, file.bytes);
    }
}

}  // namespace threadtest
