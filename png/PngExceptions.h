// The codec's sixteen error classes. Each derives directly from the platform's Exception and
// carries a fixed English message; a handler that wants every codec failure catches Exception.
// EPngError is one of the sixteen, not their base.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/Exception.h"

// The texts EPngError is thrown with.
extern const char* const kPngErrorCriticalChunkExists;
extern const char* const kPngErrorInvalidImage;
extern const char* const kPngErrorIncompatibleChunks;
extern const char* const kPngErrorNoSuchPaletteEntry;
extern const char* const kPngErrorCannotResize;

// A misuse of the image object; the message tells which.
class EPngError : public Exception {
public:
    explicit EPngError(std::string message) : Exception(std::move(message)) {}
};

// The following carry one fixed message each.
class EPngUnexpectedEnd : public Exception {
public:
    EPngUnexpectedEnd();
};

class EPngInvalidCRC : public Exception {
public:
    EPngInvalidCRC();
};

class EPngInvalidIHDR : public Exception {
public:
    EPngInvalidIHDR();
};

class EPNGMissingMultipleIDAT : public Exception {
public:
    EPNGMissingMultipleIDAT();
};

// The message ends with a description of zlib's result, as ZlibErrorTexts gives it.
class EPNGZLIBError : public Exception {
public:
    explicit EPNGZLIBError(std::string_view description);
};

class EPNGInvalidPalette : public Exception {
public:
    EPNGInvalidPalette();
};

class EPNGInvalidFileHeader : public Exception {
public:
    EPNGInvalidFileHeader();
};

class EPNGIHDRNotFirst : public Exception {
public:
    EPNGIHDRNotFirst();
};

class EPNGSizeExceeds : public Exception {
public:
    EPNGSizeExceeds();
};

class EPNGUnknownCriticalChunk : public Exception {
public:
    EPNGUnknownCriticalChunk();
};

class EPNGUnknownCompression : public Exception {
public:
    EPNGUnknownCompression();
};

class EPNGUnknownInterlace : public Exception {
public:
    EPNGUnknownInterlace();
};

class EPNGNoImageData : public Exception {
public:
    EPNGNoImageData();
};

class EPNGHeaderNotPresent : public Exception {
public:
    EPNGHeaderNotPresent();
};

class EPNGOutMemory : public Exception {
public:
    EPNGOutMemory();
};

// Every codec failure is thrown through here, e.g. RaiseCodecError<EPngInvalidCRC>() or
// RaiseCodecError<EPngError>(kPngErrorInvalidImage).
template <class E, class... Args>
[[noreturn]] void RaiseCodecError(Args&&... args) {
    throw E(std::forward<Args>(args)...);
}
