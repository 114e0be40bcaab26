#include "png/EncoderTestSupport.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>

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

Rgba LibpngPicture::At(uint32_t x, uint32_t y) const {
    const uint8_t* p = rows[y].data() + static_cast<size_t>(x) * static_cast<size_t>(channels);
    return {p[0], p[1], p[2], channels == 4 ? p[3] : -1};
}

namespace {

struct MemoryReader {
    const Bytes* bytes;
    size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (reader->at + count > reader->bytes->size()) {
        png_error(png, "read past the end of the stream");
    }
    std::memcpy(out, reader->bytes->data() + reader->at, count);
    reader->at += count;
}

void KeepError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error) {
        *error = message;
    }
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

}  // namespace

bool DecodeWithLibpng(const Bytes& bytes, LibpngPicture& out, std::string* error) {
    std::string message;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, &KeepError, &IgnoreWarning);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{&bytes, 0};
    std::vector<png_bytep> rowPointers;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (error) {
            *error = message;
        }
        return false;
    }
    png_set_read_fn(png, &reader, &ReadFromMemory);
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    out.colorType = png_get_color_type(png, info);
    out.interlace = png_get_interlace_type(png, info);
    if (out.bitDepth == 16) {
        png_set_strip_16(png);  // the high byte; png_set_scale_16 would round
    }
    if (out.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if ((out.colorType & PNG_COLOR_MASK_COLOR) == 0) {
        if (out.bitDepth < 8) {
            png_set_expand_gray_1_2_4_to_8(png);
        }
        png_set_gray_to_rgb(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out.channels = png_get_channels(png, info);
    out.rows.assign(out.height, Bytes(png_get_rowbytes(png, info)));
    rowPointers.clear();
    for (Bytes& row : out.rows) {
        rowPointers.push_back(row.data());
    }
    png_read_image(png, rowPointers.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace encodertest
