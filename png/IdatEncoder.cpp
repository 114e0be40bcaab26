// Writing the image data: every scanline is packed from the header's buffers, filtered, and fed
// through one deflate stream whose output is split into IDAT chunks of IdatChunkLimit bytes
// (only the final one may be shorter; none is empty). Working memory: a packed row, a row for
// each enabled filter, a small batch of filtered rows and the deflate output buffer. With a
// deflate engine set on the image, the filtered scanlines are gathered whole instead and the
// engine's stream is cut into chunks the same way.
//
// Every zlib result that is not progress ends the save with EPNGZLIBError, so a failing zlib
// can neither loop nor leave a broken stream behind; stream writes are checked by WriteBuffer.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/AllocationLimits.h"
#include "core/CheckedSize.h"
#include "core/Exception.h"
#include "platform/TStream.h"
#include "png/DeflateEngine.h"
#include "png/PngExceptions.h"
#include "png/TChunkIDAT.h"
#include "png/TChunkIHDR.h"
#include "png/TPNGObject.h"
#include "png/format/Adam7.h"
#include "png/format/ByteOrder.h"
#include "png/format/ChunkType.h"
#include "png/format/Crc32.h"
#include "png/format/PngFormat.h"

namespace {

// Rows are handed to zlib in batches of about this many bytes: one deflate call per batch
// instead of two per row (filter byte and row) keeps the call overhead off small rows.
constexpr size_t kBatchBytes = 64 * 1024;

[[noreturn]] void RaiseZlibError(int result) {
    RaiseCodecError<EPNGZLIBError>(ZlibErrorTexts(result));
}

}  // namespace

// Where the filter byte and the filtered bytes of each scanline go.
class TChunkIDAT::ScanlineSink {
public:
    virtual ~ScanlineSink() = default;
    virtual void Add(uint8_t filterType, const uint8_t* row, size_t count) = 0;
    virtual void Flush() = 0;
};

namespace {

// Collects filter bytes and filtered rows and passes them to the deflate stream in batches.
class ZlibBatch final : public TChunkIDAT::ScanlineSink {
public:
    ZlibBatch(TChunkIDAT& chunk, ZlibSession& session) : chunk_(chunk), session_(session) {
        bytes_.reserve(kBatchBytes);
    }

    void Add(uint8_t filterType, const uint8_t* row, size_t count) override {
        if (bytes_.size() + count + 1 > kBatchBytes) {
            Flush();
        }
        if (count + 1 > kBatchBytes) {
            // A row longer than a batch goes to zlib straight away.
            chunk_.FeedDeflate(session_, &filterType, 1);
            chunk_.FeedDeflate(session_, row, count);
            return;
        }
        bytes_.push_back(filterType);
        bytes_.insert(bytes_.end(), row, row + count);
    }

    void Flush() override {
        if (!bytes_.empty()) {
            chunk_.FeedDeflate(session_, bytes_.data(), bytes_.size());
            bytes_.clear();
        }
    }

private:
    TChunkIDAT& chunk_;
    ZlibSession& session_;
    std::vector<uint8_t> bytes_;
};

// Gathers every scanline of the image for a whole-buffer engine.
class WholeImage final : public TChunkIDAT::ScanlineSink {
public:
    void Add(uint8_t filterType, const uint8_t* row, size_t count) override {
        bytes.push_back(filterType);
        bytes.insert(bytes.end(), row, row + count);
    }
    void Flush() override {}

    std::vector<uint8_t> bytes;
};

// Frees the working rows however the save ends.
class WorkingRowsRelease {
public:
    explicit WorkingRowsRelease(TChunkIDAT& chunk) : chunk_(chunk) {}
    ~WorkingRowsRelease() {
        std::vector<uint8_t>().swap(chunk_.PackedRow);
        for (auto& row : chunk_.FilterRows) {
            std::vector<uint8_t>().swap(row);
        }
    }
    WorkingRowsRelease(const WorkingRowsRelease&) = delete;
    WorkingRowsRelease& operator=(const WorkingRowsRelease&) = delete;

private:
    TChunkIDAT& chunk_;
};

// The row format of the header, after checking that its buffers are the ones the format needs:
// a packer reads whole rows of them without further checks. An empty image, a colour type and
// depth that no packer covers, or buffers that do not match the header end the save with
// EPngInvalidIHDR before anything is written.
const TRowFormat& EncodableFormat(const TChunkIHDR& header) {
    const THeaderFields& fields = header.HeaderFields;
    const TRowFormat* format = FindRowFormat(fields.ColorType, fields.BitDepth);
    const BITMAPINFOHEADER& dib = header.DibInfo.bmiHeader;
    const bool matches = format && fields.Width > 0 && fields.Height > 0 && header.PixelBits &&
                         dib.biBitCount == format->BufferBits &&
                         static_cast<uint32_t>(dib.biWidth) == fields.Width &&
                         static_cast<uint32_t>(dib.biHeight) == fields.Height &&
                         (!format->HasAlpha || header.AlphaPlane);
    if (!matches) {
        RaiseCodecError<EPngInvalidIHDR>();
    }
    return *format;
}

}  // namespace

bool TChunkIDAT::WriteChunk(TStream& stream) {
    HeaderRef = HeaderOfImage();
    if (!HeaderRef || !OwnerImage) {
        throw EInvalidCast("Invalid class typecast");
    }
    THeaderFields& fields = HeaderRef->HeaderFields;
    // The buffer holds 2-bit images at 4 bits; the header is written as a 4-bit image too, and
    // this makes a save that reaches the image data first agree with it.
    if (fields.BitDepth == 2) {
        fields.BitDepth = 4;
    }
    EncodableFormat(*HeaderRef);
    // Interlace methods other than 0 and 1 do not exist (PNG standard, section 8.1); writing a
    // file without image data for one would only leave a broken file.
    if (OwnerImage->InterlaceMode > 1) {
        RaiseCodecError<EPNGUnknownInterlace>();
    }
    CachedWidth = static_cast<int32_t>(fields.Width);
    CachedHeight = static_cast<int32_t>(fields.Height);
    const TRowGeometry geometry = RowLayout(HeaderRef);
    ScanlineBytes = geometry.ScanlineBytes;
    PixelStride = geometry.PixelStride;
    if (ScanlineBytes <= 0 || PixelStride <= 0) {
        RaiseCodecError<EPngInvalidIHDR>();
    }

    WorkingRowsRelease release(*this);
    const auto n = static_cast<size_t>(ScanlineBytes);
    PackedRow.assign(n, 0);
    FilterRows[0].assign(n, 0);
    for (int t = 1; t <= 4; ++t) {
        if (OwnerImage->EncoderFilterSet & (1u << t)) {
            FilterRows[t].resize(n);
        }
    }

    if (OwnerImage->DeflateEngine) {
        EncodeThroughEngine(stream, *OwnerImage->DeflateEngine);
    } else {
        EncodeThroughZlib(stream);
    }
    return true;
}

void TChunkIDAT::EncodeThroughZlib(TStream& stream) {
    ZlibSession session;
    const int result = BeginDeflate(stream, OwnerImage->DeflateLevel,
                                    static_cast<size_t>(OwnerImage->IdatChunkLimit()), session);
    if (result != Z_OK) {
        RaiseZlibError(result);
    }
    ZlibBatch batch(*this, session);
    if (OwnerImage->InterlaceMode == 0) {
        EncodeSequentialRows(batch);
    } else {
        EncodeAdam7Passes(batch);
    }
    FinishDeflate(session);
    EndDeflate(session);
}

// The engine gets the same bytes zlib would have been fed, and its stream is cut into chunks
// of IdatChunkLimit bytes as zlib's output is.
void TChunkIDAT::EncodeThroughEngine(TStream& stream, TDeflateEngine& engine) {
    WholeImage image;
    if (OwnerImage->InterlaceMode == 0) {
        uint64_t total = 0;
        if (!CheckedMul(static_cast<uint64_t>(ScanlineBytes) + 1,
                        static_cast<uint64_t>(CachedHeight), total) ||
            !AllocationFits(total)) {
            RaiseCodecError<EPNGOutMemory>();
        }
        image.bytes.reserve(static_cast<size_t>(total));
        EncodeSequentialRows(image);
    } else {
        EncodeAdam7Passes(image);
    }
    std::vector<uint8_t> compressed;
    if (!engine.Compress(image.bytes.data(), image.bytes.size(), OwnerImage->DeflateLevel,
                         compressed)) {
        RaiseCodecError<EPNGZLIBError>("the deflate engine failed");
    }
    std::vector<uint8_t>().swap(image.bytes);
    const auto limit = static_cast<size_t>(OwnerImage->IdatChunkLimit());
    for (size_t at = 0; at < compressed.size(); at += limit) {
        EmitIdatChunk(stream, compressed.data() + at, std::min(limit, compressed.size() - at));
    }
}

void TChunkIDAT::EncodeSequentialRows(ScanlineSink& batch) {
    const TRowFormat& format = EncodableFormat(*HeaderRef);
    const PackRowFn pack = SelectPackRow(format.Kind);
    if (!pack) {
        RaiseCodecError<EPngInvalidIHDR>();
    }
    const auto n = static_cast<size_t>(ScanlineBytes);
    for (uint32_t y = 0; y < static_cast<uint32_t>(CachedHeight); ++y) {
        pack(*this, HeaderRef->PixelRowAddress(y), HeaderRef->AlphaRowAddress(y), PackedRow.data());
        const uint8_t t = ChooseFilter();
        batch.Add(t, FilterRows[t].data(), n);
    }
    batch.Flush();
}

void TChunkIDAT::EncodeAdam7Passes(ScanlineSink& batch) {
    const TRowFormat& format = EncodableFormat(*HeaderRef);
    const PackPassRowFn pack = SelectPackPassRow(format.Kind);
    if (!pack) {
        RaiseCodecError<EPngInvalidIHDR>();
    }
    const THeaderFields& fields = HeaderRef->HeaderFields;
    for (int p = 0; p < 7; ++p) {
        const TAdam7Pass& pass = kAdam7Passes[p];
        ScanlineBytes = static_cast<int32_t>(
            BytesForPixels(Adam7PassWidth(pass, fields.Width), fields.ColorType, fields.BitDepth));
        // Every pass is filtered against a row of zeros above its first row.
        std::memset(FilterRows[0].data(), 0, static_cast<size_t>(ScanlineBytes));
        // A pass without columns has no scanlines at all, not even filter bytes.
        if (ScanlineBytes == 0) {
            continue;
        }
        const auto n = static_cast<size_t>(ScanlineBytes);
        for (uint32_t y = pass.RowStart; y < fields.Height; y += pass.RowStep) {
            pack(*this, HeaderRef->PixelRowAddress(y), HeaderRef->AlphaRowAddress(y),
                 PackedRow.data(), p);
            const uint8_t t = ChooseFilter();
            batch.Add(t, FilterRows[t].data(), n);
        }
    }
    batch.Flush();
}

void TChunkIDAT::FeedDeflate(ZlibSession& session, const uint8_t* bytes, size_t count) {
    z_stream& z = session.ZStream;
    while (count > 0) {
        const size_t piece = std::min<size_t>(count, std::numeric_limits<uInt>::max());
        z.next_in = const_cast<Bytef*>(bytes);
        z.avail_in = static_cast<uInt>(piece);
        while (z.avail_in > 0) {
            // With input and output room deflate always makes progress; any other result
            // is a failure.
            const int result = deflate(&z, Z_NO_FLUSH);
            if (result != Z_OK) {
                RaiseZlibError(result);
            }
            if (z.avail_out == 0) {
                EmitIdatChunk(*session.DataStream, session.TransferBuffer.get(),
                              session.TransferSize);
                z.next_out = session.TransferBuffer.get();
                z.avail_out = static_cast<uInt>(session.TransferSize);
            }
        }
        bytes += piece;
        count -= piece;
    }
}

void TChunkIDAT::FinishDeflate(ZlibSession& session) {
    z_stream& z = session.ZStream;
    z.next_in = nullptr;
    z.avail_in = 0;
    for (;;) {
        const int result = deflate(&z, Z_FINISH);
        if (result == Z_STREAM_END) {
            break;
        }
        // Z_BUF_ERROR here means no progress was possible: looping would never end.
        if (result != Z_OK) {
            RaiseZlibError(result);
        }
        // Only a full buffer becomes a chunk, so every chunk but the last has exactly
        // IdatChunkLimit bytes.
        if (z.avail_out == 0) {
            EmitIdatChunk(*session.DataStream, session.TransferBuffer.get(), session.TransferSize);
            z.next_out = session.TransferBuffer.get();
            z.avail_out = static_cast<uInt>(session.TransferSize);
        }
    }
    const size_t filled = session.TransferSize - z.avail_out;
    if (filled > 0) {
        EmitIdatChunk(*session.DataStream, session.TransferBuffer.get(), filled);
    }
}

void EmitIdatChunk(TStream& stream, const uint8_t* data, size_t count) {
    uint8_t head[8];
    WriteBigEndian32(head, static_cast<uint32_t>(count));
    std::memcpy(head + 4, kChunkIDAT.data(), 4);
    uint8_t tail[4];
    WriteBigEndian32(tail, ChunkCrc(kChunkIDAT.data(), data, static_cast<int64_t>(count)));
    stream.WriteBuffer(head, sizeof(head));
    stream.WriteBuffer(data, static_cast<int64_t>(count));
    stream.WriteBuffer(tail, sizeof(tail));
}
