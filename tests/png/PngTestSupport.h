// Helpers for the codec's tests: hand-framed PNG streams (CRCs computed with zlib, not with the
// codec), loading and saving through memory streams, and the name of the codec error a load
// ends with. The codec's start and end registration runs once around all tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

class TPNGObject;

namespace pngtest {

using Bytes = std::vector<uint8_t>;

Bytes Signature();
// A chunk framed as length, type, data and the CRC over type and data.
Bytes Chunk(const std::string& type, const Bytes& data);
// The same with a CRC field that does not match.
Bytes ChunkWithBadCrc(const std::string& type, const Bytes& data);
Bytes Concat(std::initializer_list<Bytes> parts);
// The bytes of a text; a literal keeps its embedded zero bytes ("key\0value").
Bytes Text(const std::string& text);
template <size_t N>
Bytes Text(const char (&literal)[N]) {
    return Bytes(literal, literal + N - 1);
}

// The 13 bytes of a header.
Bytes HeaderData(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType,
                 uint8_t interlace = 0, uint8_t compression = 0, uint8_t filter = 0);
// A zlib stream of the bytes (zlib's compress at the level).
Bytes Compress(const Bytes& raw, int level = 9);
// A zlib stream of the bytes made with a preset dictionary, which PNG never supplies.
Bytes CompressWithDictionary(const Bytes& raw);

// Signature, IHDR, the compressed raw image data in IDAT chunks of at most idatSize bytes,
// IEND.
Bytes MakePng(const Bytes& header, const Bytes& rawImageData, size_t idatSize = 1u << 20);
// The same with extra chunks between IHDR and the first IDAT (PLTE, tRNS...).
Bytes MakePngWith(const Bytes& header, const Bytes& beforeData, const Bytes& rawImageData,
                  size_t idatSize = 1u << 20);

// Loads the bytes; returns "" on success, or the class name of the codec error thrown
// ("EPngInvalidCRC"...), "Exception" for another error of the platform's base class, and
// "other" for anything else. message, when given, receives the error's text.
std::string LoadInto(TPNGObject& image, const Bytes& bytes, std::string* message = nullptr);
// Loads rows of packed samples (each given without its filter byte; stored unfiltered) with
// chunks placed before the image data; fails the test when the codec refuses them.
void LoadRows(TPNGObject& image, uint32_t width, uint8_t bitDepth, uint8_t colorType,
              const std::vector<Bytes>& rows, const Bytes& chunks = {});
// The stream WriteToStream produces.
Bytes SaveToBytes(TPNGObject& image);
// The chunks of a saved stream after its signature, as type and data (CRCs not checked).
struct SavedChunk {
    std::string type;
    Bytes data;
};
std::vector<SavedChunk> SplitChunks(const Bytes& stream);
// The data of the first chunk of the type in a saved stream; fails the test when there is none.
Bytes SavedChunkData(TPNGObject& image, const std::string& type);

// Type names of the image's chunks in list order ("IHDR", "IDAT"...; "" for an empty slot).
std::vector<std::string> ChunkTypes(const TPNGObject& image);

// A colour seen through the image's buffers; a is -1 where the image has no alpha buffer.
using testsupport::Rgba;
// The colour-table entry of an index, or the 24-bit pixel, plus the alpha byte.
Rgba DecodedColour(const TPNGObject& image, uint32_t x, uint32_t y);

// Index or colour of pixel (x, y) as the pixel buffer holds it: for colour-table buffers the
// index, for 24-bit buffers blue | green << 8 | red << 16.
uint32_t BufferPixel(const TPNGObject& image, uint32_t x, uint32_t y);

}  // namespace pngtest
