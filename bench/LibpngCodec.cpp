/*
 * Decodes PNG bytes to 8-bit four-sample rows and encodes such rows back, both through libpng and
 * both in memory. One decode routine serves two destinations: it reads the header, asks a row
 * target to allocate for that size, then lets libpng write into the target's row pointers. One
 * encode routine takes its choices from a settings struct and appends to a vector. libpng reports
 * errors by longjmp to the setjmp in these two routines, which turn it into a false result. The
 * pipeline at the end chains read, decode, filter, encode and replace, and stops at the first step
 * that fails.
 */
#include "LibpngCodec.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "durable/SafeFileWriter.h"
#include "filter/FilterAlphaEdges.h"
#include "platform/Gdi.h"
#include "platform/TBitmap.h"

namespace {

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Subtracting keeps the test free of overflow, since position never exceeds size. With 10
    // bytes and position 8, a request for 3 fails because only 2 remain.
    if (count > reader->size - reader->position) {
        // Does not return: it jumps to the setjmp in DecodeRows, so the copy below is not reached
        // on a short buffer.
        png_error(png, "read past the end");
    }
    std::memcpy(out, reader->data + reader->position, count);
    reader->position += count;
}

void AppendToVector(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

// Must be passed even though a vector needs no flushing: given a null flush function, libpng falls
// back to its default, which treats the io pointer as a FILE*.
void FlushNothing(png_structp) {}

// Transformations to 8-bit samples with alpha in the requested order; returns the number of
// interlace passes libpng needs to be called for.
int RequestEightBitWithAlpha(png_structp png, png_infop info, PixelOrder order) {
    const png_byte colorType = png_get_color_type(png, info);
    const png_byte depth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    // Palette images carry the colour bit too, so they skip this branch; only grey and grey with
    // alpha enter it.
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
        if (depth < 8) {
            png_set_expand_gray_1_2_4_to_8(png);
        }
        png_set_gray_to_rgb(png);
    }
    // Transparency stored in a tRNS chunk becomes the alpha channel. The opaque filler is only for
    // images with neither tRNS nor alpha samples, so every image ends with exactly four samples
    // per pixel.
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    } else if ((colorType & PNG_COLOR_MASK_ALPHA) == 0) {
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    if (depth == 16) {
        png_set_strip_16(png);
    }
    if (order == PixelOrder::Bgra) {
        png_set_bgr(png);
    }
    // png_read_image runs the passes itself, but interlace handling has to be requested before the
    // update below, which fixes the row layout from all the transformations asked for so far.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return passes;
}

// Owns libpng's read structures.
class PngReadHandle {
public:
    PngReadHandle() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        // Stays null if either creation fails, so callers need to check only info().
        info_ = png_ ? png_create_info_struct(png_) : nullptr;
    }
    ~PngReadHandle() { png_destroy_read_struct(&png_, &info_, nullptr); }
    PngReadHandle(const PngReadHandle&) = delete;
    PngReadHandle& operator=(const PngReadHandle&) = delete;
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// Owns libpng's write structures under the same rule: a null info() means that one of the two
// could not be created.
class PngWriteHandle {
public:
    PngWriteHandle() {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        info_ = png_ ? png_create_info_struct(png_) : nullptr;
    }
    ~PngWriteHandle() { png_destroy_write_struct(&png_, &info_); }
    PngWriteHandle(const PngWriteHandle&) = delete;
    PngWriteHandle& operator=(const PngWriteHandle&) = delete;
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// Where a decode puts its rows once the header is known.
class RowTarget {
public:
    virtual ~RowTarget() = default;
    // Called once per decode, after the header and before any pixel. Returns height row pointers,
    // each with room for width x 4 bytes, or null to give up; the pointers must stay valid until
    // the decode ends.
    virtual png_bytepp Prepare(uint32_t width, uint32_t height) = 0;
};

// Keep the setjmp frames free of objects with destructors: a longjmp would skip them.
bool DecodeRows(const uint8_t* data, size_t size, PixelOrder order, RowTarget& target) {
    PngReadHandle handle;
    png_structp png = handle.png();
    png_infop info = handle.info();
    if (!info) {
        return false;
    }
    MemoryReader reader{data, size, 0};
    // The handle is built before this point, so the return after a jump still runs its destructor
    // and frees libpng's structures.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    RequestEightBitWithAlpha(png, info, order);
    png_bytepp rows =
        target.Prepare(png_get_image_width(png, info), png_get_image_height(png, info));
    if (!rows) {
        return false;
    }
    png_read_image(png, rows);
    // Reads on to the end of the file, so one cut off after its pixel data still counts as a
    // failure, although the rows are already filled.
    png_read_end(png, nullptr);
    return true;
}

class RgbaTarget : public RowTarget {
public:
    explicit RgbaTarget(RgbaImage& image) : image_(image) {}
    png_bytepp Prepare(uint32_t width, uint32_t height) override {
        const size_t rowBytes = static_cast<size_t>(width) * 4;
        // Lets one image be reused for several decodes. If the allocation below fails, Pixels is
        // null and the destructor's free does nothing.
        std::free(image_.Pixels);
        image_.Pixels = static_cast<uint8_t*>(std::malloc(rowBytes * height));
        if (!image_.Pixels) {
            return nullptr;
        }
        image_.Width = width;
        image_.Height = height;
        image_.Rows.resize(height);
        for (uint32_t y = 0; y < height; ++y) {
            // At width 1024 a row takes 4096 bytes, so row 2 starts at byte 8192.
            image_.Rows[y] = image_.Pixels + rowBytes * y;
        }
        return image_.Rows.data();
    }

private:
    RgbaImage& image_;
};

// Decodes straight into the rows of a 32-bit image made for it.
class BitmapTarget : public RowTarget {
public:
    explicit BitmapTarget(TBitmap& bitmap) : bitmap_(bitmap) {}
    png_bytepp Prepare(uint32_t width, uint32_t height) override {
        HBITMAP handle =
            CreateBitmap(static_cast<int32_t>(width), static_cast<int32_t>(height), 1, 32, nullptr);
        if (!handle) {
            return nullptr;
        }
        bitmap_.SetHandle(handle);
        rows_.resize(height);
        for (uint32_t y = 0; y < height; ++y) {
            // Asking for each row's address keeps libpng's top-to-bottom order right however the
            // bitmap lays its rows out in memory.
            rows_[y] = bitmap_.ScanLine(static_cast<int32_t>(y));
        }
        return rows_.data();
    }

private:
    TBitmap& bitmap_;
    // A member rather than a local, because libpng writes through these pointers after Prepare has
    // returned.
    std::vector<png_bytep> rows_;
};

// What a write asks of libpng.
struct WriteSettings {
    uint8_t BitDepth = 8;
    uint8_t ColorType = PNG_COLOR_TYPE_RGB_ALPHA;
    bool Interlaced = false;
    bool SubOnly = true;  // else libpng's default adaptive filters and strategy
    int Level = 6;
    PixelOrder Order = PixelOrder::Rgba;
};

// On failure, out may already hold part of a file, so callers must not use it after a false
// result.
bool EncodeRows(const uint8_t* const* rows, uint32_t width, uint32_t height,
                const WriteSettings& settings, std::vector<uint8_t>& out) {
    PngWriteHandle handle;
    png_structp png = handle.png();
    png_infop info = handle.info();
    if (!info) {
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, &out, AppendToVector, FlushNothing);
    png_set_IHDR(png, info, width, height, settings.BitDepth, settings.ColorType,
                 settings.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, settings.Level);
    if (settings.SubOnly) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_compression_mem_level(png, 8);
        png_set_compression_window_bits(png, 15);
        // Set explicitly because libpng otherwise chooses Z_FILTERED when row filters are in use.
        png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
        png_set_compression_buffer_size(png, 65535);
    }
    png_write_info(png, info);
    if (settings.Order == PixelOrder::Bgra) {
        png_set_bgr(png);
    }
    // The cast only satisfies libpng's signature: it copies each row to its own buffer before
    // filtering or swapping colours, so the caller's pixels stay unchanged.
    png_write_image(png, const_cast<png_bytepp>(rows));
    png_write_end(png, nullptr);
    return true;
}

// Reads as many bytes as fstat reported. A read that returns 0 or an error before then gives
// false, as when the file shrinks meanwhile; an empty file gives true with no bytes.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    bool ok = ::fstat(fd, &status) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(status.st_size));
        size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            ok = n > 0;
            done += ok ? static_cast<size_t>(n) : 0;
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

RgbaImage::~RgbaImage() {
    std::free(Pixels);
}

std::vector<uint8_t> EncodeSpriteWithLibpng(const SpriteImage& image) {
    std::vector<const uint8_t*> rows(image.Height);
    for (uint32_t y = 0; y < image.Height; ++y) {
        rows[y] = image.Samples.data() + image.RowBytes() * y;
    }
    WriteSettings settings;
    settings.BitDepth = image.BitDepth;
    settings.ColorType = image.ColorType;
    settings.Interlaced = image.Interlaced;
    settings.SubOnly = false;
    std::vector<uint8_t> out;
    if (!EncodeRows(rows.data(), image.Width, image.Height, settings, out)) {
        // Drops a partly written file, so an empty result is the sign of failure.
        out.clear();
    }
    return out;
}

bool DecodeWithLibpng(const uint8_t* data, size_t size, PixelOrder order, RgbaImage& image) {
    RgbaTarget target(image);
    return DecodeRows(data, size, order, target);
}

bool DecodeWithLibpngInto(const uint8_t* data, size_t size, PixelOrder order, TBitmap& image) {
    BitmapTarget target(image);
    return DecodeRows(data, size, order, target);
}

bool EncodeRgbaWithLibpng(const uint8_t* const* rows, uint32_t width, uint32_t height, int level,
                          PixelOrder order, std::vector<uint8_t>& out) {
    WriteSettings settings;
    settings.Level = level;
    settings.Order = order;
    return EncodeRows(rows, width, height, settings, out);
}

bool LibpngPipeline(const std::string& path, int level) {
    std::vector<uint8_t> file;
    if (!ReadWholeFile(path, file)) {
        return false;
    }
    TBitmap image;
    // Bgra here and in the encode below must match: the decode swaps red and blue for the bitmap
    // and the encode swaps them back.
    const bool decoded = DecodeWithLibpngInto(file.data(), file.size(), PixelOrder::Bgra, image);
    // Swapping with an empty vector releases the memory at once, where clear() would keep the
    // capacity through filtering and encoding.
    std::vector<uint8_t>().swap(file);
    if (!decoded) {
        return false;
    }
    // The same call and settings as the tool's pipeline with its default window settings.
    FilterAlphaEdges(image, 0, true, -1);
    std::vector<const uint8_t*> rows(static_cast<size_t>(image.Height()));
    for (int32_t y = 0; y < image.Height(); ++y) {
        rows[static_cast<size_t>(y)] = image.ScanLine(y);
    }
    std::vector<uint8_t> encoded;
    if (!EncodeRgbaWithLibpng(rows.data(), static_cast<uint32_t>(image.Width()),
                              static_cast<uint32_t>(image.Height()), level, PixelOrder::Bgra,
                              encoded)) {
        return false;
    }
    // Reached only with a complete encoding in memory, so a failure in any earlier step leaves the
    // file as it was.
    return ReplaceFileContents(path, encoded.data(), encoded.size());
}
