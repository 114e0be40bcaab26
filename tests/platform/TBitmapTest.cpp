// TBitmap apart from files: size, pixel formats, rows, handle ownership, transparent colour and
// the assignment protocol.
#include "platform/TBitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/Exception.h"
#include "platform/GdiObjects.h"

namespace {

using Words = std::vector<uint32_t>;

// Builds a 32-bit bitmap from words of the form 0xXXRRGGBB, top row first. The format is set
// before the size, so the pixels are 32 bits wide from the start. topFirst must hold at least
// width * height words, because the copy does not check its length.
std::unique_ptr<TBitmap> Make32(int32_t width, int32_t height, const Words& topFirst) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    bitmap->SetSize(width, height);
    for (int32_t y = 0; y < height; ++y) {
        // Copied row by row, not in one block, because rows may be stored from the bottom up;
        // ScanLine(y) gives row y counted from the top in either order.
        std::memcpy(bitmap->ScanLine(y), topFirst.data() + static_cast<size_t>(y) * width,
                    static_cast<size_t>(width) * 4);
    }
    return bitmap;
}

// The inverse of Make32, with the fourth byte of each pixel included. It steps 4 bytes per pixel,
// so convert a bitmap of another format to pf32bit first.
Words WordsOf(const TBitmap& bitmap) {
    Words words;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* row = bitmap.ScanLine(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            uint32_t w;
            std::memcpy(&w, row + 4 * x, 4);
            words.push_back(w);
        }
    }
    return words;
}

// Returns a handle that the caller must delete or hand to a bitmap. A negative height asks for
// top-down rows. BITMAPINFO has room for a single colour table entry, so use this for depths
// without a table, such as 24 and 32.
HBITMAP MakeSection(int32_t width, int32_t height, uint16_t bitCount) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bitCount;
    void* bits = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

TEST(TBitmap, FormatWidthAndHeightSetOneAfterTheOtherMakeAWhiteBitmap) {
    TBitmap bitmap;
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_EQ(bitmap.ScanLine(0), nullptr);
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    bitmap.SetWidth(3);
    // A width alone makes no pixels, but it is remembered until the height arrives.
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_EQ(bitmap.Width(), 3);
    bitmap.SetHeight(2);
    ASSERT_FALSE(bitmap.IsEmpty());
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);
    // 3 by 2 gives six words. New pixels are white with a fourth byte of 0, not 0xFF.
    EXPECT_EQ(WordsOf(bitmap), Words(6, 0x00FFFFFF));
}

TEST(TBitmap, ResizingKeepsTheTopLeftAndWhitensTheRest) {
    auto bitmap = Make32(2, 2, {1, 2, 3, 4});
    // Growing from 2 by 2 gives each old row one white pixel on the right and adds a white third
    // row.
    bitmap->SetSize(3, 3);
    EXPECT_EQ(WordsOf(*bitmap),
              (Words{1, 2, 0x00FFFFFF, 3, 4, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF}));
    // Shrinking keeps the left column of the first two rows, 1 and 3; the cut must not shift
    // pixels from one row into the next.
    bitmap->SetSize(1, 2);
    EXPECT_EQ(WordsOf(*bitmap), (Words{1, 3}));
}

// Indexed rows end inside a byte; resizing must keep the pixels on both sides of the cut.
TEST(TBitmap, ResizingOneBitPixelsKeepsThemExactly) {
    // Three pixels fill only 3 bits of a byte. After growing to 11, pixels 3 to 7 share that byte
    // with the old ones and pixels 8 to 10 lie in the next.
    auto bitmap = Make32(3, 1, {0x00000000, 0x00FFFFFF, 0x00000000});
    bitmap->SetPixelFormat(TPixelFormat::pf1bit);
    bitmap->SetSize(11, 1);
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    Words expected(11, 0x00FFFFFF);
    // Pixel 1 was white before the resize, so only pixels 0 and 2 stay black.
    expected[0] = expected[2] = 0;
    EXPECT_EQ(WordsOf(*bitmap), expected);
}

TEST(TBitmap, RowZeroIsTheTopInEitherStorageOrder) {
    for (int32_t sign : {1, -1}) {
        TBitmap bitmap;
        bitmap.SetHandle(MakeSection(1, 3 * sign, 32));
        EXPECT_EQ(bitmap.IsTopDown(), sign < 0);
        // The storage is reached through the handle, so that the expected address does not depend
        // on ScanLine itself.
        const GdiBitmap* pixels = LookupBitmap(bitmap.Handle());
        ASSERT_NE(pixels, nullptr);
        // In memory, the top row is the first for top-down storage and the last otherwise.
        const uint8_t* top = pixels->bits.get() + (sign < 0 ? 0 : 2 * pixels->stride);
        EXPECT_EQ(bitmap.ScanLine(0), top);
        // Valid rows are 0 to 2; one step outside on either side gives null, not an address beyond
        // the pixels.
        EXPECT_EQ(bitmap.ScanLine(3), nullptr);
        EXPECT_EQ(bitmap.ScanLine(-1), nullptr);
    }
}

// Converting to a format that can hold the colours and back to 32 bits gives them back.
TEST(TBitmap, PixelFormatConversionsKeepColours) {
    struct Conversion {
        TPixelFormat format;
        Words colours;  // colours the format can hold exactly
    };
    // 82 and 81 are what 5- and 6-bit channels widen to (10 of 31, 20 of 63).
    const Conversion conversions[] = {
        {TPixelFormat::pf1bit, {0x00102030, 0x00FFEEDD, 0x00102030, 0x00102030}},
        {TPixelFormat::pf4bit, {0x00010203, 0x00040506, 0x00070809, 0x000A0B0C}},
        {TPixelFormat::pf8bit, {0x00123456, 0x00ABCDEF, 0x00000001, 0x00FEDCBA}},
        {TPixelFormat::pf15bit, {0x00FF0052, 0x0052FF00, 0x00000000, 0x00FFFFFF}},
        {TPixelFormat::pf16bit, {0x00FF5100, 0x005251FF, 0x00000000, 0x00FFFFFF}},
        {TPixelFormat::pf24bit, {0x00123456, 0x00ABCDEF, 0x00000001, 0x00FEDCBA}},
    };
    // The 1-bit colours are neither black nor white, so they survive only if the table is made
    // from the image's own colours. Checking the format between the two conversions keeps a
    // SetPixelFormat that does nothing from passing.
    for (const Conversion& c : conversions) {
        auto bitmap = Make32(2, 2, c.colours);
        bitmap->SetPixelFormat(c.format);
        EXPECT_EQ(bitmap->PixelFormat(), c.format);
        bitmap->SetPixelFormat(TPixelFormat::pf32bit);
        EXPECT_EQ(WordsOf(*bitmap), c.colours) << static_cast<int>(c.format);
    }
}

TEST(TBitmap, ManyColoursReduceToTheNearestOfAStandardTable) {
    Words colours;
    for (uint32_t i = 0; i < 300; ++i) {  // more colours than an 8-bit table holds
        // Red repeats after 256 steps, but blue has grown by 128 by then, so the 300 colours all
        // differ. Blue ends at 149 and stays inside its byte.
        colours.push_back((i & 0xFF) << 16 | ((i * 7) & 0xFF) << 8 | (i / 2));
    }
    auto bitmap = Make32(300, 1, colours);
    bitmap->SetPixelFormat(TPixelFormat::pf8bit);
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    Words after = WordsOf(*bitmap);
    for (size_t i = 0; i < colours.size(); ++i) {
        // The sum of the squared channel differences. Half a step of 51 is 25.5, rounded up to 26,
        // which gives a limit of 3 * 676 = 2028.
        int distance = 0;
        for (int shift : {0, 8, 16}) {
            int d = static_cast<int>((colours[i] >> shift) & 0xFF) -
                    static_cast<int>((after[i] >> shift) & 0xFF);
            distance += d * d;
        }
        // The table holds a colour cube with steps of 51, so no colour is further away than
        // half a step in each channel.
        EXPECT_LE(distance, 3 * 26 * 26) << i;
    }
}

TEST(TBitmap, ThirtyTwoBitConversionZeroesTheFourthByteOnlyWhenItConverts) {
    auto bitmap = Make32(2, 1, {0x80112233, 0xFF445566});
    // The bitmap is already pf32bit, so this call must leave the words alone, top byte included.
    // The detour over 24 bits below has no place for that byte, and it comes back as 0.
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    EXPECT_EQ(WordsOf(*bitmap), (Words{0x80112233, 0xFF445566}));
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    EXPECT_EQ(WordsOf(*bitmap), (Words{0x00112233, 0x00445566}));
}

TEST(TBitmap, CustomIsNotAFormatToConvertTo) {
    auto bitmap = Make32(1, 1, {0x80112233});
    // The refusal must come before the pixels are touched; the 0x80 in the top byte would be lost
    // in a conversion.
    EXPECT_THROW(bitmap->SetPixelFormat(TPixelFormat::pfCustom), EInvalidGraphic);
    EXPECT_EQ(WordsOf(*bitmap), Words{0x80112233});
}

TEST(TBitmap, OwnsItsHandlesAndReleasesThemOnRequest) {
    // The count covers objects made elsewhere too, so the test compares with this starting value
    // and not with zero.
    size_t before = LiveGdiObjectCount();
    {
        auto bitmap = Make32(4, 4, Words(16, 0));
        bitmap->SetPixelFormat(TPixelFormat::pf8bit);
        bitmap->SetSize(5, 5);
        bitmap->SetHandle(MakeSection(2, 2, 24));
        EXPECT_EQ(bitmap->PixelFormat(), TPixelFormat::pf24bit);
        // The format change, the resize and SetHandle each put a new bitmap in place of the old
        // one. One live object means that each replaced handle was deleted.
        EXPECT_EQ(LiveGdiObjectCount(), before + 1);
    }
    EXPECT_EQ(LiveGdiObjectCount(), before);

    TBitmap bitmap;
    HBITMAP handle = MakeSection(2, 2, 32);
    bitmap.SetHandle(handle);
    EXPECT_EQ(bitmap.Handle(), handle);
    // After the release the bitmap has no handle left to delete, and deleting it becomes the
    // caller's duty.
    EXPECT_EQ(bitmap.ReleaseHandle(), handle);
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_NE(LookupBitmap(handle), nullptr) << "a released handle belongs to the caller";
    EXPECT_TRUE(DeleteObject(handle));
    EXPECT_EQ(LiveGdiObjectCount(), before);
}

TEST(TBitmap, RefusesAHandleThatNamesNoBitmap) {
    auto bitmap = Make32(1, 1, {7});
    // Made and deleted at once, so the value was a real handle but names nothing now.
    HBITMAP stale = MakeSection(1, 1, 32);
    DeleteObject(stale);
    EXPECT_THROW(bitmap->SetHandle(stale), EInvalidGraphic);
    // The old pixel is still there, so the new handle is checked before the old one is given up.
    EXPECT_EQ(WordsOf(*bitmap), Words{7});
}

TEST(TBitmap, TransparentColourIsTheBottomLeftPixelUnlessSet) {
    auto bitmap = Make32(2, 2, {0x00AAAAAA, 0x00BBBBBB, 0x00112233, 0x00CCCCCC});
    // The third word, 0x00112233, is the left pixel of the bottom row. Words hold red in the high
    // byte while TColor holds it in the lowest, hence RGB() and not the word itself.
    EXPECT_EQ(bitmap->TransparentColor(), static_cast<TColor>(RGB(0x11, 0x22, 0x33)));
    bitmap->SetTransparentColor(0x00445566);
    EXPECT_EQ(bitmap->TransparentColor(), 0x00445566);
    // An empty bitmap has no bottom-left pixel to read and answers 0.
    EXPECT_EQ(TBitmap().TransparentColor(), 0);
}

TEST(TBitmap, ReplaceWithABitmapMakesAnIndependentCopy) {
    auto source = Make32(2, 1, {0x80112233, 0x01445566});
    source->SetTransparent(true);
    TBitmap copy;
    copy.ReplaceWith(source.get());
    EXPECT_EQ(WordsOf(copy), WordsOf(*source));
    EXPECT_NE(copy.Handle(), source->Handle());
    EXPECT_TRUE(copy.Transparent());
    // Changes the lowest byte of the source's first word, 0x80112233. Shared pixels would show the
    // change in the copy.
    source->ScanLine(0)[0] = 0x99;
    EXPECT_EQ(WordsOf(copy)[0], 0x80112233u);

    TBitmap into;
    // The same copy asked for from the source's side; it must carry the byte changed above.
    source->CopyInto(&into);
    EXPECT_EQ(WordsOf(into), WordsOf(*source));

    // Null is a valid argument and empties the bitmap instead of throwing.
    copy.ReplaceWith(nullptr);
    EXPECT_TRUE(copy.IsEmpty());
}

TEST(TBitmap, AssignmentWithAnUnknownClassFails) {
    // A persistent class that neither side can convert, so both directions must end in
    // EConvertError with the pixel kept.
    class Stranger : public TPersistent {
    public:
        std::string ClassName() const override { return "Stranger"; }
    };
    Stranger stranger;
    auto bitmap = Make32(1, 1, {5});
    EXPECT_THROW(bitmap->ReplaceWith(&stranger), EConvertError);
    EXPECT_THROW(bitmap->CopyInto(&stranger), EConvertError);
    EXPECT_EQ(WordsOf(*bitmap), Words{5});
}

}  // namespace
