// Deflate blocks (RFC 1951) written from LZ77 symbols: stored, with the fixed codes, or with
// codes of their own, whichever is smallest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "png/optimize/SymbolStore.h"

// Appends bits to a byte vector, least significant bit first, as deflate packs them.
class DeflateBitWriter {
public:
    explicit DeflateBitWriter(std::vector<uint8_t>& out) : out_(out) {}

    void Bits(uint32_t value, unsigned count);
    // A Huffman code, which deflate packs from its most significant bit.
    void Code(uint32_t code, unsigned length);
    // Pads with zero bits to the next byte, as stored blocks and the end of a stream need.
    void AlignToByte();
    void Bytes(const uint8_t* data, size_t size);

private:
    std::vector<uint8_t>& out_;
    uint32_t pending_ = 0;
    unsigned pendingBits_ = 0;
};

// Writes store's symbols [first, end), which must not be empty, as one block: the smallest of
// a stored block, a dynamic block of them, and a fixed block of fixedParse's symbols for the
// same bytes (of store's own symbols when fixedParse is null).
void WriteSmallestBlock(const SymbolStore& store, size_t first, size_t end,
                        const SymbolStore* fixedParse, bool final, DeflateBitWriter& out);

// The last block of an empty stream: fixed codes, nothing but the end of the block.
void WriteEmptyFinalBlock(DeflateBitWriter& out);
