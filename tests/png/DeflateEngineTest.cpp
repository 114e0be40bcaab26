// A deflate engine in place of zlib's stream: it is handed exactly the bytes zlib would have
// been fed, its stream is cut into chunks like zlib's, and its failure ends the save.
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <vector>

#include "png/DeflateEngine.h"
#include "png/EncoderTestSupport.h"
#include "png/PngExceptions.h"
#include "png/PngTestSupport.h"
#include "png/TPNGObject.h"

using pngtest::Bytes;

namespace {

// zlib's one-call compressor: for the same bytes and level it gives the same stream as
// zlib's streaming deflate, so a save through it must match a save without an engine.
class WholeBufferZlib final : public TDeflateEngine {
public:
    bool Compress(const uint8_t* input, size_t size, int level,
                  std::vector<uint8_t>& output) override {
        ++calls;
        uLongf length = compressBound(static_cast<uLong>(size));
        output.resize(length);
        if (compress2(output.data(), &length, input, static_cast<uLong>(size), level) != Z_OK) {
            return false;
        }
        output.resize(length);
        return !fail;
    }
    int calls = 0;
    bool fail = false;
};

std::unique_ptr<TPNGObject> Picture(uint32_t width, uint32_t height, uint8_t interlace) {
    Bytes raw;
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < width; ++x) {
            raw.insert(raw.end(), {static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 5),
                                   static_cast<uint8_t>(x ^ y), static_cast<uint8_t>(x + y)});
        }
    }
    auto image = std::make_unique<TPNGObject>();
    EXPECT_EQ(pngtest::LoadInto(
                  *image, pngtest::MakePngWith(pngtest::HeaderData(width, height, 8, 6), {}, raw)),
              "");
    image->InterlaceMode = interlace;
    return image;
}

TEST(DeflateEngine, GetsWhatZlibWouldGetAndItsChunksAreCutTheSameWay) {
    const struct {
        uint32_t width, height;
        uint8_t interlace;
        int level;
        int32_t chunkLimit;
    } cases[] = {
        {40, 30, 0, 7, 65535},    {40, 30, 1, 7, 65535},  // Adam7 passes too
        {300, 200, 0, 0, 100000}, {300, 200, 0, 9, 65535}, {1, 1, 1, 4, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " interlace " +
                     std::to_string(c.interlace) + " level " + std::to_string(c.level));
        auto plain = Picture(c.width, c.height, c.interlace);
        plain->DeflateLevel = static_cast<uint8_t>(c.level);
        plain->SetIdatChunkLimit(c.chunkLimit);
        auto engined = Picture(c.width, c.height, c.interlace);
        engined->DeflateLevel = static_cast<uint8_t>(c.level);
        engined->SetIdatChunkLimit(c.chunkLimit);
        WholeBufferZlib engine;
        engined->DeflateEngine = &engine;
        const Bytes withEngine = pngtest::SaveToBytes(*engined);
        const Bytes withZlib = pngtest::SaveToBytes(*plain);
        EXPECT_EQ(engine.calls, 1);
        if (c.level > 0) {
            EXPECT_EQ(withEngine, withZlib);
            continue;
        }
        // Stored blocks are cut where zlib's output buffer fills, so at level 0 only the data
        // and the chunk sizes must agree.
        EXPECT_EQ(encodertest::RawImageData(withEngine), encodertest::RawImageData(withZlib));
        const std::vector<Bytes> pieces = encodertest::IdatPieces(withEngine);
        ASSERT_GE(pieces.size(), 2u);
        for (size_t i = 0; i + 1 < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].size(), static_cast<size_t>(c.chunkLimit)) << "chunk " << i;
        }
    }
}

TEST(DeflateEngine, AFailingEngineEndsTheSaveWithACodecError) {
    auto image = Picture(8, 8, 0);
    WholeBufferZlib engine;
    engine.fail = true;
    image->DeflateEngine = &engine;
    EXPECT_THROW(pngtest::SaveToBytes(*image), EPNGZLIBError);
}

}  // namespace
