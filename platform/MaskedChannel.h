// Colour channels packed into a pixel word under a bit mask (16-bit and bit-field bitmaps), and
// the bit counts a device-independent bitmap may have.
#pragma once

#include <bit>
#include <cstdint>

// A channel of n bits becomes 8 bits by scaling its range onto 0..255 with rounding, so the
// full value is 255, an 8-bit channel passes unchanged, and 5- and 6-bit values survive the
// round trip through ReduceMaskedChannel.
inline uint8_t ExpandMaskedChannel(uint32_t word, uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    const uint64_t max = mask >> shift;
    const uint64_t value = (word & mask) >> shift;
    return static_cast<uint8_t>((value * 255 + max / 2) / max);
}

inline uint32_t ReduceMaskedChannel(uint32_t channel, uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    const uint64_t max = mask >> shift;
    const uint64_t value = (static_cast<uint64_t>(channel) * max + 127) / 255;
    return static_cast<uint32_t>(value << shift) & mask;
}

inline bool IsDibBitCount(uint32_t bitCount) {
    switch (bitCount) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            return true;
        default:
            return false;
    }
}
