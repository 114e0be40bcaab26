// Pictures for the optimiser's tests, and what libpng reads back from a file it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ImageView.h"
#include "support/TestSupport.h"

namespace optimizetest {

using testsupport::Bytes;

// A picture held as the project's 32-bit words, rows from the top without padding.
struct WordPicture {
    uint32_t Width = 0;
    uint32_t Height = 0;
    std::vector<uint32_t> Words;

    ImageView<const uint8_t> View() const;
    uint32_t& At(uint32_t x, uint32_t y) { return Words[static_cast<size_t>(y) * Width + x]; }
};

uint32_t Word(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);

// A sprite-like picture of exactly `colours` distinct words (fewer only when it has fewer
// pixels): a blob whose colours follow each other smoothly, and around it colours drawn at
// random, fully transparent ones with colours of their own among them. When grey, red = green
// = blue everywhere. The same arguments always give the same words.
WordPicture SpritePicture(uint32_t width, uint32_t height, uint32_t colours, bool grey);

// The picture with every pixel made fully opaque, its colours kept.
WordPicture Opaque(WordPicture picture);

// What libpng reads from the file: the header's colour type and depth, the tRNS entries, and
// the words of every pixel (alpha 255 where the file has none). False with a test failure when
// libpng refuses the file.
struct ReadBack {
    int ColorType = -1;
    int BitDepth = 0;
    int Transparent = 0;  // entries of a palette's tRNS chunk
    std::vector<uint32_t> Words;
};
bool ReadBackWithLibpng(const Bytes& file, ReadBack& out);

// The distinct words of a picture.
size_t DistinctWords(const std::vector<uint32_t>& words);

}  // namespace optimizetest
