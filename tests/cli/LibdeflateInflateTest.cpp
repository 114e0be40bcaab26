// Reading image data through libdeflate in one piece must give exactly what zlib's stream gives:
// the same pixels, the same outcome and the same message, on every PngSuite file and on damaged
// variants of sound ones (cut short, bad data with a right CRC, extra chunks and rows).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/LibdeflateEngine.h"
#include "app/fix/FileOutcome.h"
#include "app/fix/PngImageCodec.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"
#include "png/PngCodecRegistration.h"
#include "support/TestSupport.h"

using testsupport::Bytes;

namespace {

// Counts what the engine is asked and how often it gives the image, so a test can tell the
// whole-buffer path was taken at all.
class CountingEngine final : public TInflateEngine {
public:
    bool Decompress(const uint8_t* input, size_t inputSize, uint8_t* output,
                    size_t outputSize) override {
        const bool done = engine_.Decompress(input, inputSize, output, outputSize);
        ++(done ? given : declined);
        return done;
    }
    size_t MaxInflatedSize() const override { return limit ? limit : engine_.MaxInflatedSize(); }
    size_t limit = 0;  // libdeflate's own when 0
    int given = 0;
    int declined = 0;

private:
    LibdeflateEngine engine_;
};

struct Decoded {
    FileOutcome outcome = FileOutcome::Fixed;
    std::string reason;
    Bytes pixels;  // every scanline of the 32-bit image, alpha included
};

Decoded Decode(const Bytes& file, TInflateEngine* engine) {
    static TPngCodecRegistration codec;
    TMemoryStream bytes;
    bytes.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
    FileResult result;
    Decoded decoded;
    PngDecodeOptions options;
    options.Inflate = engine;
    std::unique_ptr<TBitmap> image = DecodePngImage(bytes, options, result).Image;
    decoded.outcome = result.Outcome;
    decoded.reason = result.Reason;
    if (image) {
        const auto rowBytes = static_cast<size_t>(image->Width()) * 4;
        for (int32_t y = 0; y < image->Height(); ++y) {
            const uint8_t* row = image->ScanLine(y);
            decoded.pixels.insert(decoded.pixels.end(), row, row + rowBytes);
        }
    }
    return decoded;
}

void ExpectSameAsZlib(const Bytes& file, const std::string& what, CountingEngine& engine) {
    const Decoded streamed = Decode(file, nullptr);
    const Decoded whole = Decode(file, &engine);
    EXPECT_EQ(whole.outcome, streamed.outcome) << what;
    EXPECT_EQ(whole.reason, streamed.reason) << what;
    EXPECT_TRUE(whole.pixels == streamed.pixels) << what;
}

// --- chunk surgery: the codec's framing is not used to build its own inputs ---

struct Chunk {
    std::string type;
    Bytes data;
};

uint32_t BigEndian(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

std::vector<Chunk> SplitChunks(const Bytes& file) {
    std::vector<Chunk> chunks;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = BigEndian(&file[at]);
        Chunk chunk{std::string(file.begin() + at + 4, file.begin() + at + 8),
                    Bytes(file.begin() + at + 8, file.begin() + at + 8 + length)};
        chunks.push_back(chunk);
        at += 12 + length;
    }
    return chunks;
}

void Put32(Bytes& bytes, uint32_t v) {
    bytes.insert(bytes.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                               static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
}

void AppendChunk(Bytes& file, const std::string& type, const Bytes& data, bool badCrc = false) {
    Put32(file, static_cast<uint32_t>(data.size()));
    file.insert(file.end(), type.begin(), type.end());
    file.insert(file.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    if (!data.empty()) {  // zlib takes a null buffer as a request for its initial value
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    }
    Put32(file, static_cast<uint32_t>(crc) ^ (badCrc ? 1u : 0u));
}

// The file again with its image data as one zlib stream, changed by edit and cut into IDAT
// chunks of at most idatSize bytes, followed by any extra chunks before IEND.
template <typename Edit>
Bytes Rebuilt(const Bytes& file, Edit edit, size_t idatSize = 1u << 20,
              const std::vector<std::pair<Chunk, bool>>& beforeEnd = {}) {
    Bytes out(file.begin(), file.begin() + 8);
    Bytes stream;
    bool dataWritten = false;
    const std::vector<Chunk> chunks = SplitChunks(file);
    for (const Chunk& chunk : chunks) {
        if (chunk.type == "IDAT") {
            stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
            continue;
        }
        if (!stream.empty() && !dataWritten) {
            edit(stream);
            for (size_t at = 0; at < stream.size(); at += idatSize) {
                const size_t n = std::min(idatSize, stream.size() - at);
                AppendChunk(out, "IDAT", Bytes(stream.begin() + at, stream.begin() + at + n));
            }
            for (const auto& [extra, badCrc] : beforeEnd) {
                AppendChunk(out, extra.type, extra.data, badCrc);
            }
            dataWritten = true;
        }
        AppendChunk(out, chunk.type, chunk.data);
    }
    return out;
}

// The zlib stream made again with its inflated bytes lengthened (zeros) or shortened by change.
Bytes Reinflated(const Bytes& stream, long change) {
    Bytes raw(4u << 20);  // more than any test image inflates to
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = raw.data();
    z.avail_out = static_cast<uInt>(raw.size());
    inflate(&z, Z_FINISH);
    inflateEnd(&z);
    raw.resize(static_cast<size_t>(static_cast<long>(z.total_out) + change));
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
    out.resize(size);
    return out;
}

// The file with the CRC field of its index-th IDAT chunk (from 0) not matching.
Bytes WithBadIdatCrc(Bytes file, int index) {
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = BigEndian(&file[at]);
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0 && index-- == 0) {
            file[at + 11 + length] ^= 1;
            break;
        }
        at += 12 + length;
    }
    return file;
}

std::string SuitePath(const std::string& name) {
    return testsupport::TestDataDir() + "/pngsuite/" + name;
}

}  // namespace

TEST(LibdeflateInflate, GivesZlibsResultOnEveryPngSuiteFile) {
    CountingEngine engine;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SuitePath(""))) {
        if (entry.path().extension() != ".png") {
            continue;
        }
        ExpectSameAsZlib(testsupport::ReadFileBytes(entry.path()), entry.path().filename(), engine);
        ++files;
    }
    EXPECT_GT(files, 150);
    // Sound files of every format went the fast way.
    EXPECT_GT(engine.given, 140);
}

TEST(LibdeflateInflate, GivesZlibsResultOnDamagedImageData) {
    CountingEngine engine;
    for (const char* name : {"basn6a08.png", "basi6a08.png", "basn6a16.png", "basi3p02.png"}) {
        const Bytes file = testsupport::ReadFileBytes(SuitePath(name));
        const auto same = [](Bytes&) {};
        const std::string base = name;
        ExpectSameAsZlib(Rebuilt(file, same, 7), base + " in 7-byte chunks", engine);
        ExpectSameAsZlib(Rebuilt(file, same, 1), base + " in 1-byte chunks", engine);
        for (int index : {0, 3}) {
            ExpectSameAsZlib(WithBadIdatCrc(Rebuilt(file, same, 7), index),
                             base + " bad CRC on IDAT " + std::to_string(index), engine);
        }
        const Bytes whole = Rebuilt(file, same);
        for (size_t cut : {size_t{8}, size_t{20}, whole.size() / 2}) {
            ExpectSameAsZlib(Bytes(whole.begin(), whole.end() - static_cast<long>(cut)),
                             base + " cut short by " + std::to_string(cut), engine);
        }
        for (size_t at : {2, 10, 50}) {
            const auto flip = [at](Bytes& s) { s[std::min(at, s.size() - 1)] ^= 0x5A; };
            ExpectSameAsZlib(Rebuilt(file, flip), base + " data byte flipped", engine);
        }
        const auto badCheck = [](Bytes& s) { s.back() ^= 1; };
        ExpectSameAsZlib(Rebuilt(file, badCheck), base + " wrong Adler-32", engine);
        const auto noCheck = [](Bytes& s) { s.resize(s.size() - 4); };
        ExpectSameAsZlib(Rebuilt(file, noCheck), base + " no Adler-32", engine);
        const auto trailing = [](Bytes& s) { s.insert(s.end(), {1, 2, 3, 4, 5}); };
        ExpectSameAsZlib(Rebuilt(file, trailing), base + " bytes after the stream", engine);
        const auto extraRow = [](Bytes& s) { s = Reinflated(s, 300); };
        ExpectSameAsZlib(Rebuilt(file, extraRow), base + " more rows than the header", engine);
        const auto fewerBytes = [](Bytes& s) { s = Reinflated(s, -3); };
        ExpectSameAsZlib(Rebuilt(file, fewerBytes), base + " last row 3 bytes short", engine);
        ExpectSameAsZlib(Rebuilt(file, same, 1u << 20, {{{"IDAT", {1, 2, 3}}, true}}),
                         base + " a stray IDAT with a bad CRC after the data", engine);
        ExpectSameAsZlib(Rebuilt(file, same, 1u << 20, {{{"IDAT", {1, 2, 3}}, false}}),
                         base + " a stray sound IDAT after the data", engine);
    }
    EXPECT_GT(engine.given, 0);
    EXPECT_GT(engine.declined, 0);
}

TEST(LibdeflateInflate, LeavesImagesAboveItsLimitToZlibsStream) {
    CountingEngine engine;
    const auto rowsFor = [](uint32_t width, uint32_t height) {
        Bytes header;
        Put32(header, width);
        Put32(header, height);
        header.insert(header.end(), {8, 6, 0, 0, 0});
        Bytes raw(static_cast<size_t>(width * 4 + 1) * height, 0);
        uLongf size = compressBound(static_cast<uLong>(raw.size()));
        Bytes data(size);
        compress2(data.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 1);
        data.resize(size);
        Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        AppendChunk(file, "IHDR", header);
        AppendChunk(file, "IDAT", data);
        AppendChunk(file, "IEND", {});
        return file;
    };
    // 4 bytes a pixel and a filter byte a row: the limit falls between these two.
    engine.limit = size_t{1} << 20;
    const size_t limit = engine.MaxInflatedSize();
    const auto width = static_cast<uint32_t>(1024);
    const auto under = static_cast<uint32_t>(limit / (width * 4 + 1));
    ExpectSameAsZlib(rowsFor(width, under), "just under the limit", engine);
    EXPECT_EQ(engine.given, 1);
    ExpectSameAsZlib(rowsFor(width, under + 1), "just over the limit", engine);
    EXPECT_EQ(engine.given + engine.declined, 1);
}
