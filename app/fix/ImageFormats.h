// The image formats the fix works on, as one table: each row gives the extension a file of the
// format has and the functions that read such a file into the 32-bit image and write the image
// back. The per-file fix, the folder walk and the window's dispatch all look formats up here,
// so another format is one more row. The table is constant: any thread may use it at any time.
#pragma once

#include <string>

#include "app/fix/DecodedImage.h"
#include "app/fix/FileOutcome.h"
#include "app/fix/ImageCodecOptions.h"
#include "app/fix/ImageMemory.h"

class TMemoryStream;

struct ImageFormat {
    const char* Extension;  // lower case, with its full stop
    const char* Name;       // for a person
    // The bytes every file of the format starts with, for a file whose name does not say.
    const char* Signature;
    size_t SignatureSize;
    // The file's bytes as an image, or none with the outcome and its reason in result.
    DecodedImage (*Decode)(TMemoryStream& bytes, const ImageCodecOptions& options,
                           FileResult& result);
    // The fixed image as a new file of the format, written into out; throws on failure. The
    // decoded image carries what the format kept of the source to write it as it was.
    void (*Encode)(DecodedImage& decoded, const ImageCodecOptions& options, TMemoryStream& out);
    // What reading and writing a file of the format takes in memory, from its size and first
    // bytes alone.
    ImageMemory (*Memory)(const uint8_t* head, size_t headSize, uint64_t fileSize,
                          const ImageCodecOptions& options);
};

// The format of a path by its extension, compared in lower case (so "Icon.BMP" is a BMP file);
// null for any other path.
const ImageFormat* FindImageFormat(const std::string& path);
// The format whose signature the bytes start with; null for none.
const ImageFormat* FindImageFormatBySignature(const uint8_t* head, size_t headSize);
// The formats' names for a person, in table order: "PNG or BMP".
std::string ImageFormatNames();
