// 32-bit test images made from pixel words listed row by row from the top, and their words
// read back in the same order. Top-down images come from a section made with a negative
// height, so a test can send both storage orders through the code under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/GdiObjects.h"
#include "platform/TBitmap.h"

namespace testsupport {

using Words = std::vector<uint32_t>;

inline std::unique_ptr<TBitmap> MakeWordImage(int32_t width, int32_t height, const Words& words,
                                              bool topDown = false) {
    auto image = std::make_unique<TBitmap>();
    if (topDown) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        image->SetHandle(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        EXPECT_TRUE(image->IsTopDown());
    } else {
        image->SetPixelFormat(TPixelFormat::pf32bit);
        image->SetSize(width, height);
    }
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(image->ScanLine(y), words.data() + static_cast<size_t>(y) * width,
                    static_cast<size_t>(width) * 4);
    }
    return image;
}

inline Words WordsOf(const TBitmap& image) {
    Words words(static_cast<size_t>(image.Width()) * image.Height());
    for (int32_t y = 0; y < image.Height(); ++y) {
        std::memcpy(words.data() + static_cast<size_t>(y) * image.Width(), image.ScanLine(y),
                    static_cast<size_t>(image.Width()) * 4);
    }
    return words;
}

}  // namespace testsupport
