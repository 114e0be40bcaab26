// A small map from pixel words to the numbers 0-255, for counting the colours of an image and
// for turning its pixels into palette indexes. Open addressing in a table four times larger
// than the most entries it takes, so a look-up probes about one slot.
#pragma once

#include <array>
#include <cstdint>

class ColorIndex {
public:
    static constexpr uint32_t kMaxEntries = 256;
    static constexpr int kNotFound = -1;

    // The number given to the word, or kNotFound.
    int Find(uint32_t word) const {
        for (uint32_t slot = SlotOf(word);; slot = (slot + 1) & kSlotMask) {
            if (numbers_[slot] == kEmpty) {
                return kNotFound;
            }
            if (words_[slot] == word) {
                return numbers_[slot];
            }
        }
    }

    // Gives the word the next number unless it has one; false (nothing added) when the map is
    // full and the word is new.
    bool Add(uint32_t word, int& number) {
        uint32_t slot = SlotOf(word);
        for (; numbers_[slot] != kEmpty; slot = (slot + 1) & kSlotMask) {
            if (words_[slot] == word) {
                number = numbers_[slot];
                return true;
            }
        }
        if (size_ == kMaxEntries) {
            return false;
        }
        words_[slot] = word;
        numbers_[slot] = static_cast<int16_t>(size_);
        number = static_cast<int>(size_++);
        return true;
    }

    // Sets the number of a word not in the map yet (a palette being laid out).
    void Put(uint32_t word, int number) {
        uint32_t slot = SlotOf(word);
        while (numbers_[slot] != kEmpty && words_[slot] != word) {
            slot = (slot + 1) & kSlotMask;
        }
        words_[slot] = word;
        numbers_[slot] = static_cast<int16_t>(number);
        ++size_;
    }

    uint32_t Size() const { return size_; }

private:
    static constexpr uint32_t kSlotBits = 10;
    static constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
    static constexpr int16_t kEmpty = -1;

    // Fibonacci hashing: the top bits of the product mix every bit of the word.
    static uint32_t SlotOf(uint32_t word) { return (word * 0x9E3779B1u) >> (32 - kSlotBits); }

    std::array<uint32_t, 1u << kSlotBits> words_{};
    std::array<int16_t, 1u << kSlotBits> numbers_ = MakeEmpty();
    uint32_t size_ = 0;

    static constexpr std::array<int16_t, 1u << kSlotBits> MakeEmpty() {
        std::array<int16_t, 1u << kSlotBits> slots{};
        slots.fill(kEmpty);
        return slots;
    }
};
