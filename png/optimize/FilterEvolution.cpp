/*
 * Searches for the mix of row filters whose filtered data compresses smallest. Every row is
 * filtered with all five types up front, so a trial only copies rows together and compresses them.
 * A population starts from the caller's seeds and their mutants; children bred from it then
 * displace its worst members until the trials or the patience run out, and the best mix is written
 * out as filtered rows. Seeding must come first, because breeding and the final choice both read
 * the population.
 */
#include "png/optimize/FilterEvolution.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "png/optimize/DeflateStreams.h"
#include "png/optimize/FilterStrategies.h"
#include "png/optimize/ScratchBuffer.h"

namespace {

constexpr int kFilterTypes = 5;

// xorshift64*: small, quick, and the same sequence everywhere.
class Random {
public:
    // The seed must not be zero: shifts and xors would leave the state at zero for good.
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    // Uniform enough for the search in [0, bound), bound > 0.
    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>((Next() >> 32) % bound); }

private:
    uint64_t state_;
};

// One mix: a filter type for each row, and the size of its compressed stream, where smaller is
// fitter.
struct Member {
    std::vector<uint8_t> Types;
    size_t Bytes = 0;
};

// Every row filtered with each of the five types, so that a trial is assembled by copies.
class FilteredRows {
public:
    // The row size includes the filter type byte that leads each row. The cast relies on the first
    // five FilterStrategy values being the filter types 0-4 in order.
    FilteredRows(const Scanlines& lines, size_t stride) : rowBytes_(lines.RowBytes + 1) {
        for (int type = 0; type < kFilterTypes; ++type) {
            FilterScanlines(lines, stride, static_cast<FilterStrategy>(type), byType_[type]);
        }
    }

    // PNG filters predict from unfiltered neighbours, so a row's filtered bytes do not depend on
    // the types of other rows, and row y lies at the same offset in all five versions. Each entry
    // of types must be 0-4, as it picks the version.
    void Assemble(const std::vector<uint8_t>& types, std::vector<uint8_t>& out) const {
        out.resize(rowBytes_ * types.size());
        for (size_t y = 0; y < types.size(); ++y) {
            const size_t at = y * rowBytes_;
            std::memcpy(out.data() + at, byType_[types[y]].data() + at, rowBytes_);
        }
    }

private:
    size_t rowBytes_;
    std::array<std::vector<uint8_t>, kFilterTypes> byType_;
};

class Evolution {
public:
    Evolution(const Scanlines& lines, size_t stride, const FilterEvolution& settings)
        : rows_(lines, stride), settings_(settings), height_(lines.Height) {}

    // Needs at least one seed, since mutants are drawn from members already admitted. Seeds beyond
    // the population's size are ignored and repeated ones skipped; seeds are scored without regard
    // to the budget, though they count towards it.
    void Seed(const std::vector<std::vector<uint8_t>>& seeds) {
        for (const std::vector<uint8_t>& types : seeds) {
            if (static_cast<int>(population_.size()) >= settings_.Population)
                break;
            if (!Known(types))
                Admit(types);
        }
        // Mutants of the seeds fill the rest, so that crossover has material to mix.
        for (int tries = 0; static_cast<int>(population_.size()) < settings_.Population &&
                            tries < settings_.Population * 4 && Budget();
             ++tries) {
            // Tries are capped because a low image may not have enough different mixes: one row
            // allows only five, so a population of 16 would never fill.
            std::vector<uint8_t> types = population_[random_.Below(Size())].Types;
            Mutate(types);
            if (!Known(types))
                Admit(types);
        }
    }

    void Run() {
        int sinceBest = 0;
        while (Budget() && sinceBest < settings_.Patience && Size() > 0) {
            std::vector<uint8_t> child = Child();
            // A repeat costs no compression but still uses up patience, so the search ends even
            // when breeding yields nothing new.
            if (Known(child)) {
                ++sinceBest;
                continue;
            }
            const size_t best = population_[Best()].Bytes;
            const size_t bytes = Score(child);
            // Only a child strictly smaller than the best so far restores the patience; one that
            // merely beats the worst member does not.
            sinceBest = bytes < best ? 0 : sinceBest + 1;
            const size_t worst = Worst();
            // The population keeps its size, and since the worst is never smaller than the best, a
            // new best always gets in.
            if (bytes < population_[worst].Bytes) {
                population_[worst] = Member{std::move(child), bytes};
            }
        }
    }

    void WriteBest(std::vector<uint8_t>& out) const {
        rows_.Assemble(population_[Best()].Types, out);
    }

private:
    uint32_t Size() const { return static_cast<uint32_t>(population_.size()); }
    bool Budget() const { return evaluations_ < settings_.Evaluations; }

    size_t Score(const std::vector<uint8_t>& types) {
        ++evaluations_;
        rows_.Assemble(types, trial_);
        return CompressWithLibdeflate(trial_.data(), trial_.size(), settings_.Level, scratch_);
    }

    void Admit(const std::vector<uint8_t>& types) {
        const size_t bytes = Score(types);
        population_.push_back(Member{types, bytes});
    }

    bool Known(const std::vector<uint8_t>& types) const {
        return std::any_of(population_.begin(), population_.end(),
                           [&types](const Member& m) { return m.Types == types; });
    }

    // The first of the smallest, so that seeds win ties in their order.
    size_t Best() const {
        size_t best = 0;
        for (size_t i = 1; i < population_.size(); ++i) {
            if (population_[i].Bytes < population_[best].Bytes)
                best = i;
        }
        return best;
    }

    // Among equally large members the last is chosen, so earlier ones survive longer.
    size_t Worst() const {
        size_t worst = 0;
        for (size_t i = 1; i < population_.size(); ++i) {
            if (population_[i].Bytes >= population_[worst].Bytes)
                worst = i;
        }
        return worst;
    }

    // The better of two members drawn at random.
    const Member& Parent() {
        const Member& a = population_[random_.Below(Size())];
        const Member& b = population_[random_.Below(Size())];
        return b.Bytes < a.Bytes ? b : a;
    }

    std::vector<uint8_t> Child() {
        std::vector<uint8_t> child = Parent().Types;
        const bool cross = random_.Below(4) != 0;
        if (cross) {
            // Two-point crossover: a run of rows from the other parent.
            const std::vector<uint8_t>& other = Parent().Types;
            // Both ends are included: 3 and 6 copy four rows, and equal draws copy one.
            uint32_t from = random_.Below(height_);
            uint32_t to = random_.Below(height_);
            if (from > to)
                std::swap(from, to);
            std::copy(other.begin() + from, other.begin() + to + 1, child.begin() + from);
        }
        // A child without crossover is always mutated, as it would otherwise just copy its parent.
        // Of all children about a quarter are only mutated, three eighths only crossed, and three
        // eighths both.
        if (!cross || random_.Below(2) == 0) {
            Mutate(child);
        }
        return child;
    }

    // One row, or a run of rows, takes a type at random: runs matter because deflate's matches
    // span rows that share a type.
    void Mutate(std::vector<uint8_t>& types) {
        const auto type = static_cast<uint8_t>(random_.Below(kFilterTypes));
        const uint32_t at = random_.Below(height_);
        if (random_.Below(2) == 0) {
            types[at] = type;
            return;
        }
        // For 40 rows the run is 1-10 long; one of 10 starting at row 35 is cut off at the last
        // row. Below four rows the quarter is zero, and max keeps the bound valid.
        const uint32_t length = 1 + random_.Below(std::max<uint32_t>(1, height_ / 4));
        const uint32_t end = std::min(height_, at + length);
        std::fill(types.begin() + at, types.begin() + end, type);
    }

    FilteredRows rows_;
    FilterEvolution settings_;
    uint32_t height_;
    std::vector<Member> population_;
    // The fixed seed makes the same image and settings give the same result on every run.
    Random random_{0x9E3779B97F4A7C15ULL};
    int evaluations_ = 0;
    std::vector<uint8_t> trial_;
    ScratchBuffer scratch_;
};

}  // namespace

// Recovers a seed from filtered data by reading the byte that leads each row. An incomplete row at
// the end is ignored: with rowBytes 3, ten bytes give the types at 0 and 4.
std::vector<uint8_t> RowFilterTypes(const std::vector<uint8_t>& filtered, size_t rowBytes) {
    std::vector<uint8_t> types;
    const size_t step = rowBytes + 1;
    for (size_t at = 0; at + step <= filtered.size(); at += step) {
        types.push_back(filtered[at]);
    }
    return types;
}

// The result is never larger than the best admitted seed when compressed at the search's own
// level; at another level the order may differ.
void EvolveRowFilters(const Scanlines& lines, size_t stride,
                      const std::vector<std::vector<uint8_t>>& seeds,
                      const FilterEvolution& evolution, std::vector<uint8_t>& out) {
    Evolution search(lines, stride, evolution);
    search.Seed(seeds);
    search.Run();
    search.WriteBest(out);
}
