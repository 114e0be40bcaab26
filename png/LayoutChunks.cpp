/*
 * Rewrites bKGD and sBIT data for another pixel layout and finds the colour space of an iCCP
 * profile. Both translations run in two steps: a helper checks the data against the source layout
 * and brings it to a common form (three 16-bit samples, or four bit counts), then the public
 * function narrows that form to the target layout. The output vector is meaningful only when true
 * is returned.
 */
#include "png/LayoutChunks.h"

#include "png/format/PngFormat.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// A background as three 16-bit samples, each the full range of the source's depth spread over
// 0-65535 (exact for depths 1, 2, 4, 8 and 16: 65535 is a multiple of 3, 15 and 255).
using Colour16 = std::array<uint32_t, 3>;

// The largest sample at a depth: 15 at depth 4. Depth 0 gives 0, which callers must rule out
// before dividing by the result.
uint32_t SampleMax(uint8_t depth) {
    return depth >= kDepth16 ? 65535u : (1u << depth) - 1u;
}

// High byte first. The caller has already checked that two bytes are there.
uint32_t Read16(const std::vector<uint8_t>& data, size_t at) {
    return uint32_t{data[at]} << 8 | data[at + 1];
}

bool BackgroundColour(const std::vector<uint8_t>& data, const ImageLayout& from, Colour16& out) {
    if (from.ColorType == kColorPalette) {
        if (data.size() != 1 || data[0] >= from.Palette.size()) {
            return false;
        }
        const auto& entry = from.Palette[data[0]];
        // Multiplying by 257 repeats the byte in both halves, 0x80 becoming 0x8080, so the high
        // byte gives the entry back unchanged.
        out = {entry[0] * 257u, entry[1] * 257u, entry[2] * 257u};
        return true;
    }
    const uint32_t top = SampleMax(from.BitDepth);
    // A top of 0 would divide by zero below, and SampleMax treats depths above 16 as 16.
    if (top == 0 || from.BitDepth > kDepth16) {
        return false;
    }
    // At depth 4 the scale is 65535 / 15 = 4369, so a grey of 7 becomes 30583, which is 0x7777.
    // Samples above top are refused, which keeps the product within 16 bits.
    const uint32_t scale = 65535 / top;
    if (!IsColourType(from.ColorType)) {
        if (data.size() != 2 || Read16(data, 0) > top) {
            return false;
        }
        out.fill(Read16(data, 0) * scale);
        return true;
    }
    if (data.size() != 6) {
        return false;
    }
    for (size_t i = 0; i < 3; ++i) {
        if (Read16(data, 2 * i) > top) {
            return false;
        }
        out[i] = Read16(data, 2 * i) * scale;
    }
    return true;
}

// A 16-bit sample at the given depth: 16 as it is, 8 its high byte, below 8 only when exact.
bool SampleAtDepth(uint32_t sample16, uint8_t depth, uint32_t& out) {
    if (depth == kDepth16) {
        out = sample16;
        return true;
    }
    const uint32_t byte = sample16 >> 8;
    if (depth == kDepth8) {
        out = byte;
        return true;
    }
    // Depth 0 must not reach the division, as SampleMax(0) is 0.
    if (depth == 0 || depth > kDepth8) {
        return false;
    }
    // Depth 2 gives a step of 85: byte 170 becomes sample 2, while 128 lies between two levels and
    // is refused.
    const uint32_t step = 255 / SampleMax(depth);
    if (byte % step != 0) {
        return false;
    }
    out = byte / step;
    return true;
}

void Append16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Compares high bytes, since palette entries have 8 bits. Among duplicate entries the lowest index
// wins; without a match out is left as it was.
bool PaletteBackground(const Colour16& colour, const ImageLayout& to, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < to.Palette.size(); ++i) {
        const auto& entry = to.Palette[i];
        if (entry[0] == colour[0] >> 8 && entry[1] == colour[1] >> 8 &&
            entry[2] == colour[2] >> 8) {
            out.assign(1, static_cast<uint8_t>(i));
            return true;
        }
    }
    return false;
}

// Significant bits of the source as red, green, blue (grey counts for all three) and alpha, 0
// for a channel the source has not.
bool SourceSignificantBits(const std::vector<uint8_t>& data, const ImageLayout& from,
                           std::array<uint8_t, 4>& bits) {
    // A palette image's bit depth is that of its indexes; its colours have 8 bits.
    const uint8_t top = from.ColorType == kColorPalette ? 8 : from.BitDepth;
    const auto fits = [&](uint8_t value) { return value >= 1 && value <= top; };
    // Empty data passes this test and is caught by the size check below.
    if (!std::all_of(data.begin(), data.end(), fits)) {
        return false;
    }
    const size_t colours = IsColourType(from.ColorType) ? 3 : 1;
    const bool alpha = from.ColorType == kColorGreyAlpha || from.ColorType == kColorRgba;
    if (data.size() != colours + (alpha ? 1 : 0)) {
        return false;
    }
    for (size_t i = 0; i < 3; ++i) {
        bits[i] = data[colours == 3 ? i : 0];
    }
    // 0 can mark missing alpha because a count of 0 in the data was refused above.
    bits[3] = alpha ? data[colours] : 0;
    return true;
}

}  // namespace

// Palette type 3 has this bit too, so the background functions deal with palettes before asking.
bool IsColourType(uint8_t colorType) {
    return (colorType & 2) != 0;
}

bool TranslateBackground(const std::vector<uint8_t>& data, const ImageLayout& from,
                         const ImageLayout& to, std::vector<uint8_t>& out) {
    Colour16 colour{};
    if (!BackgroundColour(data, from, colour)) {
        return false;
    }
    if (to.ColorType == kColorPalette) {
        return PaletteBackground(colour, to, out);
    }
    out.clear();
    if (!IsColourType(to.ColorType)) {
        uint32_t grey = 0;
        // Only a neutral colour can become a grey level. Grey 7 at depth 4 arrives as 0x7777 and
        // leaves at depth 8 as the bytes 0x00 0x77.
        if (colour[0] != colour[1] || colour[1] != colour[2] ||
            !SampleAtDepth(colour[0], to.BitDepth, grey)) {
            return false;
        }
        Append16(out, grey);
        return true;
    }
    for (uint32_t sample16 : colour) {
        uint32_t sample = 0;
        if (!SampleAtDepth(sample16, to.BitDepth, sample)) {
            return false;
        }
        Append16(out, sample);
    }
    return true;
}

bool TranslateSignificantBits(const std::vector<uint8_t>& data, const ImageLayout& from,
                              const ImageLayout& to, std::vector<uint8_t>& out) {
    std::array<uint8_t, 4> bits{};
    if (!SourceSignificantBits(data, from, bits)) {
        return false;
    }
    const uint8_t top = to.ColorType == kColorPalette ? 8 : to.BitDepth;
    const auto within = [top](uint8_t value) { return std::min(value, top); };
    // Alpha the source had only through a palette's tRNS has 8-bit values.
    const uint8_t alpha = within(bits[3] != 0 ? bits[3] : 8);
    out.clear();
    if (IsColourType(to.ColorType)) {
        for (size_t i = 0; i < 3; ++i) {
            out.push_back(within(bits[i]));
        }
    } else {
        // One grey channel stands for three, so it takes the most precise: 5, 6, 5 becomes 6, or 4
        // when the target depth is 4.
        out.push_back(within(std::max({bits[0], bits[1], bits[2]})));
    }
    if (to.ColorType == kColorGreyAlpha || to.ColorType == kColorRgba) {
        out.push_back(alpha);
    }
    return true;
}

ProfileSpace ProfileSpaceOf(const std::vector<uint8_t>& iccp) {
    // Keyword, its zero byte, the compression method, then the zlib stream of the profile, whose
    // header's bytes 16-19 name its colour space.
    const auto end = std::find(iccp.begin(), iccp.end(), uint8_t{0});
    // The method byte must be present and 0, the deflate method; this also keeps start within the
    // data.
    if (end == iccp.end() || iccp.end() - end < 2 || end[1] != 0) {
        return ProfileSpace::Unknown;
    }
    const size_t start = static_cast<size_t>(end - iccp.begin()) + 2;
    // Only the first 20 bytes are inflated, so the profile's full size does not matter.
    std::array<uint8_t, 20> head{};
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return ProfileSpace::Unknown;
    }
    stream.next_in = const_cast<Bytef*>(iccp.data() + start);
    stream.avail_in = static_cast<uInt>(iccp.size() - start);
    stream.next_out = head.data();
    stream.avail_out = static_cast<uInt>(head.size());
    int result = Z_OK;
    // Ends once head is full or on any result but Z_OK: the end of the stream, damaged data, or
    // input that runs out.
    while (stream.avail_out > 0 && result == Z_OK) {
        result = inflate(&stream, Z_NO_FLUSH);
    }
    inflateEnd(&stream);
    // Fewer than 20 bytes came out, so the colour space field is incomplete.
    if (stream.avail_out > 0) {
        return ProfileSpace::Unknown;
    }
    if (std::memcmp(head.data() + 16, "RGB ", 4) == 0) {
        return ProfileSpace::Rgb;
    }
    if (std::memcmp(head.data() + 16, "GRAY", 4) == 0) {
        return ProfileSpace::Grey;
    }
    return ProfileSpace::Unknown;
}
