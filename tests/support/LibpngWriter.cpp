/*
 * Writes PNG source files with libpng from sample arrays, makes the sample arrays for them, and
 * takes finished files apart again. A SourcePng filled by EdgePicture or PlainPicture goes to
 * EncodeWithLibpng, which returns the file as bytes. On the way back, ReadRgbaWithLibpng gives the
 * pixels as words, while ChunkTypes walks the chunks without libpng and so shows how the file is
 * built. Calls into the writer follow the order libpng needs: header, then the optional chunks,
 * then rows and end.
 */
#include "support/LibpngWriter.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>

#include "support/LibpngReader.h"

namespace testsupport {

// --- Source files written by libpng ------------------------------------------------------

namespace {

void WriteToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Memory needs no flushing, but a null callback would make libpng use its default one, which
// treats the io pointer as a FILE.
void FlushNothing(png_structp) {}

}  // namespace

Bytes EncodeWithLibpng(const SourcePng& s) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Sized once here, so the row buffers stay in place while pointers to them are collected.
    std::vector<Bytes> rows(s.height);
    std::vector<png_bytep> pointers;
    // Any libpng error lands here: the running test is marked as failed and the caller gets an
    // empty file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the source file";
        return {};
    }
    png_set_write_fn(png, &out, &WriteToBytes, &FlushNothing);
    png_set_compression_level(png, s.level);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType, s.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) {
        png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    }
    if (!s.paletteAlpha.empty()) {
        png_set_tRNS(png, info, s.paletteAlpha.data(), static_cast<int>(s.paletteAlpha.size()),
                     nullptr);
    }
    png_color_16 key{};
    // One key serves both kinds: level 1 for grey pictures, and red 1 with green and blue 0 for
    // RGB ones.
    key.red = key.gray = 1;
    if (s.keyColour) {
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    std::vector<png_text> texts(2);
    png_time stamp{2024, 5, 17, 12, 30, 0};
    png_unknown_chunk animation{};
    if (s.textTimeGamma) {
        texts[0].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[0].key = const_cast<char*>("Title");
        texts[0].text = const_cast<char*>("edge");
        texts[1].compression = PNG_TEXT_COMPRESSION_zTXt;
        texts[1].key = const_cast<char*>("Comment");
        texts[1].text = const_cast<char*>("compressed words, compressed words");
        png_set_text(png, info, texts.data(), 2);
        png_set_tIME(png, info, &stamp);
        // The fixed-point form counts in units of 1/100000, so this is a gamma of 0.45455.
        png_set_gAMA_fixed(png, info, 45455);
    }
    if (s.animated) {
        // One frame, played forever; the frames themselves do not matter here.
        static uint8_t control[8] = {0, 0, 0, 1, 0, 0, 0, 0};
        // Five bytes, so that the terminating zero of the name is copied too.
        std::memcpy(animation.name, "acTL", 5);
        animation.data = control;
        animation.size = sizeof(control);
        // Places the chunk right after the header, ahead of the palette and the image data.
        animation.location = PNG_HAVE_IHDR;
        // The upper-case last letter marks the chunk as not safe to copy, and libpng writes such
        // an unknown chunk only when told to keep it.
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS,
                                    reinterpret_cast<png_const_bytep>("acTL"), 1);
        png_set_unknown_chunks(png, info, &animation, 1);
    }
    // Writes everything set so far that belongs before the image data, so the optional chunks have
    // to be set above this line.
    png_write_info(png, info);
    const size_t rowSamples = static_cast<size_t>(s.width) * s.Channels();
    for (uint32_t y = 0; y < s.height; ++y) {
        for (size_t i = 0; i < rowSamples; ++i) {
            const uint16_t v = s.samples[y * rowSamples + i];
            // PNG stores 16-bit samples high byte first: 0x1234 becomes 12 34. With 8 bits only
            // the low byte is written.
            if (s.bitDepth == 16) {
                rows[y].push_back(static_cast<uint8_t>(v >> 8));
            }
            rows[y].push_back(static_cast<uint8_t>(v));
        }
        // Taken after the row is complete, since appending to it may move its buffer.
        pointers.push_back(rows[y].data());
    }
    // Lets png_write_image go over the rows once for each pass of an interlaced picture.
    png_set_interlace_handling(png);
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A picture with an alpha edge: a visible block on the right, faint alpha beside it, and dark
// colours under alpha 0 on the left.
SourcePng EdgePicture(int colorType, int bitDepth, int interlace) {
    SourcePng s;
    s.colorType = colorType;
    s.bitDepth = bitDepth;
    s.interlace = interlace;
    const uint16_t top = bitDepth == 16 ? 0xFFFF : 0xFF;
    for (uint32_t y = 0; y < s.height; ++y) {
        for (uint32_t x = 0; x < s.width; ++x) {
            // Columns 0 and 1 are hidden, column 2 is faint and the rest is opaque. The faint
            // value is 255 / 40 = 6 with 8 bits and 65535 / 40 = 1638 with 16.
            const uint16_t alpha = x >= 3 ? top : x == 2 ? static_cast<uint16_t>(top / 40) : 0;
            const bool hidden = alpha == 0;
            const auto level = [&](uint32_t seed) {
                // Hidden pixels get small but varying colours, so a change to them can be noticed
                // although they cannot be seen. A visible seed of 4 gives 90 + 116 = 206, and one
                // of 6 gives 264, which wraps to 8.
                const uint32_t v = (hidden ? 3 * seed : 90 + 29 * seed) & 0xFF;
                // The low byte differs from the high byte for every v, so taking the wrong half of
                // a 16-bit sample shows.
                return static_cast<uint16_t>(bitDepth == 16 ? (v << 8) | (v ^ 0x5A) : v);
            };
            // Grey with alpha has two samples per pixel. Any other type gets four, so the caller
            // must pass only RGB with alpha besides it.
            if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
                s.samples.insert(s.samples.end(), {level(x + y), alpha});
            } else {
                s.samples.insert(s.samples.end(), {level(x), level(y), level(x + y), alpha});
            }
        }
    }
    return s;
}

// A picture of another colour type, filled with some values.
SourcePng PlainPicture(int colorType, int bitDepth) {
    SourcePng s;
    s.colorType = colorType;
    s.bitDepth = bitDepth;
    const size_t count = static_cast<size_t>(s.width) * s.height * s.Channels();
    for (size_t i = 0; i < count; ++i) {
        // Palette indices run 0, 1, 2 and start again, matching the three colours set below. Other
        // values may pass 255; for 8-bit pictures the writer keeps the low byte, so sample 37 is
        // 259 and is stored as 3.
        s.samples.push_back(
            static_cast<uint16_t>(colorType == PNG_COLOR_TYPE_PALETTE ? i % 3 : 7 * i));
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        s.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    }
    return s;
}

// --- Reading results with libpng ------------------------------------------------------------

// Reads an 8-bit RGBA file, or with widen any file with alpha samples (16-bit samples cut to
// their high byte, grey spread over red, green and blue); false when libpng refuses it or it
// is of another kind.
bool ReadRgbaWithLibpng(const Bytes& file, Written& out, bool widen) {
    testsupport::LibpngPicture picture;
    if (!testsupport::DecodeWithLibpng(file, picture)) {
        return false;
    }
    const bool rgba8 = picture.bitDepth == 8 && picture.colorType == PNG_COLOR_TYPE_RGB_ALPHA;
    // The alpha bit is tested in the colour type of the header, so a palette picture is refused
    // even when it has a transparency chunk. On refusal out is left untouched.
    if (!(rgba8 || (widen && (picture.colorType & PNG_COLOR_MASK_ALPHA)))) {
        return false;
    }
    out.width = picture.width;
    out.height = picture.height;
    out.bitDepth = picture.bitDepth;
    out.colorType = picture.colorType;
    out.interlace = picture.interlace;
    // Lets the caller use the same result for several files.
    out.words.clear();
    for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
            const testsupport::Rgba c = picture.At(x, y);
            // Packs each pixel as 0xAARRGGBB. The kinds accepted above have an alpha sample, so
            // the -1 that stands for no alpha does not get here.
            out.words.push_back((static_cast<uint32_t>(c.a) << 24) |
                                (static_cast<uint32_t>(c.r) << 16) |
                                (static_cast<uint32_t>(c.g) << 8) | static_cast<uint32_t>(c.b));
        }
    }
    return true;
}

// Chunk types of a file in order, with the data of the IDAT chunks joined.
std::vector<std::string> ChunkTypes(const Bytes& file, Bytes* imageData) {
    std::vector<std::string> types;
    // Starts behind the 8-byte signature and stops when fewer than 12 bytes are left, the size of
    // a chunk without data.
    for (size_t at = 8; at + 12 <= file.size();) {
        const size_t length = (size_t{file[at]} << 24) | (size_t{file[at + 1]} << 16) |
                              (size_t{file[at + 2]} << 8) | file[at + 3];
        const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        // Appends without clearing, so the caller should pass an empty buffer. The compressed data
        // may be split anywhere between IDAT chunks and makes sense only when joined.
        if (type == "IDAT" && imageData) {
            imageData->insert(imageData->end(), file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                              file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        }
        types.push_back(type);
        // The 12 covers length, type and CRC. The header chunk at 8 has 13 data bytes, so the next
        // chunk starts at 33.
        at += 12 + length;
    }
    return types;
}

}  // namespace testsupport
