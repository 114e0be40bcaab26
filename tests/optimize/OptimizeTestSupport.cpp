/*
 * Builds repeatable test pictures as 32-bit words and turns an encoded PNG back into the same
 * words, so that a test can compare input and output directly. ColourSet draws the distinct words,
 * SpritePicture spreads them over the pixels, and View lends the result to the encoder.
 * ReadBackWithLibpng decodes the file through libpng and packs its pixels with Word, the same
 * packing the pictures use.
 */
#include "optimize/OptimizeTestSupport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>

#include "support/LibpngReader.h"

namespace optimizetest {

ImageView<const uint8_t> WordPicture::View() const {
    ImageView<const uint8_t> view;
    view.Top = Words.data();
    // The step counts 32-bit words, not bytes. The view borrows Words, so the picture must outlive
    // it and not be resized meanwhile.
    view.RowStep = static_cast<ptrdiff_t>(Width);
    view.Width = Width;
    view.Height = Height;
    return view;
}

uint32_t Word(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    return alpha << 24 | red << 16 | green << 8 | blue;
}

// The set of colours: pseudo-random words, a fifth of them fully transparent with a colour of
// their own, a fifth translucent, the rest opaque, taken in order until enough are distinct.
std::vector<uint32_t> ColourSet(uint32_t count, bool grey) {
    std::vector<uint32_t> set;
    std::vector<uint32_t> sorted;
    uint32_t seed = 2024;
    // Ends only once count distinct words exist. Grey has at most 256 x 256 = 65536 of them, so a
    // larger count would loop forever.
    while (set.size() < count) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t r = (seed >> 8) & 0xFF, g = (seed >> 16) & 0xFF, b = (seed >> 24) & 0xFF;
        const uint32_t kind = (seed >> 4) % 5;
        const uint32_t alpha = kind == 0 ? 0u : kind == 1 ? (seed >> 12) & 0xFF : 255u;
        const uint32_t word = grey ? Word(r, r, r, alpha) : Word(r, g, b, alpha);
        // The sorted copy serves only to find duplicates by binary search, while set keeps the
        // order of drawing.
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), word);
        if (at == sorted.end() || *at != word) {
            sorted.insert(at, word);
            set.push_back(word);
        }
    }
    return set;
}

WordPicture SpritePicture(uint32_t width, uint32_t height, uint32_t colours, bool grey) {
    WordPicture picture;
    picture.Width = width;
    picture.Height = height;
    picture.Words.resize(static_cast<size_t>(width) * height);
    const std::vector<uint32_t> set = ColourSet(colours, grey);
    const double cx = width / 2.0, cy = height / 2.0;
    // A 24 x 16 picture gets radius 6.4. A 1 x 300 one would get 0.4 and no pixel inside, so the
    // floor of 1 keeps one.
    const double radius = std::max(1.0, std::min(cx, cy) * 0.8);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const double dx = x - cx, dy = y - cy;
            const bool inside = dx * dx + dy * dy < radius * radius;
            // Inside the blob the colours follow each other smoothly, outside they are drawn at
            // random, hidden colours among them.
            const uint32_t k = inside ? (x + 2 * y) % colours : (seed >> 16) % colours;
            picture.At(x, y) = set[k];
        }
    }
    // Every colour of the set appears at least once.
    for (uint32_t k = 0; k < colours && k < picture.Words.size(); ++k) {
        // Overwrites pixels from the top left in row order: 257 colours at width 24 fill ten rows
        // and 17 pixels.
        picture.Words[k] = set[k];
    }
    return picture;
}

bool ReadBackWithLibpng(const Bytes& file, ReadBack& out) {
    testsupport::LibpngPicture picture;
    std::string error;
    if (!testsupport::DecodeWithLibpng(file, picture, &error)) {
        ADD_FAILURE() << "libpng refused the file: " << error;
        return false;
    }
    out.ColorType = picture.colorType;
    out.BitDepth = picture.bitDepth;
    out.Words.clear();
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            const testsupport::Rgba c = picture.At(x, y);
            out.Words.push_back(Word(static_cast<uint32_t>(c.r), static_cast<uint32_t>(c.g),
                                     static_cast<uint32_t>(c.b),
                                     c.a < 0 ? 255u : static_cast<uint32_t>(c.a)));
        }
    }
    // The tRNS chunk's length, read from the file itself.
    out.Transparent = 0;
    // Starts past the 8-byte signature. Each chunk adds 12 bytes to its data for length, type and
    // CRC, so IHDR at 8 with 13 bytes leads to 33.
    for (size_t at = 8; at + 12 <= file.size();) {
        const size_t length = (size_t{file[at]} << 24) | (size_t{file[at + 1]} << 16) |
                              (size_t{file[at + 2]} << 8) | file[at + 3];
        if (std::equal(file.begin() + static_cast<ptrdiff_t>(at + 4),
                       file.begin() + static_cast<ptrdiff_t>(at + 8), "tRNS")) {
            // A palette's tRNS holds one alpha byte per entry, so its length is the entry count.
            out.Transparent = static_cast<int>(length);
        }
        at += 12 + length;
    }
    return true;
}

size_t DistinctWords(const std::vector<uint32_t>& words) {
    std::vector<uint32_t> sorted = words;
    std::sort(sorted.begin(), sorted.end());
    // unique drops only neighbouring repeats, hence the sort: 7, 3, 7 becomes 3, 7, 7 and counts
    // 2.
    return static_cast<size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

WordPicture Opaque(WordPicture picture) {
    for (uint32_t& word : picture.Words) {
        // Words that differed only in alpha become equal, so the picture may end with fewer
        // distinct words.
        word |= 0xFF000000u;
    }
    return picture;
}

}  // namespace optimizetest
