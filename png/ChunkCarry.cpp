/*
 * Copies the ancillary chunks of a source PNG into a newly written one whose colour type, depth or
 * palette may differ. For each source chunk a table of known types decides whether the strip level
 * keeps it, whether its data still holds or must be translated for the new layout, and which of
 * three places it takes. The survivors are then merged into the written file in a single pass over
 * its frames, and the types left out are reported by name.
 */
#include "png/ChunkCarry.h"

#include <algorithm>
#include <cstring>

#include "png/LayoutChunks.h"
#include "png/format/ChunkFrames.h"
#include "png/format/ChunkType.h"
#include "png/format/PngFormat.h"

namespace {

// Where a chunk type may stand (PNG standard, section 5.6).
enum class Order : uint8_t {
    BeforePalette,  // the colour space and sBIT
    AfterPalette,   // bKGD, hIST: before IDAT, after PLTE
    BeforeData,     // pHYs, sPLT: anywhere before IDAT
    Anywhere,
};

// How a known type is carried.
enum class Carry : uint8_t { Keep, Profile, Background, SignificantBits, Histogram };

// One row of carrying rules. The three rules are independent: Where fixes the position, How
// decides what becomes of the data, ShowsImage matters only to the strip level.
struct KnownType {
    TChunkType Type;
    Order Where;
    Carry How;
    bool ShowsImage;  // kept by --strip safe
};

// A type missing here is not refused outright: it is judged by its safe-to-copy bit, keeps its
// source place and goes under any stripping.
constexpr KnownType kKnownTypes[] = {
    {kChunkiCCP, Order::BeforePalette, Carry::Profile, true},
    {kChunksRGB, Order::BeforePalette, Carry::Keep, true},
    {kChunkgAMA, Order::BeforePalette, Carry::Keep, true},
    {kChunkcHRM, Order::BeforePalette, Carry::Keep, true},
    {kChunkcICP, Order::BeforePalette, Carry::Keep, true},
    {kChunkmDCV, Order::BeforePalette, Carry::Keep, true},
    {kChunkcLLI, Order::BeforePalette, Carry::Keep, true},
    {kChunkpHYs, Order::BeforeData, Carry::Keep, true},
    {kChunksBIT, Order::BeforePalette, Carry::SignificantBits, false},
    {kChunkbKGD, Order::AfterPalette, Carry::Background, false},
    {kChunkhIST, Order::AfterPalette, Carry::Histogram, false},
    {kChunksPLT, Order::BeforeData, Carry::Keep, false},
    {kChunktEXt, Order::Anywhere, Carry::Keep, false},
    {kChunkzTXt, Order::Anywhere, Carry::Keep, false},
    {kChunkiTXt, Order::Anywhere, Carry::Keep, false},
    {kChunkeXIf, Order::Anywhere, Carry::Keep, false},
    {kChunktIME, Order::Anywhere, Carry::Keep, false},
};

const KnownType* FindKnownType(const TChunkType& type) {
    for (const KnownType& known : kKnownTypes) {
        if (known.Type == type) {
            return &known;
        }
    }
    return nullptr;
}

// Bit 5 of the fourth byte (PNG standard, section 5.4).
bool IsSafeToCopy(const TChunkType& type) {
    return (type[3] & 0x20) != 0;
}

// Moves a chunk only where its type demands it. A pHYs found after the image data goes before it,
// while a tEXt stays in the group where the source had it.
ChunkPlace PlaceOf(const SourceChunk& chunk, const KnownType* known) {
    const Order where = known ? known->Where : Order::Anywhere;
    switch (where) {
        case Order::BeforePalette:
            return ChunkPlace::BeforePalette;
        case Order::AfterPalette:
            return ChunkPlace::BeforeImageData;
        case Order::BeforeData:
            return chunk.Place == ChunkPlace::AfterImageData ? ChunkPlace::BeforeImageData
                                                             : chunk.Place;
        case Order::Anywhere:
            break;
    }
    return chunk.Place;
}

// A profile must describe the kind of samples the file holds: an RGB profile is left out when the
// picture was written as greyscale, and a grey one when it was written in colour.
bool ProfileFits(const std::vector<uint8_t>& iccp, const ImageLayout& to) {
    switch (ProfileSpaceOf(iccp)) {
        case ProfileSpace::Rgb:
            return IsColourType(to.ColorType);
        case ProfileSpace::Grey:
            return !IsColourType(to.ColorType);
        case ProfileSpace::Unknown:
            break;
    }
    // A profile we cannot read was the source's; it is carried as it stood.
    return true;
}

// The chunk's data in the new layout; false when it is not carried.
bool CarriedData(const SourceChunk& chunk, const KnownType* known, const SourceChunks& source,
                 const ImageLayout& to, bool samePixels, std::vector<uint8_t>& data) {
    // With no rule for the type, only its own name can tell whether it survives a changed image: a
    // lower-case fourth letter sets the bit and lets it through. The data may be filled even when
    // the answer is false; the caller then discards it.
    if (!known) {
        data = chunk.Data;
        return IsSafeToCopy(chunk.Type);
    }
    const bool sameLayout = source.Layout == to;
    switch (known->How) {
        case Carry::Keep:
            data = chunk.Data;
            return true;
        case Carry::Profile:
            data = chunk.Data;
            return ProfileFits(chunk.Data, to);
        // A histogram counts how often each palette entry is used, so it holds only while both the
        // pixels and the layout are unchanged.
        case Carry::Histogram:
            data = chunk.Data;
            return samePixels && sameLayout;
        case Carry::Background:
            if (sameLayout) {
                data = chunk.Data;
                return true;
            }
            // The background is expressed in the source's samples or palette index, so another
            // layout needs it converted; if that fails the chunk is dropped.
            return TranslateBackground(chunk.Data, source.Layout, to, data);
        case Carry::SignificantBits:
            if (sameLayout) {
                data = chunk.Data;
                return true;
            }
            return TranslateSignificantBits(chunk.Data, source.Layout, to, data);
    }
    return false;
}

// Safe keeps just the known types marked ShowsImage: gAMA stays, while sBIT, tEXt and unknown
// types go, the last even when their safe-to-copy bit is set.
bool Stripped(const KnownType* known, ChunkStrip strip) {
    switch (strip) {
        case ChunkStrip::None:
            return false;
        case ChunkStrip::Safe:
            return !(known && known->ShowsImage);
        case ChunkStrip::All:
            break;
    }
    return true;
}

// Each type is reported once, in order of first loss, however many chunks of it were left out.
void AddDropped(std::vector<std::string>& dropped, const TChunkType& type) {
    std::string name(type.begin(), type.end());
    if (std::find(dropped.begin(), dropped.end(), name) == dropped.end()) {
        dropped.push_back(std::move(name));
    }
}

struct PlacedChunk {
    TChunkType Type{};
    std::vector<uint8_t> Data;
    ChunkPlace Place = ChunkPlace::BeforePalette;
};

// The written file's layout, read back from its IHDR and PLTE.
ImageLayout WrittenLayout(const std::vector<uint8_t>& written) {
    return CollectSourceChunks(written.data(), written.size()).Layout;
}

// Chunks of one place are written in the order of the list, which is the source's order.
void AppendGroup(std::vector<uint8_t>& file, const std::vector<PlacedChunk>& placed,
                 ChunkPlace place) {
    for (const PlacedChunk& chunk : placed) {
        if (chunk.Place == place) {
            AppendChunkFrame(file, chunk.Type, chunk.Data.data(), chunk.Data.size());
        }
    }
}

void AppendFrame(std::vector<uint8_t>& file, const std::vector<uint8_t>& written,
                 const ChunkFrame& frame) {
    const auto begin = written.begin() + static_cast<ptrdiff_t>(frame.Offset);
    file.insert(file.end(), begin, begin + static_cast<ptrdiff_t>(frame.FramedSize()));
}

// The written file with the groups put in: the first group after IHDR, the second before the
// first IDAT, the last before IEND.
std::vector<uint8_t> InsertGroups(const std::vector<uint8_t>& written,
                                  const std::vector<PlacedChunk>& placed) {
    // Whatever precedes the first chunk is copied first, so the written file must be at least that
    // long.
    std::vector<uint8_t> file(written.begin(), written.begin() + kFirstChunkOffset);
    size_t bytes = written.size();
    for (const PlacedChunk& chunk : placed) {
        // Besides its data a chunk takes 12 bytes: four each for length, type and CRC. A 9-byte
        // pHYs therefore adds 21.
        bytes += 12 + chunk.Data.size();
    }
    file.reserve(bytes);
    bool sawImageData = false;
    size_t at = kFirstChunkOffset;
    ChunkFrame frame;
    while (NextChunkFrame(written.data(), written.size(), at, frame)) {
        // The flag limits the group to the first IDAT; image data may span several, which must
        // stay consecutive, and the group must not be repeated.
        if (TypeIs(frame.Type, kChunkIDAT) && !sawImageData) {
            AppendGroup(file, placed, ChunkPlace::BeforeImageData);
            sawImageData = true;
        }
        if (TypeIs(frame.Type, kChunkIEND)) {
            AppendGroup(file, placed, ChunkPlace::AfterImageData);
        }
        // The frame's own copy stands between the insertions: groups tied to IDAT and IEND go in
        // ahead of it, the one tied to IHDR after it, since IHDR has to come first.
        AppendFrame(file, written, frame);
        if (TypeIs(frame.Type, kChunkIHDR)) {
            AppendGroup(file, placed, ChunkPlace::BeforePalette);
        }
    }
    return file;
}

}  // namespace

ChunkCarryResult CarryChunks(const std::vector<uint8_t>& written, const SourceChunks& source,
                             ChunkStrip strip, bool samePixels) {
    ChunkCarryResult result;
    // With nothing to carry or report, the written file is returned as it is, without being
    // parsed.
    if (source.Chunks.empty() && source.Unreadable.empty()) {
        result.File = written;
        return result;
    }
    const ImageLayout to = WrittenLayout(written);
    std::vector<PlacedChunk> placed;
    for (const SourceChunk& chunk : source.Chunks) {
        const KnownType* known = FindKnownType(chunk.Type);
        PlacedChunk carried;
        // The strip level is tested first, so no data is copied or translated for a chunk that
        // goes anyway. Both reasons end in the same Dropped list.
        if (Stripped(known, strip) ||
            !CarriedData(chunk, known, source, to, samePixels, carried.Data)) {
            AddDropped(result.Dropped, chunk.Type);
            continue;
        }
        carried.Type = chunk.Type;
        carried.Place = PlaceOf(chunk, known);
        // Without a palette the first two groups are one, and the chunks keep their order.
        if (to.Palette.empty() && carried.Place == ChunkPlace::BeforeImageData) {
            carried.Place = ChunkPlace::BeforePalette;
        }
        placed.push_back(std::move(carried));
    }
    // Unreadable chunks have no data to carry, so their types are only reported, sharing the
    // duplicate check with the loop above.
    for (const TChunkType& type : source.Unreadable) {
        AddDropped(result.Dropped, type);
    }
    result.File = placed.empty() ? written : InsertGroups(written, placed);
    return result;
}

// Only All needs a test here, because the table lets iCCP through the Safe level. The first iCCP
// decides; with none, the space is Unknown. Whether the profile fits the written layout is not
// considered, so CarryChunks may still drop it.
ProfileSpace KeptProfileSpace(const SourceChunks& source, ChunkStrip strip) {
    if (strip == ChunkStrip::All) {
        return ProfileSpace::Unknown;
    }
    for (const SourceChunk& chunk : source.Chunks) {
        if (TypeIs(chunk.Type, kChunkiCCP)) {
            return ProfileSpaceOf(chunk.Data);
        }
    }
    return ProfileSpace::Unknown;
}
