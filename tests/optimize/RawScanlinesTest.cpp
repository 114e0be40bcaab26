// A file's own scanlines, read without the codec, against libpng's rows of the same file at
// full depth with no transformation: every PngSuite image, interlaced ones and every depth
// included; and files libpng refuses are refused too.
#include "png/optimize/RawScanlines.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <filesystem>

#include "support/TestSupport.h"

namespace {

using testsupport::Bytes;

struct Source {
    const Bytes* bytes;
    size_t at = 0;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->at + count > source->bytes->size()) {
        png_error(png, "read past the end");
    }
    std::memcpy(out, source->bytes->data() + source->at, count);
    source->at += count;
}

void Quiet(png_structp, png_const_charp) {}

// The rows libpng stores, joined; false when it refuses the file.
bool LibpngRows(const Bytes& file, Bytes& rows) {
    Source source{&file};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Quiet);
    png_infop info = png_create_info_struct(png);
    // Declared before setjmp: libpng's error jumps past any destructor after it.
    std::vector<Bytes> lines;
    std::vector<png_bytep> pointers;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, ReadBytes);
    png_read_info(png, info);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    lines.assign(png_get_image_height(png, info), Bytes(png_get_rowbytes(png, info)));
    for (Bytes& line : lines) {
        pointers.push_back(line.data());
    }
    png_read_image(png, pointers.data());
    png_destroy_read_struct(&png, &info, nullptr);
    rows.clear();
    for (const Bytes& line : lines) {
        rows.insert(rows.end(), line.begin(), line.end());
    }
    return true;
}

TEST(RawScanlines, EveryPngSuiteImageGivesLibpngsRows) {
    size_t compared = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(testsupport::TestDataDir() + "/pngsuite")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".png" || name[0] == 'x') {
            continue;  // the x files are damaged on purpose
        }
        SCOPED_TRACE(name);
        const Bytes file = testsupport::ReadFileBytes(entry.path().string());
        Bytes expected;
        if (!LibpngRows(file, expected)) {
            continue;
        }
        RawScanlines raw;
        ASSERT_TRUE(ReadRawScanlines(file.data(), file.size(), SIZE_MAX, raw));
        EXPECT_EQ(raw.Rows, expected);
        ++compared;
    }
    EXPECT_GT(compared, 100u);
}

TEST(RawScanlines, DamagedOrOversizedFilesAreRefused) {
    const Bytes good =
        testsupport::ReadFileBytes(testsupport::TestDataDir() + "/pngsuite/basi6a16.png");
    RawScanlines raw;
    ASSERT_TRUE(ReadRawScanlines(good.data(), good.size(), SIZE_MAX, raw));
    EXPECT_FALSE(ReadRawScanlines(good.data(), good.size(), raw.Rows.size() - 1, raw));
    // Cut anywhere before IEND, whose absence alone leaves every row readable.
    for (size_t cut = 0; cut + 12 < good.size(); cut += 7) {
        EXPECT_FALSE(ReadRawScanlines(good.data(), cut, SIZE_MAX, raw)) << cut;
    }
    for (const char* name : {"xcsn0g01.png", "xd9n2c08.png", "xdtn0g01.png", "xhdn0g08.png"}) {
        const std::string path = testsupport::TestDataDir() + "/pngsuite/" + name;
        if (!testsupport::PathExists(path)) {
            continue;
        }
        const Bytes bad = testsupport::ReadFileBytes(path);
        Bytes ignored;
        if (!LibpngRows(bad, ignored)) {
            EXPECT_FALSE(ReadRawScanlines(bad.data(), bad.size(), SIZE_MAX, raw)) << name;
        }
    }
}

}  // namespace
