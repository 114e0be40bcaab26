#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "core/CheckedSize.h"
#include "platform/TStream.h"
#include "png/PngExceptions.h"
#include "png/RowCopiers.h"
#include "png/StreamReading.h"
#include "png/TChunkIDAT.h"
#include "png/TChunkIHDR.h"
#include "png/TPNGObject.h"
#include "png/format/Adam7.h"
#include "png/format/ByteOrder.h"
#include "png/format/ChunkType.h"
#include "png/format/Crc32.h"
#include "png/format/PngFormat.h"

namespace {

// Frees the row buffers however decoding ends.
class RowBufferRelease {
public:
    explicit RowBufferRelease(std::array<std::vector<uint8_t>, 2>& buffers) : buffers_(buffers) {}
    ~RowBufferRelease() {
        for (auto& buffer : buffers_) {
            std::vector<uint8_t>().swap(buffer);
        }
    }
    RowBufferRelease(const RowBufferRelease&) = delete;
    RowBufferRelease& operator=(const RowBufferRelease&) = delete;

private:
    std::array<std::vector<uint8_t>, 2>& buffers_;
};

// Reads the CRC field that ends an IDAT chunk and compares it with the running CRC. A field
// the stream cannot deliver in full does not match.
void CheckIdatCrc(TIdatReadState& state) {
    uint8_t field[4] = {};
    bool whole = ReadAvailable(*state.Stream, field, 4) == 4;
    if (!whole || !StoredCrcMatches(ReadBigEndian32(field), state.RunningCrc)) {
        RaiseCodecError<EPngInvalidCRC>();
    }
}

}  // namespace

bool TChunkIDAT::ReadBody(TStream& stream, const TChunkType& type, int32_t length) {
    HeaderRef = HeaderOfImage();
    if (!HeaderRef || !HeaderRef->PixelBits || !OwnerImage) {
        RaiseCodecError<EPNGHeaderNotPresent>();
    }
    TIdatReadState state;
    state.Format =
        FindRowFormat(HeaderRef->HeaderFields.ColorType, HeaderRef->HeaderFields.BitDepth);
    if (!state.Format) {
        RaiseCodecError<EPngInvalidIHDR>();
    }
    if (HeaderRef->UsesColorTable) {
        BuildGrayRamp();
    }
    CachedWidth = static_cast<int32_t>(HeaderRef->HeaderFields.Width);
    CachedHeight = static_cast<int32_t>(HeaderRef->HeaderFields.Height);
    state.Stream = &stream;
    state.RunningCrc = UpdateCrc(0xFFFFFFFFu, type.data(), 4);
    const TRowGeometry geometry = RowLayout(HeaderRef);
    ScanlineBytes = geometry.ScanlineBytes;
    PixelStride = geometry.PixelStride;
    PrepareWideSamples(state);
    RowBufferRelease release(RowBuffers);
    RowBuffers[0].assign(static_cast<size_t>(ScanlineBytes) + 1, 0);
    RowBuffers[1].assign(static_cast<size_t>(ScanlineBytes) + 1, 0);
    ActiveRow = 1;
    if (OwnerImage->InflateEngine &&
        (OwnerImage->InterlaceMode == 0 || OwnerImage->InterlaceMode == 1) &&
        DecodeThroughEngine(state, length, *OwnerImage->InflateEngine)) {
        return true;
    }

    int result = BeginInflate(stream, state.Session);
    if (result == Z_MEM_ERROR) {
        throw std::bad_alloc();
    }
    if (result != Z_OK) {
        RaiseCodecError<EPNGZLIBError>(ZlibErrorTexts(result));
    }
    ChunkDataEnd = stream.Position() + length;
    DecodeRows(state);

    // The image may be complete before the last chunk's data has all been fetched; the rest
    // still counts for its CRC.
    while (stream.Position() < ChunkDataEnd) {
        int64_t want = std::min<int64_t>(ChunkDataEnd - stream.Position(), kInflateBlockSize);
        int64_t got = ReadAvailable(stream, state.Session.TransferBuffer.get(), want);
        state.RunningCrc = UpdateCrc(state.RunningCrc, state.Session.TransferBuffer.get(), got);
        if (got < want) {
            break;
        }
    }
    EndInflate(state.Session);
    CheckIdatCrc(state);
    // Rows that never arrived would be saved as transparent black over the user's picture; an
    // image cut short is refused even when every CRC is right.
    if (state.RowsMissing) {
        if (state.ZlibStreamEnded) {
            RaiseCodecError<EPNGZLIBError>(ZlibErrorTexts(Z_STREAM_END));
        }
        RaiseCodecError<EPngUnexpectedEnd>();
    }
    return true;
}

void TChunkIDAT::DecodeRows(TIdatReadState& state) {
    if (OwnerImage->InterlaceMode == 0) {
        DecodeSequentialRows(state);
    } else if (OwnerImage->InterlaceMode == 1) {
        DecodeAdam7Passes(state);
    } else {
        state.RowsMissing = true;
    }
}

void TChunkIDAT::BuildGrayRamp() {
    // Palette images take their colour table from PLTE.
    const uint8_t colorType = HeaderRef->HeaderFields.ColorType;
    if (colorType != kColorGrey && colorType != kColorGreyAlpha) {
        return;
    }
    const uint32_t bits = HeaderRef->DibInfo.bmiHeader.biBitCount;
    if (bits == 0 || bits > 8) {
        return;
    }
    const uint32_t n = 1u << bits;
    const std::array<uint8_t, 256>& levels = OwnerImage->DecodeLevelMap;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t level = levels[i * 255 / (n - 1)];
        RGBQUAD& entry = HeaderRef->DibInfo.bmiColors[i];
        entry.rgbBlue = level;
        entry.rgbGreen = level;
        entry.rgbRed = level;
    }
}

namespace {

// Moves from the used-up data of one IDAT chunk to the next: its CRC is checked, and the chunk
// that follows must be another IDAT. Empty IDAT chunks are passed over.
void CrossIntoNextIdat(TIdatReadState& state, int64_t& chunkDataEnd) {
    TStream& stream = *state.Stream;
    while (stream.Position() >= chunkDataEnd) {
        CheckIdatCrc(state);
        uint8_t head[8];
        if (ReadAvailable(stream, head, 8) != 8 ||
            std::memcmp(head + 4, kChunkIDAT.data(), 4) != 0) {
            RaiseCodecError<EPNGMissingMultipleIDAT>();
        }
        uint32_t length = ReadBigEndian32(head);
        if (length > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
            RaiseCodecError<EPngInvalidCRC>();
        }
        state.RunningCrc = UpdateCrc(0xFFFFFFFFu, head + 4, 4);
        chunkDataEnd = stream.Position() + length;
    }
}

// Gives zlib the next block of compressed input, never reading past the current chunk's data.
// False when the stream has nothing more.
bool FetchCompressedBlock(TIdatReadState& state, int64_t& chunkDataEnd) {
    TStream& stream = *state.Stream;
    if (stream.Position() >= chunkDataEnd) {
        CrossIntoNextIdat(state, chunkDataEnd);
    }
    int64_t want = std::min<int64_t>(chunkDataEnd - stream.Position(), kInflateBlockSize);
    uint8_t* block = state.Session.TransferBuffer.get();
    int64_t got = ReadAvailable(stream, block, want);
    state.RunningCrc = UpdateCrc(state.RunningCrc, block, got);
    if (got <= 0) {
        state.InputEnded = true;
        return false;
    }
    state.Session.ZStream.next_in = block;
    state.Session.ZStream.avail_in = static_cast<uInt>(got);
    return true;
}

}  // namespace

int32_t TChunkIDAT::PullInflated(TIdatReadState& state, uint8_t* buffer, int32_t count) {
    if (state.Inflated) {
        const size_t n =
            std::min(static_cast<size_t>(count), state.InflatedSize - state.InflatedTaken);
        std::memcpy(buffer, state.Inflated + state.InflatedTaken, n);
        state.InflatedTaken += n;
        return static_cast<int32_t>(n);
    }
    z_stream& z = state.Session.ZStream;
    z.next_out = buffer;
    z.avail_out = static_cast<uInt>(count);
    // Once zlib has ended its stream or the input is gone, nothing more can come: the fetch
    // ends with what it has.
    while (z.avail_out > 0 && !state.ZlibStreamEnded && !state.InputEnded) {
        if (z.avail_in == 0 && !FetchCompressedBlock(state, ChunkDataEnd)) {
            break;
        }
        int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            state.ZlibStreamEnded = true;
        } else if (result != Z_OK) {
            // Every other result is a failure, "need dictionary" included: PNG image data
            // never has a preset dictionary (section 10.1).
            RaiseCodecError<EPNGZLIBError>(ZlibErrorTexts(result));
        }
    }
    return count - static_cast<int32_t>(z.avail_out);
}

namespace {

// The full samples' words of row y; null when the image keeps none.
uint64_t* WideRowOf(TPNGObject& image, uint32_t width, uint32_t y) {
    return image.WideSamples.empty() ? nullptr : image.WideSamples.data() + uint64_t{y} * width;
}

}  // namespace

void TChunkIDAT::PrepareWideSamples(TIdatReadState& state) {
    std::vector<uint64_t>().swap(OwnerImage->WideSamples);
    state.StoreWide = nullptr;
    if (!OwnerImage->KeepWideSamples) {
        return;
    }
    const bool pass = OwnerImage->InterlaceMode != 0;
    state.StoreWide = SelectStoreWideRow(state.Format->Kind, pass);
    if (!state.StoreWide) {
        return;
    }
    // The header's buffers of the same size were allocated already, so the product fits; it is
    // checked all the same before anything is allocated from it.
    uint64_t words = 0;
    if (!CheckedMul(HeaderRef->HeaderFields.Width, HeaderRef->HeaderFields.Height, words) ||
        words > SIZE_MAX / sizeof(uint64_t)) {
        throw std::bad_alloc();
    }
    OwnerImage->WideSamples.assign(static_cast<size_t>(words), 0);
}

namespace {

// True when the image's decode level map changes any value.
bool MapsLevels(const TPNGObject& image) {
    const std::array<uint8_t, 256>& map = image.DecodeLevelMap;
    for (size_t i = 0; i < map.size(); ++i) {
        if (map[i] != i) {
            return true;
        }
    }
    return false;
}

// Fetches one scanline with its filter byte into the active row buffer. Bytes that did not
// arrive read as zero; the result tells whether the scanline came in full.
bool FetchScanline(TChunkIDAT& chunk, TIdatReadState& state, int32_t& received) {
    uint8_t* row = chunk.RowBuffers[chunk.ActiveRow].data();
    const int32_t count = chunk.ScanlineBytes + 1;
    received = chunk.PullInflated(state, row, count);
    if (received < count) {
        std::memset(row + received, 0, static_cast<size_t>(count - received));
        state.RowsMissing = true;
        return false;
    }
    return true;
}

}  // namespace

void TChunkIDAT::DecodeSequentialRows(TIdatReadState& state) {
    const StoreRowFn store = SelectStoreRow(state.Format->Kind, MapsLevels(*OwnerImage));
    TStoreRowContext context;
    context.Width = static_cast<uint32_t>(CachedWidth);
    context.BitDepth = HeaderRef->HeaderFields.BitDepth;
    context.ScanlineBytes = static_cast<uint32_t>(ScanlineBytes);
    context.LevelMap = OwnerImage->DecodeLevelMap.data();
    context.PassWidth = context.Width;
    for (uint32_t y = 0; y < static_cast<uint32_t>(CachedHeight); ++y) {
        int32_t received = 0;
        bool whole = FetchScanline(*this, state, received);
        if (received == 0) {
            return;
        }
        // A row cut short is still stored: the bytes that came are the user's pixels.
        UnfilterActiveRow();
        store(context, RowBuffers[ActiveRow].data() + 1, HeaderRef->PixelRowAddress(y),
              HeaderRef->AlphaRowAddress(y));
        if (state.StoreWide) {
            state.StoreWide(context, RowBuffers[ActiveRow].data() + 1,
                            WideRowOf(*OwnerImage, context.Width, y));
        }
        if (!whole) {
            return;
        }
        ActiveRow ^= 1;
    }
}

void TChunkIDAT::DecodeAdam7Passes(TIdatReadState& state) {
    const StoreRowFn store = SelectStorePassRow(state.Format->Kind, MapsLevels(*OwnerImage));
    const auto width = static_cast<uint32_t>(CachedWidth);
    const auto height = static_cast<uint32_t>(CachedHeight);
    TStoreRowContext context;
    context.Width = width;
    context.BitDepth = HeaderRef->HeaderFields.BitDepth;
    context.LevelMap = OwnerImage->DecodeLevelMap.data();
    for (const TAdam7Pass& pass : kAdam7Passes) {
        const uint32_t passWidth = Adam7PassWidth(pass, width);
        ScanlineBytes = static_cast<int32_t>(BytesForPixels(
            passWidth, HeaderRef->HeaderFields.ColorType, HeaderRef->HeaderFields.BitDepth));
        // Every pass starts against a row of zeros.
        std::memset(RowBuffers[ActiveRow ^ 1].data(), 0, static_cast<size_t>(ScanlineBytes) + 1);
        // A pass without columns or rows has no scanlines at all, not even filter bytes.
        if (ScanlineBytes == 0) {
            continue;
        }
        context.ScanlineBytes = static_cast<uint32_t>(ScanlineBytes);
        context.ColStart = pass.ColStart;
        context.ColStep = pass.ColStep;
        context.PassWidth = passWidth;
        for (uint32_t y = pass.RowStart; y < height; y += pass.RowStep) {
            int32_t received = 0;
            bool whole = FetchScanline(*this, state, received);
            if (received == 0) {
                break;
            }
            UnfilterActiveRow();
            store(context, RowBuffers[ActiveRow].data() + 1, HeaderRef->PixelRowAddress(y),
                  HeaderRef->AlphaRowAddress(y));
            if (state.StoreWide) {
                state.StoreWide(context, RowBuffers[ActiveRow].data() + 1,
                                WideRowOf(*OwnerImage, width, y));
            }
            if (!whole) {
                break;
            }
            ActiveRow ^= 1;
        }
    }
}
