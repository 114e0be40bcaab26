/*
 * Binds the PNG and BMP codecs to one table of formats, and finds a row by extension or by leading
 * bytes. Small adapters give codec functions the signatures the table's pointers need, passing on
 * just their own options. Lookups hand out pointers into the constant table, which stay valid for
 * the whole run and are not the caller's to free.
 */
#include "app/fix/ImageFormats.h"

#include <cstring>
#include <iterator>

#include "app/fix/BmpImageCodec.h"
#include "app/fix/BmpImageMemory.h"
#include "app/fix/PngImageCodec.h"
#include "app/fix/PngImageMemory.h"
#include "platform/Paths.h"
#include "platform/TextUtils.h"

namespace {

DecodedImage DecodePng(TMemoryStream& bytes, const ImageCodecOptions& options, FileResult& result) {
    return DecodePngImage(bytes, options.PngDecode, result);
}

void EncodePng(DecodedImage& decoded, const ImageCodecOptions& options, TMemoryStream& out) {
    EncodePngWithChunks(decoded, options.PngEncode, out);
}

DecodedImage DecodeBmp(TMemoryStream& bytes, const ImageCodecOptions& options, FileResult& result) {
    return DecodeBmpImage(bytes, options.BmpDecode, result);
}

void EncodeBmp(DecodedImage& decoded, const ImageCodecOptions&, TMemoryStream& out) {
    EncodeBmpImage(decoded, out);
}

// BmpImageMemory takes no options, so they are dropped here; PngImageMemory needs no adapter and
// goes into the table directly.
ImageMemory BmpMemory(const uint8_t* head, size_t headSize, uint64_t fileSize,
                      const ImageCodecOptions&) {
    return BmpImageMemory(head, headSize, fileSize);
}

// PNG's eight signature bytes (the PNG standard, section 5.2); a BMP file header's "BM".
constexpr ImageFormat kFormats[] = {
    {".png", "PNG", "\x89PNG\r\n\x1a\n", 8, DecodePng, EncodePng, PngImageMemory},
    {".bmp", "BMP", "BM", 2, DecodeBmp, EncodeBmp, BmpMemory},
};

}  // namespace

const ImageFormat* FindImageFormat(const std::string& path) {
    const std::string extension = LowerCaseAscii(ExtractFileExt(path));
    for (const ImageFormat& format : kFormats) {
        if (extension == format.Extension) {
            return &format;
        }
    }
    return nullptr;
}

const ImageFormat* FindImageFormatBySignature(const uint8_t* head, size_t headSize) {
    for (const ImageFormat& format : kFormats) {
        // The size test comes first so that memcmp stays inside head; a one-byte file matches
        // neither row.
        if (headSize >= format.SignatureSize &&
            std::memcmp(head, format.Signature, format.SignatureSize) == 0) {
            return &format;
        }
    }
    return nullptr;
}

std::string ImageFormatNames() {
    std::string names;
    for (size_t i = 0; i < std::size(kFormats); ++i) {
        if (i > 0) {
            // With two rows, i = 1 is already the last, hence " or "; three would read "A, B or
            // C".
            names += i + 1 == std::size(kFormats) ? " or " : ", ";
        }
        names += kFormats[i].Name;
    }
    return names;
}
