// Conversions between device-independent descriptions and the drawing layer's bitmaps:
// CreateDIBitmap makes a 32-bit screen bitmap from any supported layout, GetDIBits reads it
// back in any layout, and neither may change an 8-bit colour.
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/GdiTestDib.h"

using gditest::ReadColors;
using gditest::Rgb;
using gditest::TestDib;

namespace {

// One such entry describes a pixel layout, and both DibRoundTrip tests run once for each.
// MakeSample builds the source image from it, and the read-back test builds its empty target from
// the same fields, so the two sides agree on depth, row order and masks.
struct LayoutCase {
    const char* name;
    uint16_t bitCount;
    bool topDown;
    uint32_t compression;
    // Red, green and blue in that order. They are read only when compression is BI_BITFIELDS; the
    // other entries leave them zero.
    uint32_t masks[3];
};

// A 5 x 3 image (odd width, so rows carry fill bytes) whose pixels use many different values
// of the layout, each colour of a table distinct from the others.
TestDib MakeSample(const LayoutCase& c) {
    TestDib dib(5, 3, c.bitCount, c.topDown, c.compression);
    if (c.compression == BI_BITFIELDS) {
        dib.SetMasks(c.masks[0], c.masks[1], c.masks[2]);
    }
    // The casts wrap modulo 256, but entries stay distinct because 255 - i differs for each i up
    // to 255. Entry 0 is (1, 255, 100) and entry 1 is (8, 254, 103).
    if (c.bitCount <= 8) {
        for (uint32_t i = 0; i < (1u << c.bitCount); ++i) {
            dib.SetColor(i, Rgb{static_cast<uint8_t>(i * 7 + 1), static_cast<uint8_t>(255 - i),
                                static_cast<uint8_t>(i * 3 + 100)});
        }
    }
    for (int32_t y = 0; y < dib.Height(); ++y) {
        for (int32_t x = 0; x < dib.Width(); ++x) {
            uint32_t n = static_cast<uint32_t>(y * dib.Width() + x);
            // Unsigned multiplication wraps, which is well defined. Pixel 0 gives 0 and pixel 1
            // gives 0x9E3779B1, so 32-bit samples also carry a non-zero fourth byte.
            uint32_t v = n * 2654435761u;  // spread over the whole value range
            if (c.bitCount <= 8) {
                // The multiplier is odd, so in 4 and 8 bits the 15 pixels get 15 different indexes
                // (5, 10, 15, 4 and so on in 4 bits), while in 1 bit they alternate 1, 0. The
                // colours used therefore always fit a table of the same depth, which the read-back
                // test relies on.
                v = (n * 37 + 5) % (1u << c.bitCount);
            } else if (c.bitCount == 16) {
                // Plain 16-bit pixels use five bits per channel and leave the top bit unused. It
                // is kept clear here because it could not survive the conversion, and the raw
                // values are compared after the round trip. The 5-6-5 masks cover all 16 bits.
                v &= c.compression == BI_BITFIELDS ? 0xFFFF : 0x7FFF;
            } else if (c.bitCount == 24) {
                v &= 0xFFFFFF;
            }
            dib.SetValue(x, y, v);
        }
    }
    return dib;
}

// Holds the screen's device context for one parameterised test. The conversions are made against
// it, which is why the bitmaps come out at the screen's 32 bits whatever the source depth is.
class DibRoundTrip : public ::testing::TestWithParam<LayoutCase> {
protected:
    void SetUp() override { dc_ = GetDC(nullptr); }
    void TearDown() override { ReleaseDC(nullptr, dc_); }
    HDC dc_ = nullptr;
};

TEST_P(DibRoundTrip, ScreenBitmapShowsEveryColourOfTheDescription) {
    TestDib source = MakeSample(GetParam());
    HBITMAP bitmap = CreateDIBitmap(dc_, &source.info.bmiHeader, CBM_INIT, source.pixels.data(),
                                    &source.info, DIB_RGB_COLORS);
    ASSERT_NE(bitmap, nullptr);

    BITMAP record{};
    // GetObjectA returns the number of bytes it wrote, so a full BITMAP is the sign of success.
    ASSERT_EQ(GetObjectA(bitmap, sizeof(record), &record), static_cast<int>(sizeof(record)));
    EXPECT_EQ(record.bmWidth, 5);
    EXPECT_EQ(record.bmHeight, 3);
    EXPECT_EQ(record.bmBitsPixel, 32);

    std::vector<Rgb> colors = ReadColors(bitmap, 5, 3);
    // Fatal on purpose: the loop below indexes up to 14 and would run past a shorter vector.
    ASSERT_EQ(colors.size(), 15u);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            // ReadColors is indexed with the top row first, and Color(x, y) is compared at the
            // same position, so a top-down source that was taken for bottom-up would show as
            // swapped rows 0 and 2.
            EXPECT_EQ(colors[static_cast<size_t>(y * 5 + x)], source.Color(x, y))
                << "pixel " << x << "," << y;
        }
    }
    DeleteObject(bitmap);
}

TEST_P(DibRoundTrip, ReadingBackInTheSameLayoutKeepsEveryColour) {
    const LayoutCase& c = GetParam();
    TestDib source = MakeSample(c);
    HBITMAP bitmap = CreateDIBitmap(dc_, &source.info.bmiHeader, CBM_INIT, source.pixels.data(),
                                    &source.info, DIB_RGB_COLORS);
    ASSERT_NE(bitmap, nullptr);

    // No colours are set here, so for 8 bits and below the table has to come from GetDIBits. That
    // is also why colours are compared and not indexes: a table built from a 32-bit bitmap may
    // order its entries differently from the source.
    TestDib back(5, 3, c.bitCount, c.topDown, c.compression);
    if (c.compression == BI_BITFIELDS) {
        back.SetMasks(c.masks[0], c.masks[1], c.masks[2]);
    }
    // The return value is the number of scan lines copied, not a byte count.
    ASSERT_EQ(GetDIBits(dc_, bitmap, 0, 3, back.pixels.data(), &back.info, DIB_RGB_COLORS), 3);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            EXPECT_EQ(back.Color(x, y), source.Color(x, y)) << "pixel " << x << "," << y;
            // Stricter than the colour check: widening a channel to eight bits and narrowing it
            // again must give back the same bits. For example, 16 of 31 becomes 132, and 132 >> 3
            // is 16 again.
            if (c.bitCount == 16) {
                EXPECT_EQ(back.Value(x, y), source.Value(x, y)) << "pixel " << x << "," << y;
            }
            // Pixel 1 of the sample starts as 0x9E3779B1, so a fourth byte that was carried
            // through would be caught.
            if (c.bitCount == 32) {
                // The screen has no fourth byte; what a 32-bit source held there is gone.
                EXPECT_EQ(back.Value(x, y) >> 24, 0u);
            }
        }
    }
    DeleteObject(bitmap);
}

// Depths appear in both row orders, and the Bgr entries swap the red and blue masks, so code that
// assumes a fixed channel order instead of reading the masks fails on them.
const LayoutCase kLayouts[] = {
    {"Mono", 1, false, BI_RGB, {}},
    {"MonoTopDown", 1, true, BI_RGB, {}},
    {"Sixteen", 4, false, BI_RGB, {}},
    {"SixteenTopDown", 4, true, BI_RGB, {}},
    {"Palette256", 8, false, BI_RGB, {}},
    {"Palette256TopDown", 8, true, BI_RGB, {}},
    {"Rgb555", 16, false, BI_RGB, {}},
    {"Rgb555TopDown", 16, true, BI_RGB, {}},
    {"Rgb565", 16, false, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
    {"Bgr565TopDown", 16, true, BI_BITFIELDS, {0x001F, 0x07E0, 0xF800}},
    {"Rgb24", 24, false, BI_RGB, {}},
    {"Rgb24TopDown", 24, true, BI_RGB, {}},
    {"Rgb32", 32, false, BI_RGB, {}},
    {"Rgb32TopDown", 32, true, BI_RGB, {}},
    {"Rgb32Masks", 32, false, BI_BITFIELDS, {0xFF0000, 0x00FF00, 0x0000FF}},
    {"Bgr32MasksTopDown", 32, true, BI_BITFIELDS, {0x0000FF, 0x00FF00, 0xFF0000}},
};

// The entry's name becomes the test's suffix, so names must be unique and contain only characters
// that GoogleTest accepts in a test name.
INSTANTIATE_TEST_SUITE_P(Layouts, DibRoundTrip, ::testing::ValuesIn(kLayouts),
                         [](const auto& param) { return std::string(param.param.name); });

// Adds a leak check to each test: whatever a test creates it must delete before it ends, or the
// count in TearDown no longer matches.
class GetDIBitsTest : public ::testing::Test {
protected:
    void SetUp() override { dc_ = GetDC(nullptr); }
    void TearDown() override {
        // The context is released before counting because live_ was taken before SetUp obtained
        // it.
        ReleaseDC(nullptr, dc_);
        EXPECT_EQ(LiveGdiObjectCount(), live_);
    }
    // A 32-bit bitmap whose rows are coloured red = 10 * row, green = column.
    HBITMAP MakeGradient(int32_t width, int32_t height) {
        // The source is top-down, so y = 0 is the top row. Values are laid out as 0xRRGGBB: row 2,
        // column 1 is 0x140100. Red fits its byte only up to row 25; the tests here use at most
        // five rows. The caller owns the returned bitmap and must delete it.
        TestDib dib(width, height, 24, true);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                dib.SetValue(
                    x, y, (static_cast<uint32_t>(10 * y) << 16) | (static_cast<uint32_t>(x) << 8));
            }
        }
        return CreateDIBitmap(dc_, &dib.info.bmiHeader, CBM_INIT, dib.pixels.data(), &dib.info,
                              DIB_RGB_COLORS);
    }
    HDC dc_ = nullptr;
    // Initialised while the fixture is constructed, which GoogleTest does before calling SetUp.
    size_t live_ = LiveGdiObjectCount();
};

TEST_F(GetDIBitsTest, ScanLinesAreCountedInTheRequestsRowOrder) {
    HBITMAP bitmap = MakeGradient(2, 4);
    struct {
        bool topDown;
        uint8_t expectedRed;  // of the one scan line asked for, number 1
    } cases[] = {{false, 20}, {true, 10}};
    for (const auto& c : cases) {
        // A 32-bit pixel is stored as blue, green, red and a fourth byte, so byte 2 of the buffer
        // is the red of the first pixel copied.
        TestDib out(2, 4, 32, c.topDown);
        EXPECT_EQ(GetDIBits(dc_, bitmap, 1, 1, out.pixels.data(), &out.info, DIB_RGB_COLORS), 1);
        // The single row copied lands at the start of the buffer.
        EXPECT_EQ(out.pixels[2], c.expectedRed) << (c.topDown ? "top-down" : "bottom-up");
    }
    TestDib out(2, 4, 32);
    EXPECT_EQ(GetDIBits(dc_, bitmap, 3, 10, out.pixels.data(), &out.info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(GetDIBits(dc_, bitmap, 4, 1, out.pixels.data(), &out.info, DIB_RGB_COLORS), 0);
    DeleteObject(bitmap);
}

TEST_F(GetDIBitsTest, IndexedRequestGetsTheBitmapsOwnTableWhenItsIndexesFit) {
    // Nine pixels at one bit each need a second byte per row, so pixel 8 tests the step across the
    // byte boundary.
    TestDib dib(9, 2, 1);
    dib.SetColor(0, Rgb{200, 10, 10});
    dib.SetColor(1, Rgb{10, 10, 200});
    dib.SetValue(8, 0, 1);
    dib.SetValue(0, 1, 1);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc_, &dib.info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    // The section was created from the same description, so its rows have the same size and order
    // as the buffer and can be copied whole. The memory belongs to the section and goes away with
    // DeleteObject.
    std::memcpy(bits, dib.pixels.data(), dib.pixels.size());

    // Indexes 0 and 1 fit all three depths. The target starts without colours of its own, so
    // correct colours below prove that the table was delivered as well as the pixels.
    for (uint16_t bitCount : {1, 4, 8}) {
        TestDib out(9, 2, bitCount);
        ASSERT_EQ(GetDIBits(dc_, section, 0, 2, out.pixels.data(), &out.info, DIB_RGB_COLORS), 2);
        EXPECT_EQ(out.Color(0, 0), (Rgb{200, 10, 10}));
        EXPECT_EQ(out.Color(1, 1), (Rgb{200, 10, 10}));
        EXPECT_EQ(out.Color(8, 0), (Rgb{10, 10, 200}));
        EXPECT_EQ(out.Color(0, 1), (Rgb{10, 10, 200}));
        // Indexes are kept, so the table lines up with the bitmap's.
        EXPECT_EQ(out.Value(8, 0), 1u);
        EXPECT_EQ(out.Value(7, 0), 0u);
    }
    DeleteObject(section);
}

TEST_F(GetDIBitsTest, IndexedRequestFromTrueColourKeepsFewColoursAndApproximatesMany) {
    HBITMAP fewColours = MakeGradient(3, 5);  // 15 colours fit a 4-bit table
    TestDib four(3, 5, 4);
    ASSERT_EQ(GetDIBits(dc_, fewColours, 0, 5, four.pixels.data(), &four.info, DIB_RGB_COLORS), 5);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(four.Color(x, y),
                      (Rgb{static_cast<uint8_t>(10 * y), static_cast<uint8_t>(x), 0}));
        }
    }
    // Fifteen colours do not fit two entries: black and white, each pixel the nearer one.
    TestDib mono(3, 5, 1);
    ASSERT_EQ(GetDIBits(dc_, fewColours, 0, 5, mono.pixels.data(), &mono.info, DIB_RGB_COLORS), 5);
    // The brightest pixel is (40, 2, 0), still far closer to black than to white, so the whole
    // image must come out black.
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(mono.Color(x, y), (Rgb{0, 0, 0}));
        }
    }
    DeleteObject(fewColours);
}

TEST_F(GetDIBitsTest, SixteenBitSourceIsWidenedToFullRange) {
    TestDib dib(3, 1, 16);
    dib.SetValue(0, 0, 0x7FFF);           // every channel at its top: white
    dib.SetValue(1, 0, 0x0000);           // black
    // Five bits per channel, with red starting at bit 10 and blue at bit 0: red is 16 of 31 and
    // blue is 1 of 31.
    dib.SetValue(2, 0, (16u << 10) | 1);  // red half way up, blue at its first step
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc_, &dib.info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    std::memcpy(bits, dib.pixels.data(), dib.pixels.size());
    TestDib out(3, 1, 24);
    ASSERT_EQ(GetDIBits(dc_, section, 0, 1, out.pixels.data(), &out.info, DIB_RGB_COLORS), 1);
    // Shifting 31 left by three would give only 248; the low bits must be filled too for white to
    // stay white.
    EXPECT_EQ(out.Color(0, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(out.Color(1, 0), (Rgb{0, 0, 0}));
    // Repeating the top bits below the shifted value gives (16 << 3) | (16 >> 2) = 132 and (1 <<
    // 3) | (1 >> 2) = 8.
    EXPECT_EQ(out.Color(2, 0), (Rgb{132, 0, 8}));
    DeleteObject(section);
}

// Unlike a screen bitmap made by CreateDIBitmap, a 32-bit section holds the caller's bytes as they
// are, so 0x80 comes back in a 32-bit request and is dropped in a 24-bit one.
TEST_F(GetDIBitsTest, ThirtyTwoBitSectionKeepsItsFourthByteOnlyInThirtyTwoBits) {
    TestDib dib(1, 1, 32);
    dib.SetValue(0, 0, 0x80112233);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc_, &dib.info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    std::memcpy(bits, dib.pixels.data(), dib.pixels.size());
    TestDib wide(1, 1, 32);
    ASSERT_EQ(GetDIBits(dc_, section, 0, 1, wide.pixels.data(), &wide.info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(wide.Value(0, 0), 0x80112233u);
    TestDib narrow(1, 1, 24);
    ASSERT_EQ(GetDIBits(dc_, section, 0, 1, narrow.pixels.data(), &narrow.info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(narrow.Value(0, 0), 0x112233u);
    DeleteObject(section);
}

TEST_F(GetDIBitsTest, NullBufferDescribesTheBitmap) {
    HBITMAP bitmap = MakeGradient(7, 3);
    BITMAPINFO info{};
    // The size is the one field the caller fills in. With a bit count of zero and no buffer, the
    // call only reports the bitmap's format.
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    EXPECT_EQ(GetDIBits(dc_, bitmap, 0, 3, nullptr, &info, DIB_RGB_COLORS), 3);
    EXPECT_EQ(info.bmiHeader.biWidth, 7);
    // Positive, so the bitmap is described as bottom-up even though MakeGradient supplied its rows
    // top-down.
    EXPECT_EQ(info.bmiHeader.biHeight, 3);
    EXPECT_EQ(info.bmiHeader.biBitCount, 32);
    // Seven pixels of four bytes make 28 bytes per row, already a multiple of four, so three rows
    // take 84 bytes without fill.
    EXPECT_EQ(info.bmiHeader.biSizeImage, 7u * 4 * 3);
    DeleteObject(bitmap);
}

// Each call spoils one thing while the rest stays usable, so a zero result can be traced to that
// argument.
TEST_F(GetDIBitsTest, RefusesWhatItCannotUse) {
    HBITMAP bitmap = MakeGradient(2, 2);
    TestDib out(2, 2, 32);
    EXPECT_EQ(GetDIBits(dc_, nullptr, 0, 2, out.pixels.data(), &out.info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(dc_, bitmap, 0, 2, out.pixels.data(), nullptr, DIB_RGB_COLORS), 0);
    // The value 1 is DIB_PAL_COLORS, a table of palette indexes instead of colours.
    EXPECT_EQ(GetDIBits(dc_, bitmap, 0, 2, out.pixels.data(), &out.info, 1), 0);

    TestDib rle(2, 2, 8, false, BI_RLE8);
    EXPECT_EQ(GetDIBits(dc_, bitmap, 0, 2, rle.pixels.data(), &rle.info, DIB_RGB_COLORS), 0);
    TestDib odd(2, 2, 32);
    // Changed after construction, so the buffer is still sized for a real depth and only the
    // header is at fault.
    odd.info.bmiHeader.biBitCount = 12;
    EXPECT_EQ(GetDIBits(dc_, bitmap, 0, 2, odd.pixels.data(), &odd.info, DIB_RGB_COLORS), 0);

    HDC memory = CreateCompatibleDC(dc_);
    DeleteDC(memory);
    EXPECT_EQ(GetDIBits(memory, bitmap, 0, 2, out.pixels.data(), &out.info, DIB_RGB_COLORS), 0);
    // Deleted before the last call on purpose, to check that a stale bitmap handle is refused; the
    // deletion also satisfies the count in TearDown.
    DeleteObject(bitmap);
    EXPECT_EQ(GetDIBits(dc_, bitmap, 0, 2, out.pixels.data(), &out.info, DIB_RGB_COLORS), 0);
}

TEST(CreateDIBitmapTest, RefusesUnusableDescriptions) {
    // Taken before GetDC and compared after ReleaseDC, so the check at the end also shows that
    // refused calls leave no object behind.
    size_t live = LiveGdiObjectCount();
    HDC dc = GetDC(nullptr);
    TestDib good(2, 2, 24);
    // Each entry breaks one header field of a valid 24-bit description. A negative height is not
    // listed because it means top-down rows, and masks are wrong here because BI_BITFIELDS applies
    // only to 16 and 32 bits.
    struct {
        const char* name;
        void (*spoil)(BITMAPINFO&);
    } cases[] = {
        {"zero width", [](BITMAPINFO& i) { i.bmiHeader.biWidth = 0; }},
        {"negative width", [](BITMAPINFO& i) { i.bmiHeader.biWidth = -2; }},
        {"zero height", [](BITMAPINFO& i) { i.bmiHeader.biHeight = 0; }},
        {"two planes", [](BITMAPINFO& i) { i.bmiHeader.biPlanes = 2; }},
        {"short header", [](BITMAPINFO& i) { i.bmiHeader.biSize = 12; }},
        {"bit count 2", [](BITMAPINFO& i) { i.bmiHeader.biBitCount = 2; }},
        {"run-length data", [](BITMAPINFO& i) { i.bmiHeader.biCompression = BI_RLE8; }},
        {"masks on 24 bits", [](BITMAPINFO& i) { i.bmiHeader.biCompression = BI_BITFIELDS; }},
    };
    for (const auto& c : cases) {
        // A fresh copy each time keeps one case's damage from reaching the next, or the calls
        // after the loop that need good intact.
        BITMAPINFO info = good.info;
        c.spoil(info);
        EXPECT_EQ(CreateDIBitmap(dc, &info.bmiHeader, CBM_INIT, good.pixels.data(), &info,
                                 DIB_RGB_COLORS),
                  nullptr)
            << c.name;
    }
    // CBM_INIT asks for the bitmap to be filled, so a missing pixel buffer must be refused even
    // with a valid description.
    EXPECT_EQ(
        CreateDIBitmap(dc, &good.info.bmiHeader, CBM_INIT, nullptr, &good.info, DIB_RGB_COLORS),
        nullptr);
    HDC gone = CreateCompatibleDC(dc);
    DeleteDC(gone);
    EXPECT_EQ(CreateDIBitmap(gone, &good.info.bmiHeader, CBM_INIT, good.pixels.data(), &good.info,
                             DIB_RGB_COLORS),
              nullptr);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(LiveGdiObjectCount(), live);
}

}  // namespace
