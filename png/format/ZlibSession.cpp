/*
 * Wraps zlib in two ways: a session that a caller keeps open across many reads or writes, and
 * loops that convert a whole buffer in one call. A session goes from idle to inflating or
 * deflating and back, and one release routine serves the End functions, the destructor, failed
 * starts and restarts. The whole-buffer loops alternate between feeding input and growing output
 * until zlib reports the end of the stream.
 */
#include "png/format/ZlibSession.h"

#include <algorithm>
#include <limits>

namespace {

// zlib counts avail_in and avail_out in uInt, so larger buffers are passed in pieces of at most
// this size.
constexpr size_t kLargestZlibCount = std::numeric_limits<uInt>::max();

// The mode selects the matching zlib end call, which must run before ZStream is cleared, because
// the record holds the pointer to zlib's allocated state. Afterwards the mode is Idle, so a second
// call ends nothing twice.
void ReleaseSession(ZlibSession& state) {
    if (state.ActiveMode == ZlibSession::Mode::Inflating) {
        inflateEnd(&state.ZStream);
    } else if (state.ActiveMode == ZlibSession::Mode::Deflating) {
        deflateEnd(&state.ZStream);
    }
    state.ActiveMode = ZlibSession::Mode::Idle;
    state.ZStream = z_stream{};
    state.TransferBuffer.reset();
    state.TransferSize = 0;
    state.DataStream = nullptr;
}

void PrepareSession(TStream& stream, size_t bufferSize, ZlibSession& state) {
    // Reusing a session that is still active first frees the earlier pass, which would otherwise
    // leak zlib's state.
    ReleaseSession(state);
    // The buffer is always filled before it is read, so it is not cleared.
    state.TransferBuffer.reset(new uint8_t[bufferSize]);
    state.TransferSize = bufferSize;
    state.DataStream = &stream;
}

// zlib's own message when it gave one, else the text of the result.
std::string DescribeFailure(const z_stream& stream, int result) {
    return stream.msg ? std::string(stream.msg) : ZlibErrorTexts(result);
}

// Ends a whole-buffer stream however the routine is left.
class StreamEnder {
public:
    // Create it only after the init call has succeeded, and let the stream outlive it, since it
    // keeps a reference.
    StreamEnder(z_stream& stream, int (*end)(z_streamp)) : stream_(stream), end_(end) {}
    ~StreamEnder() { end_(&stream_); }
    StreamEnder(const StreamEnder&) = delete;
    StreamEnder& operator=(const StreamEnder&) = delete;

private:
    z_stream& stream_;
    int (*end_)(z_streamp);
};

// Hands zlib the next piece of the input when it has used up the previous one; the input may
// be larger than zlib's counters.
void FeedInput(z_stream& stream, const uint8_t*& next, size_t& remaining) {
    // next and remaining advance when a piece is handed over, not when zlib consumes it. remaining
    // == 0 therefore means that zlib has been given the last piece, which DeflateWholeBuffer
    // relies on to choose its flush mode.
    if (stream.avail_in == 0 && remaining > 0) {
        size_t piece = std::min(remaining, kLargestZlibCount);
        stream.next_in = const_cast<Bytef*>(next);
        stream.avail_in = static_cast<uInt>(piece);
        next += piece;
        remaining -= piece;
    }
}

// Makes room for more output: the buffer doubles (at least 256 bytes), up to the limit.
bool GrowOutput(std::vector<uint8_t>& output, size_t limit) {
    if (output.size() >= limit) {
        return false;
    }
    size_t step = std::max<size_t>(output.size(), 256);
    // Comparing with the space left avoids overflow in the addition. With a limit of 1000, an
    // empty buffer grows to 256, 512 and then 1000.
    size_t newSize = limit - output.size() < step ? limit : output.size() + step;
    output.resize(newSize);
    return true;
}

}  // namespace

ZlibSession::~ZlibSession() {
    ReleaseSession(*this);
}

int BeginInflate(TStream& stream, ZlibSession& state) {
    PrepareSession(stream, kInflateBlockSize, state);
    int result = inflateInit2(&state.ZStream, 15);
    if (result != Z_OK) {
        // The mode is still Idle here, so this frees the buffer without calling inflateEnd on a
        // stream that never started.
        ReleaseSession(state);
        return result;
    }
    state.ActiveMode = ZlibSession::Mode::Inflating;
    return Z_OK;
}

int BeginDeflate(TStream& stream, int level, size_t bufferSize, ZlibSession& state) {
    PrepareSession(stream, bufferSize, state);
    int result = deflateInit2(&state.ZStream, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (result != Z_OK) {
        ReleaseSession(state);
        return result;
    }
    state.ActiveMode = ZlibSession::Mode::Deflating;
    // Output room is set up at once because the transfer buffer collects deflate's output. When
    // inflating it holds input instead, so BeginInflate leaves the stream's pointers unset.
    state.ZStream.next_out = state.TransferBuffer.get();
    state.ZStream.avail_out = static_cast<uInt>(std::min(bufferSize, kLargestZlibCount));
    return Z_OK;
}

void EndInflate(ZlibSession& state) {
    ReleaseSession(state);
}

void EndDeflate(ZlibSession& state) {
    ReleaseSession(state);
}

std::string ZlibErrorTexts(int result) {
    static const char* const kTexts[] = {
        "incompatible version (-6)",
        "buffer error (-5)",
        "insufficient memory (-4)",
        "data error (-3)",
        "stream error (-2)",
        "file error (-1)",
        "(0)",
        "stream end (1)",
        "need dictionary (2)",
    };
    if (result < -6 || result > 2) {
        return "unknown result (" + std::to_string(result) + ")";
    }
    // Shifts the codes to start at index 0: -6 gives entry 0, -3 entry 3 and 2 entry 8.
    return kTexts[result + 6];
}

bool InflateWholeBuffer(const uint8_t* input, size_t inputSize, std::vector<uint8_t>& output,
                        std::string& errorText, size_t outputLimit) {
    output.clear();
    z_stream stream{};
    int result = inflateInit2(&stream, 15);
    if (result != Z_OK) {
        errorText = DescribeFailure(stream, result);
        return false;
    }
    StreamEnder ender(stream, inflateEnd);
    size_t produced = 0;
    for (;;) {
        // output.size() is the room allocated so far, while produced counts the real bytes; each
        // exit from the loop trims the vector to produced.
        if (produced == output.size() && !GrowOutput(output, outputLimit)) {
            output.resize(produced);
            errorText = "output larger than allowed";
            return false;
        }
        FeedInput(stream, input, inputSize);
        size_t room = std::min(output.size() - produced, kLargestZlibCount);
        stream.next_out = output.data() + produced;
        stream.avail_out = static_cast<uInt>(room);
        result = inflate(&stream, Z_NO_FLUSH);
        // zlib lowers avail_out by what it wrote, so the difference is this call's output.
        produced += room - stream.avail_out;
        if (result == Z_STREAM_END) {
            break;
        }
        // Anything but progress fails, "need dictionary" included: no dictionary is ever
        // given, so waiting for one would never end.
        if (result != Z_OK) {
            output.resize(produced);
            errorText = DescribeFailure(stream, result);
            return false;
        }
    }
    output.resize(produced);
    return true;
}

bool DeflateWholeBuffer(const uint8_t* input, size_t inputSize, int level, std::string& errorText,
                        std::vector<uint8_t>& output) {
    output.clear();
    z_stream stream{};
    int result = deflateInit2(&stream, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (result != Z_OK) {
        errorText = DescribeFailure(stream, result);
        return false;
    }
    StreamEnder ender(stream, deflateEnd);
    // deflateBound needs the initialised stream. Its estimate normally lets the loop finish
    // without growing the buffer.
    output.resize(deflateBound(&stream, inputSize));
    size_t produced = 0;
    for (;;) {
        if (produced == output.size() && !GrowOutput(output, std::numeric_limits<size_t>::max())) {
            errorText = ZlibErrorTexts(Z_BUF_ERROR);
            return false;
        }
        FeedInput(stream, input, inputSize);
        size_t room = std::min(output.size() - produced, kLargestZlibCount);
        stream.next_out = output.data() + produced;
        stream.avail_out = static_cast<uInt>(room);
        // Z_FINISH may be given only once the last piece is with zlib. An input 10 bytes over
        // kLargestZlibCount runs with Z_NO_FLUSH until those 10 bytes are handed over; an empty
        // input finishes at once.
        int flush = inputSize == 0 ? Z_FINISH : Z_NO_FLUSH;
        result = deflate(&stream, flush);
        produced += room - stream.avail_out;
        if (result == Z_STREAM_END) {
            break;
        }
        // Z_BUF_ERROR only says that this call could make no progress; the next turn can supply
        // more input or room.
        if (result != Z_OK && result != Z_BUF_ERROR) {
            output.resize(produced);
            errorText = DescribeFailure(stream, result);
            return false;
        }
    }
    output.resize(produced);
    return true;
}
