/*
 * Gets the raw image data of a saved PNG using zlib alone. The IDAT payloads are picked out in
 * file order and joined before inflating, because a cut may fall anywhere in the zlib stream and a
 * single piece need not be readable by itself.
 */
#include "png/EncoderTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace encodertest {

std::vector<Bytes> IdatPieces(const Bytes& png) {
    std::vector<Bytes> pieces;
    for (const pngtest::SavedChunk& chunk : pngtest::SplitChunks(png)) {
        if (chunk.type == "IDAT") {
            pieces.push_back(chunk.data);
        }
    }
    return pieces;
}

Bytes IdatStream(const Bytes& png) {
    Bytes stream;
    for (const Bytes& piece : IdatPieces(png)) {
        stream.insert(stream.end(), piece.begin(), piece.end());
    }
    return stream;
}

Bytes Inflate(const Bytes& zlibStream) {
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = const_cast<Bytef*>(zlibStream.data());
    z.avail_in = static_cast<uInt>(zlibStream.size());
    Bytes out;
    uint8_t block[16384];
    int result = Z_OK;
    // Input that stops early ends the loop as well: inflate then makes no progress and returns
    // Z_BUF_ERROR, which the check below reports.
    while (result == Z_OK) {
        z.next_out = block;
        z.avail_out = sizeof(block);
        result = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), block, block + (sizeof(block) - z.avail_out));
    }
    EXPECT_EQ(result, Z_STREAM_END) << "the image data is not a complete zlib stream";
    EXPECT_EQ(z.avail_in, 0u) << "bytes follow the end of the zlib stream";
    inflateEnd(&z);
    return out;
}

Bytes RawImageData(const Bytes& png) {
    return Inflate(IdatStream(png));
}

}  // namespace encodertest
