// The codec's use of zlib: one streaming pass over image data (inflating while IDAT chunks are
// read, deflating while they are written) and whole-buffer compression for compressed text.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TStream;

// zlib's stream record, a transfer buffer and the PNG stream of one pass. The session owns the
// buffer and zlib's state: EndInflate/EndDeflate release them, and so does the destructor when
// a pass is left by an exception.
struct ZlibSession {
    enum class Mode { Idle, Inflating, Deflating };

    ZlibSession() = default;
    ~ZlibSession();
    ZlibSession(const ZlibSession&) = delete;
    ZlibSession& operator=(const ZlibSession&) = delete;

    z_stream ZStream{};
    // Compressed input read from the stream when inflating, compressed output waiting to be
    // written when deflating.
    std::unique_ptr<uint8_t[]> TransferBuffer;
    size_t TransferSize = 0;
    // Borrowed for one read or write; the caller keeps ownership.
    TStream* DataStream = nullptr;
    Mode ActiveMode = Mode::Idle;
};

// The size of the transfer buffer while inflating: the largest block read at once.
constexpr size_t kInflateBlockSize = 65535;

// Clears the session, allocates its transfer buffer and starts inflating with a 15-bit window.
// Returns zlib's result (Z_OK on success); the session stays idle on failure.
int BeginInflate(TStream& stream, ZlibSession& state);
// The writing counterpart: compressed output collects in a bufferSize transfer buffer until it
// is flushed as a chunk. zlib's usual parameters apart from the level, because readers expect a
// plain zlib stream with the full window. Returns zlib's result; idle again on failure.
int BeginDeflate(TStream& stream, int level, size_t bufferSize, ZlibSession& state);
// End zlib's state and free the transfer buffer; harmless on an idle session.
void EndInflate(ZlibSession& state);
void EndDeflate(ZlibSession& state);

// The text for a zlib result code, e.g. "data error (-3)"; codes outside -6..2 get a text of
// the same form.
std::string ZlibErrorTexts(int result);

// Decompresses a whole zlib stream. output receives what was produced, also on failure; a
// stream that is cut short, damaged or asks for a preset dictionary fails, with zlib's message
// (or the text of the result when zlib gives none) in errorText. More than outputLimit bytes of
// output also fail.
bool InflateWholeBuffer(const uint8_t* input, size_t inputSize, std::vector<uint8_t>& output,
                        std::string& errorText,
                        size_t outputLimit = std::numeric_limits<size_t>::max());
// Compresses a whole buffer into one complete zlib stream at the level.
bool DeflateWholeBuffer(const uint8_t* input, size_t inputSize, int level, std::string& errorText,
                        std::vector<uint8_t>& output);
