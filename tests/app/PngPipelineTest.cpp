// The PNG branch of the pipeline over real files in a temporary folder. Input files are written
// with libpng and results read with libpng, so the codec is checked against an independent
// PNG implementation; the expected pixels come from running the alpha edge filter on the
// picture libpng describes.
#include "app/PngPipeline.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "durable/SafeFileWriter.h"
#include "filter/FilterAlphaEdges.h"
#include "platform/TBitmap.h"
#include "png/PngCodecRegistration.h"
#include "support/LibpngReader.h"
#include "support/LibpngWriter.h"
#include "support/TestSupport.h"

using testsupport::Bytes;
using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

using testsupport::ChunkTypes;
using testsupport::EdgePicture;
using testsupport::EncodeWithLibpng;
using testsupport::PlainPicture;
using testsupport::ReadRgbaWithLibpng;
using testsupport::SourcePng;
using testsupport::Written;

// The words the alpha edge filter makes of a picture's words (row-major).
std::vector<uint32_t> FilteredWords(uint32_t width, uint32_t height,
                                    const std::vector<uint32_t>& source,
                                    const FilterSettings& settings) {
    // The rows go in and out through ScanLine one at a time, so nothing here relies on how the
    // bitmap lays its rows out in memory. The offset into source counts words while memcpy counts
    // bytes: at width 3, row 1 starts at word 3 and 12 bytes are copied.
    TBitmap image;
    image.SetPixelFormat(TPixelFormat::pf32bit);
    image.SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(image.ScanLine(static_cast<int32_t>(y)), source.data() + y * width,
                    4 * size_t{width});
    }
    // The filter changes the image in place, so the loop below has to read the rows after this
    // call.
    FilterAlphaEdges(image, settings.Threshold, settings.Average, settings.FillColor);
    std::vector<uint32_t> words;
    for (uint32_t y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(image.ScanLine(static_cast<int32_t>(y)));
        words.insert(words.end(), row, row + width);
    }
    return words;
}

// Flattens a described picture into row-major words for the overload above. The expected pixels
// therefore come from the description and not from the encoded file, so a decoding error cannot
// slip into both sides of a comparison.
std::vector<uint32_t> FilteredWords(const SourcePng& s, const FilterSettings& settings) {
    std::vector<uint32_t> words;
    for (uint32_t y = 0; y < s.height; ++y) {
        for (uint32_t x = 0; x < s.width; ++x) {
            words.push_back(s.Word(x, y));
        }
    }
    return FilteredWords(s.width, s.height, words, settings);
}

// Googletest builds a new fixture object for each test, so every test starts with its own empty
// folder.
class PngPipeline : public ::testing::Test {
protected:
    // The function-local static is built on the first call and lives until the program ends, so
    // the codec is registered once although SetUp runs before each test.
    void SetUp() override { static TPngCodecRegistration codec; }
    // Runs even when a test ends early, so a hook left set cannot make the writes of the next test
    // fail.
    void TearDown() override { SetSafeWriteFaultHook(nullptr); }

    // Loops call this again with the same name, which puts fresh content in place of what the
    // previous case left behind.
    std::string Place(const std::string& name, const Bytes& content) {
        std::string path = dir_ / name;
        WriteFileBytes(path, content);
        return path;
    }

    TempDir dir_;
    // ProcessPNG and FilteredWords must be given these same settings, or the expected pixels would
    // belong to a different filter run.
    const FilterSettings settings_{16, true, -1};
};

// Accepts only IHDR, one or more IDAT and IEND, in that order. The size check comes first because
// front and back need a non-empty list, and three entries guarantee at least one IDAT. A failed
// ASSERT leaves only this helper, so the caller carries on. The pixel format is not checked here;
// callers do that by reading the file with libpng.
void ExpectCanonicalRgba(const Bytes& file) {
    const std::vector<std::string> types = ChunkTypes(file);
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    for (size_t i = 1; i + 1 < types.size(); ++i) {
        EXPECT_EQ(types[i], "IDAT") << "chunk " << i;
    }
}

// --- Files that are rewritten -------------------------------------------------------------

TEST_F(PngPipeline, PicturesWithAlphaComeBackAsPlainEightBitRgbaOfTheFilteredPixels) {
    SourcePng opaque = EdgePicture(PNG_COLOR_TYPE_RGB_ALPHA, 8);
    // RGBA samples are interleaved, four to a pixel, so the alpha values sit at indexes 3, 7, 11
    // and so on.
    for (size_t i = 3; i < opaque.samples.size(); i += 4) {
        opaque.samples[i] = 255;
    }
    SourcePng withChunks = EdgePicture(PNG_COLOR_TYPE_RGB_ALPHA, 8);
    withChunks.textTimeGamma = true;
    const struct {
        const char* name;
        SourcePng source;
    } cases[] = {
        // Grey lands in red, green and blue.
        {"grey with alpha", EdgePicture(PNG_COLOR_TYPE_GRAY_ALPHA, 8)},
        {"grey with alpha, 16 bits, Adam7",
         EdgePicture(PNG_COLOR_TYPE_GRAY_ALPHA, 16, PNG_INTERLACE_ADAM7)},
        {"RGBA", EdgePicture(PNG_COLOR_TYPE_RGB_ALPHA, 8)},
        {"RGBA, 16 bits", EdgePicture(PNG_COLOR_TYPE_RGB_ALPHA, 16)},
        {"RGBA, Adam7", EdgePicture(PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_ADAM7)},
        // Text, time and gamma are not carried over.
        {"RGBA with text, time and gamma", withChunks},
        // Nothing to fix, but the file is still written in the plain form.
        {"fully opaque", opaque},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes original = EncodeWithLibpng(c.source);
        const std::string path = Place("picture.png", original);
        ProcessPNG(path, settings_, 6, false);
        const Bytes result = ReadFileBytes(path);
        ExpectCanonicalRgba(result);
        Written written;
        // The fields of written are compared only after a successful read; a failure here ends the
        // whole test, not just this case.
        ASSERT_TRUE(ReadRgbaWithLibpng(result, written)) << "not an 8-bit RGBA file";
        // This holds for the Adam7 sources too: the result is never interlaced.
        EXPECT_EQ(written.interlace, PNG_INTERLACE_NONE);
        EXPECT_EQ(written.width, c.source.width);
        EXPECT_EQ(written.words, FilteredWords(c.source, settings_));
        EXPECT_EQ(ListFolder(dir_.Path()), std::vector<std::string>{"picture.png"});
    }
}

// Each row writes a picture at sourceLevel, runs the pipeline with trackLevel and keep, and then
// works out the level used from the compressed data, first from the zlib header and then by
// compressing the same bytes again.
TEST_F(PngPipeline, TheLevelIsTheTrackBarsUnlessTheLevelIsKept) {
    const struct {
        int sourceLevel;
        int32_t trackLevel;
        bool keep;
        int expectedLevel;
    } cases[] = {
        // A loaded image always has the default level 7, whatever its file was written with.
        {9, 1, true, 7},
        {0, 9, true, 7},
        {6, 9, false, 9},
        {6, 3, false, 3},
        {6, 0, false, 0},
        // Levels outside zlib's range fall back to the default.
        {6, 12, false, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("track " + std::to_string(c.trackLevel) + (c.keep ? ", kept" : ""));
        SourcePng source = EdgePicture(PNG_COLOR_TYPE_RGB_ALPHA, 8);
        // Width, height and samples have to be replaced together, since the sample count must be
        // 40 x 30 x 4 = 4800. Pixel 41, for example, gets red 41 % 7 * 30 = 180, green 41 % 5 = 1,
        // blue 41 / 40 * 8 = 8 and alpha 255. The largest blue is 29 * 8 = 232, so every sample
        // fits in 8 bits.
        source.width = 40;
        source.height = 30;
        source.samples.clear();
        for (uint32_t i = 0; i < source.width * source.height; ++i) {
            source.samples.insert(source.samples.end(),
                                  {static_cast<uint16_t>(i % 7 * 30), static_cast<uint16_t>(i % 5),
                                   static_cast<uint16_t>(i / 40 * 8), 255});
        }
        source.level = c.sourceLevel;
        const std::string path = Place("level.png", EncodeWithLibpng(source));
        ProcessPNG(path, settings_, c.trackLevel, c.keep);
        Bytes stream;
        ChunkTypes(ReadFileBytes(path), &stream);
        // The zlib header is two bytes long, and the second one is read next.
        ASSERT_GE(stream.size(), 2u);
        // The zlib header's level field (RFC 1950) as zlib fills it: 0 for levels 0 and 1,
        // 1 for 2 to 5, 2 for 6, 3 for 7 to 9.
        const int field = stream[1] >> 6;
        const int level = c.expectedLevel;
        // The field cannot tell 7 from 9, as both give 3; the byte comparison further down is the
        // stricter check.
        EXPECT_EQ(field, level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3);
        if (c.expectedLevel == 0) {
            continue;  // stored blocks depend on buffer sizes; the field says enough
        }
        // The same scanlines compressed by zlib at the expected level give the same stream.
        z_stream inflater{};
        inflateInit(&inflater);
        // Each scanline is one filter-type byte followed by four bytes per pixel, here 30 * (1 +
        // 160) = 4830 bytes. A stream holding more than that would not reach Z_STREAM_END. Taking
        // the scanlines from the file itself means the codec's choice of row filters need not be
        // predicted.
        Bytes raw(static_cast<size_t>(source.height) * (1 + 4 * source.width));
        inflater.next_in = stream.data();
        inflater.avail_in = static_cast<uInt>(stream.size());
        inflater.next_out = raw.data();
        inflater.avail_out = static_cast<uInt>(raw.size());
        EXPECT_EQ(inflate(&inflater, Z_FINISH), Z_STREAM_END);
        inflateEnd(&inflater);
        z_stream deflater{};
        // Window bits, memory level and strategy shape the output as much as the level does, so
        // they must equal the codec's own settings for the streams to match.
        deflateInit2(&deflater, c.expectedLevel, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
        // The bound depends on the parameters just set, so it is asked for after deflateInit2. A
        // buffer of that size lets a single deflate call with Z_FINISH complete.
        Bytes reference(deflateBound(&deflater, static_cast<uLong>(raw.size())));
        deflater.next_in = raw.data();
        deflater.avail_in = static_cast<uInt>(raw.size());
        deflater.next_out = reference.data();
        deflater.avail_out = static_cast<uInt>(reference.size());
        EXPECT_EQ(deflate(&deflater, Z_FINISH), Z_STREAM_END);
        // Cuts the buffer down to the bytes really produced, because the comparison below covers
        // length as well as content.
        reference.resize(reference.size() - deflater.avail_out);
        deflateEnd(&deflater);
        EXPECT_EQ(stream, reference);
    }
}

// --- Files that are left alone ------------------------------------------------------------

TEST_F(PngPipeline, FilesWithoutAnAlphaChannelOrNotUsableAreLeftByteForByte) {
    SourcePng rgbKey = PlainPicture(PNG_COLOR_TYPE_RGB);
    rgbKey.keyColour = true;
    SourcePng greyKey = PlainPicture(PNG_COLOR_TYPE_GRAY);
    greyKey.keyColour = true;
    SourcePng paletteAlpha = PlainPicture(PNG_COLOR_TYPE_PALETTE);
    paletteAlpha.paletteAlpha = {0, 128, 255};
    SourcePng animated = EdgePicture(PNG_COLOR_TYPE_RGB_ALPHA, 8);
    animated.animated = true;
    Bytes truncated = EncodeWithLibpng(EdgePicture(PNG_COLOR_TYPE_RGB_ALPHA, 8));
    // IEND takes 12 bytes, so dropping 20 removes it whole along with the last 8 bytes of the
    // chunk before it.
    truncated.resize(truncated.size() - 20);
    const Bytes bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40, 0, 0, 0,  1, 0,
                       0,   0,   1,  0, 0, 0, 1, 0, 32, 0, 0,  0, 0, 0, 4,  0, 0, 0,  0, 0,
                       0,   0,   0,  0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 9,  9, 9, 128};
    const struct {
        const char* name;
        Bytes content;
    } cases[] = {
        {"RGB", EncodeWithLibpng(PlainPicture(PNG_COLOR_TYPE_RGB))},
        {"RGB with a key colour", EncodeWithLibpng(rgbKey)},
        {"grey", EncodeWithLibpng(PlainPicture(PNG_COLOR_TYPE_GRAY, 16))},
        {"grey with a key colour", EncodeWithLibpng(greyKey)},
        {"palette", EncodeWithLibpng(PlainPicture(PNG_COLOR_TYPE_PALETTE))},
        {"palette with alpha", EncodeWithLibpng(paletteAlpha)},
        // Rewriting it as one picture would throw its frames away.
        {"animated", EncodeWithLibpng(animated)},
        {"truncated", truncated},
        {"BMP data", bmp},
        {"empty", {}},
    };
    // Both entry points are tried on each file: loading must give no image, and processing must
    // leave the bytes as they were.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Place("left.png", c.content);
        int32_t level = -1;
        EXPECT_EQ(LoadPNGFile(path, level), nullptr);
        ProcessPNG(path, settings_, 9, false);
        EXPECT_EQ(ReadFileBytes(path), c.content);
    }
    // Entry 0 is IHDR, so IDAT at entry 1 would mean that no animation chunk was written and the
    // animated case had tested an ordinary RGBA picture.
    ASSERT_NE(ChunkTypes(EncodeWithLibpng(animated))[1], "IDAT") << "acTL was not written";
}

TEST_F(PngPipeline, MissingFilesAndFoldersAreSkipped) {
    int32_t level = -1;
    EXPECT_EQ(LoadPNGFile(dir_ / "missing.png", level), nullptr);
    ASSERT_EQ(mkdir((dir_ / "folder.png").c_str(), 0755), 0);
    EXPECT_EQ(LoadPNGFile(dir_ / "folder.png", level), nullptr);
    ProcessPNG(dir_ / "missing.png", settings_, 6, false);
    // The missing file must not have been created by the attempt to process it.
    EXPECT_EQ(ListFolder(dir_.Path()), std::vector<std::string>{"folder.png"});
}

TEST_F(PngPipeline, AReadOnlyFileKeepsItsContent) {
    const Bytes original = EncodeWithLibpng(EdgePicture(PNG_COLOR_TYPE_RGB_ALPHA, 8));
    const std::string path = Place("locked.png", original);
    // Replacing a file by renaming another over it needs write permission on the folder only, so
    // the file's own mode would not stop the replacement unless it is looked at.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ProcessPNG(path, settings_, 6, false);
    EXPECT_EQ(ReadFileBytes(path), original);
    EXPECT_EQ(ListFolder(dir_.Path()), std::vector<std::string>{"locked.png"});
}

TEST_F(PngPipeline, AWriteThatFailsAtAnyStepLeavesTheOriginal) {
    const Bytes original = EncodeWithLibpng(EdgePicture(PNG_COLOR_TYPE_RGB_ALPHA, 8));
    for (SafeWriteStep failing :
         {SafeWriteStep::CreateTemp, SafeWriteStep::Write, SafeWriteStep::FlushFile,
          SafeWriteStep::Rename, SafeWriteStep::FlushFolder}) {
        SCOPED_TRACE(static_cast<int>(failing));
        const std::string path = Place("fragile.png", original);
        // Every call of the chosen step fails, not just the first, so the original must survive
        // even when a step is tried again.
        SetSafeWriteFaultHook([failing](SafeWriteStep step) { return step != failing; });
        ProcessPNG(path, settings_, 6, false);
        SetSafeWriteFaultHook(nullptr);
        EXPECT_EQ(ReadFileBytes(path), original);
        EXPECT_EQ(ListFolder(dir_.Path()), std::vector<std::string>{"fragile.png"});
    }
}

TEST_F(PngPipeline, EveryPngSuiteFileIsEitherRewrittenOrLeftAlone) {
    const std::string suite = testsupport::TestDataDir() + "/pngsuite";
    size_t rewritten = 0;
    for (const std::string& name : ListFolder(suite)) {
        // The length is tested first because size() - 4 would wrap around for a shorter name.
        if (name.size() < 4 || name.substr(name.size() - 4) != ".png") {
            continue;
        }
        SCOPED_TRACE(name);
        const Bytes original = ReadFileBytes(suite + "/" + name);
        const std::string path = Place(name, original);
        ProcessPNG(path, settings_, 6, false);
        const Bytes result = ReadFileBytes(path);
        // Broken files (named "x...") and files without alpha samples stay as they are.
        Written source;
        // Byte 25 is the colour type: 8 signature bytes, 8 for the IHDR length and type, 4 each
        // for width and height, and 1 for the bit depth come before it. Its bit 4 is set for types
        // 4 and 6, so a palette picture with transparency (type 3) counts as having no alpha
        // samples. The size test must precede the index, and source is filled only when the
        // earlier conditions hold.
        const bool withAlpha = name[0] != 'x' && original.size() > 25 && (original[25] & 4) &&
                               ReadRgbaWithLibpng(original, source, true);
        if (!withAlpha) {
            EXPECT_EQ(result, original);
            continue;
        }
        // Counting guards against a run that passes because no file was taken for one with alpha.
        ++rewritten;
        ExpectCanonicalRgba(result);
        Written written;
        ASSERT_TRUE(ReadRgbaWithLibpng(result, written));
        EXPECT_EQ(written.words,
                  FilteredWords(source.width, source.height, source.words, settings_));
    }
    // PngSuite has seventeen pictures with alpha samples.
    EXPECT_EQ(rewritten, 17u);
}

// --- Loading and saving on their own ------------------------------------------------------

TEST_F(PngPipeline, LoadingGivesTheColoursWithThePngsAlphaInTheTopByte) {
    // One source covers three conversions at once: 16-bit samples to 8, grey to three colours, and
    // Adam7 passes to plain rows.
    const SourcePng source = EdgePicture(PNG_COLOR_TYPE_GRAY_ALPHA, 16, PNG_INTERLACE_ADAM7);
    // Starting from -1 shows that the 7 expected below was stored by the call.
    int32_t level = -1;
    std::unique_ptr<TBitmap> image =
        LoadPNGFile(Place("load.png", EncodeWithLibpng(source)), level);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(level, 7);
    // The rows are read as 32-bit words below, which is valid only for this pixel format.
    ASSERT_EQ(image->PixelFormat(), TPixelFormat::pf32bit);
    for (uint32_t y = 0; y < source.height; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(image->ScanLine(static_cast<int32_t>(y)));
        for (uint32_t x = 0; x < source.width; ++x) {
            EXPECT_EQ(row[x], source.Word(x, y)) << x << ", " << y;
        }
    }
}

TEST_F(PngPipeline, SavingWritesEveryWordOfTheImage) {
    // Colours under alpha 0 are written too: they are what the filter worked for.
    TBitmap image;
    image.SetPixelFormat(TPixelFormat::pf32bit);
    image.SetSize(3, 2);
    // The top byte is alpha, so these words cover 0, 255, 128, 1 and 254, with 0x00112233 being a
    // colour under alpha 0.
    const uint32_t words[6] = {0x00112233, 0xFF445566, 0x80778899, 0x01AABBCC, 0xFEDDEEFF, 0};
    for (int32_t y = 0; y < 2; ++y) {
        std::memcpy(image.ScanLine(y), words + 3 * y, 12);
    }
    // The target already exists and is no PNG, so saving has to replace its content without
    // needing to read it as a picture.
    const std::string path = Place("saved.png", {1, 2, 3});
    EXPECT_TRUE(SavePNGFile(path, image, 5));
    Written written;
    ASSERT_TRUE(ReadRgbaWithLibpng(ReadFileBytes(path), written));
    EXPECT_EQ(written.words, std::vector<uint32_t>(words, words + 6));
}

}  // namespace
