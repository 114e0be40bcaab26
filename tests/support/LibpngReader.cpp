/*
 * Decodes PNG streams held in memory into 8-bit colour rows, palette indexes or 64-bit pixel
 * words, all through libpng's read API. The three decoders share one order of calls: create the
 * structs, set the jump point, attach the byte source, read the header, request transformations,
 * update the info, then read the rows. An error in libpng reaches a handler that jumps back into
 * the decoder, which frees the structs and returns false.
 */
#include "support/LibpngReader.h"

#include <csetjmp>
#include <cstring>

namespace testsupport {

void ReadFromLibpngSource(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<LibpngSource*>(png_get_io_ptr(png));
    // Comparing with the bytes left avoids a sum that could overflow: with 10 bytes and at = 8, a
    // count of 3 exceeds 2. png_error does not return, so the copy is never reached then.
    if (count > source->bytes->size() - source->at) {
        png_error(png, "read past the end of the stream");
    }
    std::memcpy(out, source->bytes->data() + source->at, count);
    source->at += count;
}

void IgnoreLibpngWarning(png_structp, png_const_charp) {}

Rgba LibpngPicture::At(uint32_t x, uint32_t y) const {
    // The stride is the channel count after expansion, so with 3 channels pixel 2 starts at byte
    // 6. x and y must lie inside the picture; nothing checks them here.
    const uint8_t* p = rows[y].data() + static_cast<size_t>(x) * static_cast<size_t>(channels);
    return {p[0], p[1], p[2], channels == 4 ? p[3] : -1};
}

namespace {

// libpng requires that an error handler not return. The text is copied before the jump, since the
// message may sit in a stack frame the jump discards.
void KeepError(png_structp png, png_const_charp message) {
    if (auto* error = static_cast<std::string*>(png_get_error_ptr(png))) {
        *error = message;
    }
    png_longjmp(png, 1);
}

// Needs bitDepth and colorType already taken from the header, and must run before
// png_read_update_info, which puts the requests into effect.
void AskForEightBitColour(png_structp png, const LibpngPicture& picture) {
    if (picture.bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (picture.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    // Palette type 3 contains the colour bit (2) and skips this branch; grey (0) and grey with
    // alpha (4) enter it.
    if ((picture.colorType & PNG_COLOR_MASK_COLOR) == 0) {
        if (picture.bitDepth < 8) {
            png_set_expand_gray_1_2_4_to_8(png);
        }
        png_set_gray_to_rgb(png);
    }
    png_set_interlace_handling(png);
}

}  // namespace

bool DecodeWithLibpng(const Bytes& bytes, LibpngPicture& out, std::string* error) {
    std::string message;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, &KeepError, &IgnoreLibpngWarning);
    png_infop info = png_create_info_struct(png);
    LibpngSource source{&bytes};
    std::vector<png_bytep> rowPointers;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (error) {
            *error = message;
        }
        return false;
    }
    png_set_read_fn(png, &source, &ReadFromLibpngSource);
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    out.colorType = png_get_color_type(png, info);
    out.interlace = png_get_interlace_type(png, info);
    AskForEightBitColour(png, out);
    png_read_update_info(png, info);
    // Asked after the update, so it counts the expanded samples: a palette file gives 4 with a
    // tRNS chunk and 3 without.
    out.channels = png_get_channels(png, info);
    out.rows.assign(out.height, Bytes(png_get_rowbytes(png, info)));
    // The pointers go straight into out.rows, so the rows must not be resized until the image is
    // read.
    for (Bytes& row : out.rows) {
        rowPointers.push_back(row.data());
    }
    png_read_image(png, rowPointers.data());
    // Reads on to the end of the stream, so an error libpng raises after the pixels also makes the
    // decode fail, with out already filled.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool ReadIndexesWithLibpng(const Bytes& bytes, LibpngIndexes& out) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &KeepError, &IgnoreLibpngWarning);
    png_infop info = png_create_info_struct(png);
    LibpngSource source{&bytes};
    std::vector<png_bytep> rowPointers;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, &ReadFromLibpngSource);
    png_read_info(png, info);
    // This refusal is not a libpng error and never passes the jump point, so it frees the structs
    // itself.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    // Copied because the entries belong to the info struct, which is destroyed below.
    out.palette.assign(colours, colours + count);
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    out.alpha.clear();
    if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) != 0) {
        out.alpha.assign(alpha, alpha + alphaCount);
    }
    // Spreads packed indexes to one byte each without scaling: at depth 2, the byte 0x1B becomes
    // 0, 1, 2, 3.
    png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out.indexes.assign(size_t{out.width} * out.height, 0);
    for (uint32_t y = 0; y < out.height; ++y) {
        rowPointers.push_back(out.indexes.data() + size_t{y} * out.width);
    }
    png_read_image(png, rowPointers.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool DecodeWithLibpngAt16(const Bytes& bytes, WidePicture& out, std::string* error) {
    std::string message;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, &KeepError, &IgnoreLibpngWarning);
    png_infop info = png_create_info_struct(png);
    LibpngSource source{&bytes};
    std::vector<Bytes> rows;
    std::vector<png_bytep> rowPointers;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (error) {
            *error = message;
        }
        return false;
    }
    png_set_read_fn(png, &source, &ReadFromLibpngSource);
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    out.colorType = png_get_color_type(png, info);
    out.interlace = png_get_interlace_type(png, info);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_expand_16(png);
    // Adds opaque alpha only where the expansion left none, so each pixel has four samples of two
    // bytes.
    png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    rows.assign(out.height, Bytes(png_get_rowbytes(png, info)));
    for (Bytes& row : rows) {
        rowPointers.push_back(row.data());
    }
    png_read_image(png, rowPointers.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // Filled only once libpng has finished, so a refused stream leaves the words as they were.
    out.words.clear();
    for (const Bytes& row : rows) {
        for (uint32_t x = 0; x < out.width; ++x) {
            const uint8_t* s = row.data() + 8 * x;
            const auto sample = [&](int i) { return uint64_t{s[2 * i]} << 8 | s[2 * i + 1]; };
            // PNG samples are big-endian. Red 0x1111, green 0x2222, blue 0x3333 and alpha 0xFFFF
            // give 0xFFFF111122223333.
            out.words.push_back(sample(2) | sample(1) << 16 | sample(0) << 32 | sample(3) << 48);
        }
    }
    return true;
}

}  // namespace testsupport
