// The codec's error classes: every message exactly as the format's users know it, and each
// class a direct child of the platform's Exception (none of them catches another).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "png/PngExceptions.h"

namespace {

// One row of the message table. Holding a callable rather than an exception delays the throw until
// the loop runs it inside a try block, so building the table throws nothing.
struct MessageCase {
    // Labels failures and also decides the expected class: a name beginning with EPngError marks a
    // row that must throw an EPngError.
    const char* name;
    // Runs twice for each row, so it must throw the same error on every call; the lambdas in the
    // table capture nothing and keep no state.
    std::function<void()> raise;
    std::string message;
};

// Catching Exception must find every codec error, and catching EPngError must find only its own.
void ExpectFromBaseOnly(const std::function<void()>& raise, bool isPngError) {
    // Handlers are tried from top to bottom and the first match wins, so the one for EPngError
    // must stand before the one for Exception. In the opposite order the base handler would take
    // an EPngError too, and the two could not be told apart. An error of neither type leaves this
    // function uncaught.
    try {
        raise();
        // FAIL returns from this helper only, so the caller's loop goes on to its next row.
        FAIL() << "nothing thrown";
    } catch (const EPngError&) {
        EXPECT_TRUE(isPngError);
    } catch (const Exception&) {
        EXPECT_FALSE(isPngError);
    }
}

TEST(PngExceptions, EveryMessageIsExact) {
    // EPngError takes a code that selects its text, hence its several rows; EPNGZLIBError takes
    // the description that ends its message. Texts are compared character for character, odd
    // spellings and line breaks included, so a wording change in the codec needs the same change
    // here.
    const MessageCase cases[] = {
        {"EPngError critical", [] { RaiseCodecError<EPngError>(kPngErrorCriticalChunkExists); },
         "The program tried to add a existent critical chunk to the current image which is not "
         "allowed."},
        {"EPngError invalid", [] { RaiseCodecError<EPngError>(kPngErrorInvalidImage); },
         "It's not allowed to add a new chunk because the current image is invalid."},
        {"EPngError compatible", [] { RaiseCodecError<EPngError>(kPngErrorIncompatibleChunks); },
         "The chunks must be compatible to be assigned."},
        {"EPngError palette", [] { RaiseCodecError<EPngError>(kPngErrorNoSuchPaletteEntry); },
         "There is no such palette entry."},
        {"EPngError resize", [] { RaiseCodecError<EPngError>(kPngErrorCannotResize); },
         "The \"Portable Network Graphics\" image can not be resize by changing width and "
         "height properties. Try assigning the image from a bitmap."},
        {"EPngUnexpectedEnd", [] { RaiseCodecError<EPngUnexpectedEnd>(); },
         "This \"Portable Network Graphics\" image is invalid because the decoder found an "
         "unexpected end of the file."},
        {"EPngInvalidCRC", [] { RaiseCodecError<EPngInvalidCRC>(); },
         "This \"Portable Network Graphics\" image is not valid because it contains invalid "
         "pieces of data (crc error)"},
        {"EPngInvalidIHDR", [] { RaiseCodecError<EPngInvalidIHDR>(); },
         "The \"Portable Network Graphics\" image could not be loaded because one of its main "
         "piece of data (ihdr) might be corrupted"},
        {"EPNGMissingMultipleIDAT", [] { RaiseCodecError<EPNGMissingMultipleIDAT>(); },
         "This \"Portable Network Graphics\" image is invalid because it has missing image "
         "parts."},
        {"EPNGZLIBError", [] { RaiseCodecError<EPNGZLIBError>("data error (-3)"); },
         "Could not decompress the image because it contains invalid compressed data.\r\n"
         " Description: data error (-3)"},
        {"EPNGInvalidPalette", [] { RaiseCodecError<EPNGInvalidPalette>(); },
         "The \"Portable Network Graphics\" image contains an invalid palette."},
        {"EPNGInvalidFileHeader", [] { RaiseCodecError<EPNGInvalidFileHeader>(); },
         "The file being readed is not a valid \"Portable Network Graphics\" image because it "
         "contains an invalid header. This file may be corruped, try obtaining it again."},
        {"EPNGIHDRNotFirst", [] { RaiseCodecError<EPNGIHDRNotFirst>(); },
         "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n"
         "(IHDR chunk is not the first)"},
        {"EPNGSizeExceeds", [] { RaiseCodecError<EPNGSizeExceeds>(); },
         "This \"Portable Network Graphics\" image is not supported because either it's width or "
         "height exceeds the maximum size, which is 65535 pixels length."},
        {"EPNGUnknownCriticalChunk", [] { RaiseCodecError<EPNGUnknownCriticalChunk>(); },
         "This \"Portable Network Graphics\" image contains an unknown critical part which could "
         "not be decoded."},
        {"EPNGUnknownCompression", [] { RaiseCodecError<EPNGUnknownCompression>(); },
         "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme "
         "which could not be decoded."},
        {"EPNGUnknownInterlace", [] { RaiseCodecError<EPNGUnknownInterlace>(); },
         "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could "
         "not be decoded."},
        {"EPNGNoImageData", [] { RaiseCodecError<EPNGNoImageData>(); },
         "This \"Portable Network Graphics\" image contains no data."},
        {"EPNGHeaderNotPresent", [] { RaiseCodecError<EPNGHeaderNotPresent>(); },
         "This operation is not valid because the current image contains no valid header."},
        {"EPNGOutMemory", [] { RaiseCodecError<EPNGOutMemory>(); },
         "Some operation could not be performed because the system is out of resources. Close "
         "some windows and try again."},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            // Non-fatal, so a row that throws nothing is reported and the later rows are still
            // checked.
            ADD_FAILURE() << "nothing thrown";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // Raises the error a second time to check its class. rfind with position 0 can match only
        // at the start, which makes it a prefix test: "EPngError resize" gives 0 and so true,
        // "EPngInvalidCRC" gives npos and so false.
        ExpectFromBaseOnly(c.raise, std::string(c.name).rfind("EPngError", 0) == 0);
    }
}

}  // namespace
