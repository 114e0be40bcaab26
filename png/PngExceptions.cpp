/*
 * Holds the codec's user-visible error texts. Each exception class passes its message to the
 * Exception base, so code that raises one picks a type, not a wording; only the zlib error takes a
 * detail from its caller. The constants are plain texts with no exception type of their own here.
 */
#include "png/PngExceptions.h"

// A const at namespace scope is local to its source file unless already declared extern, so other
// files can link to these texts only if the header included above declares them that way.
const char* const kPngErrorCriticalChunkExists =
    "The program tried to add a existent critical chunk to the current image which is not "
    "allowed.";
const char* const kPngErrorInvalidImage =
    "It's not allowed to add a new chunk because the current image is invalid.";
const char* const kPngErrorIncompatibleChunks = "The chunks must be compatible to be assigned.";
const char* const kPngErrorNoSuchPaletteEntry = "There is no such palette entry.";
const char* const kPngErrorCannotResize =
    "The \"Portable Network Graphics\" image can not be resize by changing width and height "
    "properties. Try assigning the image from a bitmap.";

EPngUnexpectedEnd::EPngUnexpectedEnd()
    : Exception(
          "This \"Portable Network Graphics\" image is invalid because the decoder found an "
          "unexpected end of the file.") {}

EPngInvalidCRC::EPngInvalidCRC()
    : Exception(
          "This \"Portable Network Graphics\" image is not valid because it contains invalid "
          "pieces of data (crc error)") {}

// Saving raises this too: EncodableFormat does so for an empty image, a format without a packer,
// or pixel buffers that do not match the header.
EPngInvalidIHDR::EPngInvalidIHDR()
    : Exception(
          "The \"Portable Network Graphics\" image could not be loaded because one of its main "
          "piece of data (ihdr) might be corrupted") {}

EPNGMissingMultipleIDAT::EPNGMissingMultipleIDAT()
    : Exception(
          "This \"Portable Network Graphics\" image is invalid because it has missing image "
          "parts.") {}

// The description is copied into a new string, because a string_view cannot be joined to a literal
// with +. The encoder passes zlib's error texts or its own, so "the deflate engine failed" ends up
// after "Description: " on the second line.
EPNGZLIBError::EPNGZLIBError(std::string_view description)
    : Exception(
          "Could not decompress the image because it contains invalid compressed data.\r\n"
          " Description: " +
          std::string(description)) {}

EPNGInvalidPalette::EPNGInvalidPalette()
    : Exception("The \"Portable Network Graphics\" image contains an invalid palette.") {}

EPNGInvalidFileHeader::EPNGInvalidFileHeader()
    : Exception(
          "The file being readed is not a valid \"Portable Network Graphics\" image because it "
          "contains an invalid header. This file may be corruped, try obtaining it again.") {}

EPNGIHDRNotFirst::EPNGIHDRNotFirst()
    : Exception(
          "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n"
          "(IHDR chunk is not the first)") {}

// The limit is spelled out in the text, so changing the size check means editing this message as
// well.
EPNGSizeExceeds::EPNGSizeExceeds()
    : Exception(
          "This \"Portable Network Graphics\" image is not supported because either it's width "
          "or height exceeds the maximum size, which is 65535 pixels length.") {}

EPNGUnknownCriticalChunk::EPNGUnknownCriticalChunk()
    : Exception(
          "This \"Portable Network Graphics\" image contains an unknown critical part which "
          "could not be decoded.") {}

EPNGUnknownCompression::EPNGUnknownCompression()
    : Exception(
          "This \"Portable Network Graphics\" image is encoded with an unknown compression "
          "scheme which could not be decoded.") {}

// WriteChunk also raises this, before any image data is written, when InterlaceMode is above 1.
EPNGUnknownInterlace::EPNGUnknownInterlace()
    : Exception(
          "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could "
          "not be decoded.") {}

EPNGNoImageData::EPNGNoImageData()
    : Exception("This \"Portable Network Graphics\" image contains no data.") {}

EPNGHeaderNotPresent::EPNGHeaderNotPresent()
    : Exception("This operation is not valid because the current image contains no valid header.") {
}

// EncodeThroughEngine raises this before reserving memory, when the total size of the scanlines
// overflows or fails AllocationFits.
EPNGOutMemory::EPNGOutMemory()
    : Exception(
          "Some operation could not be performed because the system is out of resources. Close "
          "some windows and try again.") {}
