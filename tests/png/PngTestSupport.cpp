/*
 * Builds PNG streams byte by byte, feeds them to the codec through memory streams and turns the
 * outcome into plain values that tests can compare. Chunks are framed in one place, with zlib's
 * CRC, and the stream builders join them into whole files. Loading reports an error as a class
 * name instead of letting it escape, while saving gives bytes that can be split back into chunks.
 * The pixel readers look straight into the image's buffers, so they need an image that has loaded
 * successfully.
 */
#include "png/PngTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/TMemoryStream.h"
#include "png/PngCodecRegistration.h"
#include "png/PngExceptions.h"
#include "png/TChunk.h"
#include "png/TChunkIHDR.h"
#include "png/TPNGObject.h"

namespace {

// The codec's program start and end around the whole test run, as the executable does it.
class PngCodecEnvironment : public ::testing::Environment {
public:
    // Runs before the first test and TearDown after the last, so one registration object spans all
    // tests in the program.
    void SetUp() override { registration_ = std::make_unique<TPngCodecRegistration>(); }
    void TearDown() override { registration_.reset(); }

private:
    std::unique_ptr<TPngCodecRegistration> registration_;
};

// The initialiser does the work: it registers the environment during static initialisation, before
// RUN_ALL_TESTS can start. GoogleTest takes ownership of the object, so nothing here may delete
// it.
[[maybe_unused]] ::testing::Environment* const kCodecEnvironment =
    ::testing::AddGlobalTestEnvironment(new PngCodecEnvironment);

// Emits the highest byte first; the cast keeps only the low eight bits of each shifted value. For
// example, 13 becomes 00 00 00 0D.
void AppendBigEndian32(pngtest::Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// The length field counts the data alone, while the CRC covers type and data but not the length. A
// chunk with empty data therefore takes 12 bytes: length, type and CRC.
pngtest::Bytes Frame(const std::string& type, const pngtest::Bytes& data, bool corruptCrc) {
    if (type.size() != 4) {
        throw std::invalid_argument("chunk types have four bytes");
    }
    pngtest::Bytes out;
    AppendBigEndian32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    // zlib treats a null buffer as a request for the initial value, so empty data is skipped.
    if (!data.empty()) {
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    }
    // Flipping a single bit guarantees a stored CRC that differs from the real one, whatever the
    // data is.
    AppendBigEndian32(out, static_cast<uint32_t>(crc) ^ (corruptCrc ? 0x00010000u : 0u));
    return out;
}

// Casting a pointer yields null on a mismatch, where casting a reference would throw.
template <class E>
bool Is(const std::exception& e) {
    return dynamic_cast<const E*>(&e) != nullptr;
}

// Tests the dynamic type against the table from the top and returns the first match, so a class
// derived from another listed one would have to stand before it.
std::string ErrorClassName(const std::exception& e) {
    struct Entry {
        bool (*test)(const std::exception&);
        const char* name;
    };
    static const Entry kEntries[] = {
        {&Is<EPngError>, "EPngError"},
        {&Is<EPngUnexpectedEnd>, "EPngUnexpectedEnd"},
        {&Is<EPngInvalidCRC>, "EPngInvalidCRC"},
        {&Is<EPngInvalidIHDR>, "EPngInvalidIHDR"},
        {&Is<EPNGMissingMultipleIDAT>, "EPNGMissingMultipleIDAT"},
        {&Is<EPNGZLIBError>, "EPNGZLIBError"},
        {&Is<EPNGInvalidPalette>, "EPNGInvalidPalette"},
        {&Is<EPNGInvalidFileHeader>, "EPNGInvalidFileHeader"},
        {&Is<EPNGIHDRNotFirst>, "EPNGIHDRNotFirst"},
        {&Is<EPNGSizeExceeds>, "EPNGSizeExceeds"},
        {&Is<EPNGUnknownCriticalChunk>, "EPNGUnknownCriticalChunk"},
        {&Is<EPNGUnknownCompression>, "EPNGUnknownCompression"},
        {&Is<EPNGUnknownInterlace>, "EPNGUnknownInterlace"},
        {&Is<EPNGNoImageData>, "EPNGNoImageData"},
        {&Is<EPNGHeaderNotPresent>, "EPNGHeaderNotPresent"},
        {&Is<EPNGOutMemory>, "EPNGOutMemory"},
    };
    for (const Entry& entry : kEntries) {
        if (entry.test(e)) {
            return entry.name;
        }
    }
    // Asked only after the table, because the base class would also match the codec errors derived
    // from it.
    return Is<Exception>(e) ? "Exception" : "other";
}

}  // namespace

namespace pngtest {

Bytes Signature() {
    return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
}

Bytes Chunk(const std::string& type, const Bytes& data) {
    return Frame(type, data, false);
}

Bytes ChunkWithBadCrc(const std::string& type, const Bytes& data) {
    return Frame(type, data, true);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Parameter order differs from byte order: interlace comes first among the optional arguments but
// is written last. Values are not checked, so tests can also build headers that a decoder must
// refuse.
Bytes HeaderData(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType,
                 uint8_t interlace, uint8_t compression, uint8_t filter) {
    Bytes out;
    AppendBigEndian32(out, width);
    AppendBigEndian32(out, height);
    out.insert(out.end(), {bitDepth, colorType, compression, filter, interlace});
    return out;
}

Bytes Compress(const Bytes& raw, int level) {
    // size goes in as the capacity, here zlib's worst case, and comes back as the length actually
    // written, to which the buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    out.resize(size);
    return out;
}

Bytes CompressWithDictionary(const Bytes& raw) {
    z_stream z{};
    deflateInit(&z, 9);
    const Bytef dictionary[] = {1, 2, 3, 4};
    // zlib accepts the dictionary only after deflateInit and before the first deflate call. The
    // resulting stream is marked as needing it, so inflate stops and asks for the dictionary.
    deflateSetDictionary(&z, dictionary, sizeof(dictionary));
    Bytes out(deflateBound(&z, raw.size()));
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The compressed stream is cut by byte count alone, without regard to rows, and each piece gets
// its own CRC: 25 bytes with idatSize 10 give chunks of 10, 10 and 5. idatSize must be at least 1,
// or the loop would not advance. beforeData must already be framed.
Bytes MakePngWith(const Bytes& header, const Bytes& beforeData, const Bytes& rawImageData,
                  size_t idatSize) {
    Bytes out = Concat({Signature(), Chunk("IHDR", header), beforeData});
    Bytes compressed = Compress(rawImageData);
    for (size_t at = 0; at < compressed.size(); at += idatSize) {
        size_t n = std::min(idatSize, compressed.size() - at);
        Bytes piece(compressed.begin() + static_cast<std::ptrdiff_t>(at),
                    compressed.begin() + static_cast<std::ptrdiff_t>(at + n));
        Bytes framed = Chunk("IDAT", piece);
        out.insert(out.end(), framed.begin(), framed.end());
    }
    Bytes end = Chunk("IEND", {});
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

Bytes MakePng(const Bytes& header, const Bytes& rawImageData, size_t idatSize) {
    return MakePngWith(header, {}, rawImageData, idatSize);
}

std::string LoadInto(TPNGObject& image, const Bytes& bytes, std::string* message) {
    TMemoryStream stream;
    if (!bytes.empty()) {
        stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    // Rewinds so that the codec reads from the first byte written.
    stream.SetPosition(0);
    try {
        // Catching by const reference keeps the thrown object's dynamic type, which ErrorClassName
        // depends on. On success message is left untouched.
        image.ReadFromStream(stream);
    } catch (const std::exception& e) {
        if (message) {
            *message = e.what();
        }
        return ErrorClassName(e);
    }
    return "";
}

Bytes SaveToBytes(TPNGObject& image) {
    TMemoryStream stream;
    image.WriteToStream(stream);
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// Starts after the eight signature bytes; the 12 stands for the length, type and CRC fields. With
// 13 data bytes in the first chunk, the second starts at 8 + 12 + 13 = 33. A chunk that would run
// past the end stops the walk, and the chunks before it are still returned.
std::vector<SavedChunk> SplitChunks(const Bytes& stream) {
    std::vector<SavedChunk> chunks;
    size_t at = 8;
    while (at + 12 <= stream.size()) {
        uint32_t length =
            (stream[at] << 24) | (stream[at + 1] << 16) | (stream[at + 2] << 8) | stream[at + 3];
        if (at + 12 + length > stream.size()) {
            break;
        }
        auto data = stream.begin() + static_cast<std::ptrdiff_t>(at + 8);
        chunks.push_back({std::string(stream.begin() + static_cast<std::ptrdiff_t>(at + 4), data),
                          Bytes(data, data + length)});
        at += 12 + length;
    }
    return chunks;
}

Bytes SavedChunkData(TPNGObject& image, const std::string& type) {
    for (const SavedChunk& chunk : SplitChunks(SaveToBytes(image))) {
        if (chunk.type == type) {
            return chunk.data;
        }
    }
    // ASSERT macros need a void function, so this records the failure and returns empty data.
    ADD_FAILURE() << "no " << type << " chunk saved";
    return {};
}

std::vector<std::string> ChunkTypes(const TPNGObject& image) {
    std::vector<std::string> types;
    for (uint32_t i = 0; i < image.ChunkSequence.ItemCount(); ++i) {
        const TChunk* chunk = image.ChunkSequence.ItemAt(i);
        types.push_back(chunk ? std::string(chunk->TypeCode.begin(), chunk->TypeCode.end()) : "");
    }
    return types;
}

uint32_t BufferPixel(const TPNGObject& image, uint32_t x, uint32_t y) {
    const TChunkIHDR* header = image.HeaderChunk();
    const uint8_t* row = image.PixelRow(static_cast<int32_t>(y));
    const uint32_t bits = header->DibInfo.bmiHeader.biBitCount;
    if (bits == 24) {
        const uint8_t* p = row + 3 * x;
        return p[0] | (p[1] << 8) | (p[2] << 16);
    }
    // Indices are packed from the high bits down. With 4 bits and x = 3, the bit offset is 12, so
    // byte 1 is shifted by 8 - 4 - 4 = 0 and the mask 15 keeps its low half.
    const uint32_t at = x * bits;
    return (row[at / 8] >> (8 - bits - at % 8)) & ((1u << bits) - 1);
}

Rgba DecodedColour(const TPNGObject& image, uint32_t x, uint32_t y) {
    const TChunkIHDR* header = image.HeaderChunk();
    uint32_t value = BufferPixel(image, x, y);
    Rgba c{};
    if (header->UsesColorTable) {
        const RGBQUAD& entry = header->DibInfo.bmiColors[value];
        c = {entry.rgbRed, entry.rgbGreen, entry.rgbBlue, -1};
    } else {
        c = {static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
             static_cast<int>(value & 0xFF), -1};
    }
    // Applies to colour-table and 24-bit images alike. Without an alpha row the -1 stays, which no
    // real alpha byte can equal.
    if (const uint8_t* alpha = image.AlphaRow(static_cast<int32_t>(y))) {
        c.a = alpha[x];
    }
    return c;
}

void LoadRows(TPNGObject& image, uint32_t width, uint8_t bitDepth, uint8_t colorType,
              const std::vector<Bytes>& rows, const Bytes& chunks) {
    Bytes raw;
    for (const Bytes& row : rows) {
        // Filter type 0 means the row is stored as it is. The height comes from the number of
        // rows; their lengths must already fit the width and depth.
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    const Bytes header = HeaderData(width, static_cast<uint32_t>(rows.size()), bitDepth, colorType);
    ASSERT_EQ(LoadInto(image, MakePngWith(header, chunks, raw)), "");
}

}  // namespace pngtest
