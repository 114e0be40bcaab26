// The LZ77 symbols of a parse in the order a block sends them: literals and matches of a
// length and a distance, as libdeflate keeps its sequences, but one entry per symbol, so that
// a block may begin at any symbol and the parses and block cuts speak of symbol indices. A
// store begins at a byte position of the input and each symbol covers the bytes after the one
// before; byte positions are kept for every kMarkEvery-th symbol and counted on from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct LzSymbol {
    uint16_t LitLen = 0;    // the literal's byte, or the match's length (3-258)
    uint16_t Distance = 0;  // 0 for a literal, else 1-32768

    bool IsLiteral() const { return Distance == 0; }
    size_t Bytes() const { return Distance == 0 ? 1 : LitLen; }
};

class SymbolStore {
public:
    // A store of no symbols yet, for the bytes of data from begin on.
    SymbolStore(const uint8_t* data, size_t begin) : data_(data), begin_(begin), end_(begin) {}

    void AddLiteral(uint8_t byte) { Add({byte, 0}); }
    void AddMatch(size_t length, size_t distance) {
        Add({static_cast<uint16_t>(length), static_cast<uint16_t>(distance)});
    }
    // Appends other's symbols, which must begin where this store's end.
    void Append(const SymbolStore& other);
    // Drops every symbol; the store begins where it did.
    void Clear();
    // Room for this many symbols at once (a parse has at most one a byte): a store grown by
    // doubling holds its old and new buffers together at its largest step. What the symbols do
    // not reach of a large reservation is never touched and takes no memory.
    void Reserve(size_t symbols) {
        symbols_.reserve(symbols);
        marks_.reserve(symbols / kMarkEvery + 1);
    }

    size_t Size() const { return symbols_.size(); }
    const LzSymbol& operator[](size_t i) const { return symbols_[i]; }
    const uint8_t* Data() const { return data_; }

    // The byte position of symbol i; that of the end for i == Size().
    size_t PositionOf(size_t i) const;
    // The bytes the symbols [first, end) stand for.
    size_t BytesIn(size_t first, size_t end) const { return PositionOf(end) - PositionOf(first); }

    static constexpr size_t kMarkEvery = 256;

private:
    void Add(LzSymbol symbol) {
        if (symbols_.size() % kMarkEvery == 0)
            marks_.push_back(end_);
        symbols_.push_back(symbol);
        end_ += symbol.Bytes();
    }

    const uint8_t* data_;
    size_t begin_;
    size_t end_;
    std::vector<LzSymbol> symbols_;
    std::vector<size_t> marks_;
};
