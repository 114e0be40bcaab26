#include "png/optimize/CanonicalCodes.h"

#include <array>

namespace {

constexpr unsigned kLongestCode = 15;

}  // namespace

void AssignCanonicalCodes(const unsigned* lengths, size_t n, unsigned maxBits, unsigned* codes) {
    std::array<unsigned, kLongestCode + 1> perLength{};
    for (size_t s = 0; s < n; ++s)
        ++perLength[lengths[s]];
    perLength[0] = 0;
    // The first code of each length follows the last code of the length before, one bit longer.
    std::array<unsigned, kLongestCode + 1> next{};
    unsigned code = 0;
    for (unsigned bits = 1; bits <= maxBits; ++bits) {
        code = (code + perLength[bits - 1]) << 1;
        next[bits] = code;
    }
    for (size_t s = 0; s < n; ++s)
        codes[s] = lengths[s] == 0 ? 0 : next[lengths[s]]++;
}
