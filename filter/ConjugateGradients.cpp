#include "filter/ConjugateGradients.h"

#include <algorithm>
#include <cmath>

namespace {

using ChannelSums = std::array<double, 3>;
using ChannelFlags = std::array<bool, 3>;

// One channel's part of the buffers.
struct Channel {
    uint64_t count;
    const float* inverseDiagonal;
    float* solution;
    float* residual;
    float* direction;
    float* product;
    uint8_t* held;
};

Channel ChannelOf(uint64_t count, const float* inverseDiagonal, const ConjugateGradientVectors& v,
                  size_t c) {
    const uint64_t base = static_cast<uint64_t>(c) * count;
    return {count,
            inverseDiagonal,
            v.Solution + base,
            v.Residual + base,
            v.Direction + base,
            v.Product + base,
            v.Held + base};
}

// The residual scaled by the preconditioner; 0 for a held value.
inline float Preconditioned(const Channel& ch, uint64_t e) {
    return ch.held[e] ? 0.0f : ch.residual[e] * ch.inverseDiagonal[e];
}

// A sum over the entries kept in eight interleaved partial sums that are added in a fixed order
// at the end: the same bits on every run, and independent additions the processor can overlap.
constexpr uint64_t kLanes = 8;

template <typename Term>
double SumOver(uint64_t count, Term term) {
    double lanes[kLanes] = {};
    uint64_t e = 0;
    for (; e + kLanes <= count; e += kLanes) {
        for (uint64_t k = 0; k < kLanes; ++k) {
            lanes[k] += term(e + k);
        }
    }
    for (; e < count; ++e) {
        lanes[e % kLanes] += term(e);
    }
    double sum = 0;
    for (double lane : lanes) {
        sum += lane;
    }
    return sum;
}

// r.(r / d) over the free values.
double FreeNorm(const Channel& ch) {
    return SumOver(ch.count, [&](uint64_t e) {
        return static_cast<double>(ch.residual[e]) * Preconditioned(ch, e);
    });
}

double Curvature(const Channel& ch) {
    return SumOver(ch.count, [&](uint64_t e) {
        return static_cast<double>(ch.direction[e]) * static_cast<double>(ch.product[e]);
    });
}

// Holds a value on a bound when the residual (minus the gradient) pushes it outwards.
void FindHeldValues(const Channel& ch, float lower, float upper) {
    for (uint64_t e = 0; e < ch.count; ++e) {
        const float x = ch.solution[e];
        const float r = ch.residual[e];
        ch.held[e] = (x <= lower && r <= 0.0f) || (x >= upper && r >= 0.0f);
    }
}

// Direction = preconditioned residual + beta * direction; a held value's direction is 0.
void NextDirection(const Channel& ch, float beta) {
    for (uint64_t e = 0; e < ch.count; ++e) {
        ch.direction[e] = Preconditioned(ch, e) + beta * ch.direction[e];
    }
}

// One step along the direction, returning the new free norm.
double StepAlong(const Channel& ch, float alpha) {
    for (uint64_t e = 0; e < ch.count; ++e) {
        ch.solution[e] += alpha * ch.direction[e];
        ch.residual[e] -= alpha * ch.product[e];
    }
    return FreeNorm(ch);
}

// Clips the values that left the bounds, leaving the change in the direction; true when any
// value moved.
bool ClipChannel(const Channel& ch, float lower, float upper) {
    bool moved = false;
    for (uint64_t e = 0; e < ch.count; ++e) {
        const float x = ch.solution[e];
        const float clipped = std::clamp(x, lower, upper);
        ch.direction[e] = clipped - x;
        ch.solution[e] = clipped;
        moved = moved || clipped != x;
    }
    return moved;
}

// One solve: the sizes, the buffers and the operator.
struct Problem {
    uint64_t count;
    int channels;
    const float* inverseDiagonal;
    const ConjugateGradientVectors& v;
    const OperatorProduct& apply;

    Channel operator[](size_t c) const { return ChannelOf(count, inverseDiagonal, v, c); }
    size_t Channels() const { return static_cast<size_t>(channels); }
};

bool AnyOf(const ChannelFlags& flags) {
    return flags[0] || flags[1] || flags[2];
}

// Conjugate gradients on the free values of the running channels until each reaches `stop` or
// the round's steps run out. Returns the channels that took a step.
ChannelFlags RunRound(const Problem& p, const ChannelSums& stop, ChannelFlags running, int steps,
                      ConjugateGradientOutcome& outcome) {
    ChannelFlags stepped{};
    ChannelSums norm{};
    for (size_t c = 0; c < p.Channels(); ++c) {
        norm[c] = FreeNorm(p[c]);
        running[c] = running[c] && norm[c] > stop[c];
        std::fill(p[c].direction, p[c].direction + p.count, 0.0f);
        if (running[c]) {
            NextDirection(p[c], 0.0f);
        }
    }
    for (int step = 0; step < steps && AnyOf(running); ++step) {
        p.apply(p.v.Direction, p.v.Product);
        for (size_t c = 0; c < p.Channels(); ++c) {
            if (!running[c]) {
                continue;
            }
            const double curvature = Curvature(p[c]);
            if (!(curvature > 0)) {
                running[c] = false;  // no descent left along this direction
                continue;
            }
            ++outcome.Iterations[c];
            stepped[c] = true;
            const double next = StepAlong(p[c], static_cast<float>(norm[c] / curvature));
            const float beta = static_cast<float>(next / norm[c]);
            norm[c] = next;
            running[c] = norm[c] > stop[c];
            if (running[c]) {
                NextDirection(p[c], beta);
            }
        }
    }
    return stepped;
}

// Clips the values of the running channels that left the bounds and corrects the residual by
// the operator times the change. Returns the channels where something moved.
ChannelFlags ClipToBounds(const Problem& p, const ChannelFlags& running, float lower, float upper,
                          ConjugateGradientOutcome& outcome) {
    ChannelFlags moved{};
    for (size_t c = 0; c < p.Channels(); ++c) {
        if (running[c]) {
            moved[c] = ClipChannel(p[c], lower, upper);
        } else {
            std::fill(p[c].direction, p[c].direction + p.count, 0.0f);
        }
    }
    if (!AnyOf(moved)) {
        return moved;
    }
    p.apply(p.v.Direction, p.v.Product);
    for (size_t c = 0; c < p.Channels(); ++c) {
        const Channel ch = p[c];
        for (uint64_t e = 0; e < p.count; ++e) {
            ch.residual[e] -= ch.product[e];
        }
        outcome.Iterations[c] += moved[c] ? 1 : 0;
    }
    return moved;
}

}  // namespace

ConjugateGradientOutcome SolveWithConjugateGradients(uint64_t count, int channels,
                                                     const float* inverseDiagonal,
                                                     const ConjugateGradientVectors& vectors,
                                                     const OperatorProduct& apply,
                                                     const ConjugateGradientLimits& limits) {
    const Problem p{count, channels, inverseDiagonal, vectors, apply};
    ConjugateGradientOutcome outcome;
    ChannelSums start{};
    ChannelSums stop{};
    ChannelFlags running{};
    for (size_t c = 0; c < p.Channels(); ++c) {
        std::fill(p[c].held, p[c].held + count, uint8_t{0});
        start[c] = FreeNorm(p[c]);
        stop[c] = limits.Tolerance * limits.Tolerance * start[c];
        running[c] = start[c] > 0;
    }
    // A channel is done after a round in which it neither stepped nor clipped.
    for (int round = 0; round < limits.Rounds && AnyOf(running); ++round) {
        for (size_t c = 0; c < p.Channels(); ++c) {
            if (running[c]) {
                FindHeldValues(p[c], limits.Lower, limits.Upper);
            }
        }
        const ChannelFlags stepped = RunRound(p, stop, running, limits.IterationsPerRound, outcome);
        const ChannelFlags moved = ClipToBounds(p, running, limits.Lower, limits.Upper, outcome);
        for (size_t c = 0; c < p.Channels(); ++c) {
            running[c] = running[c] && (stepped[c] || moved[c]);
        }
    }
    for (size_t c = 0; c < p.Channels(); ++c) {
        FindHeldValues(p[c], limits.Lower, limits.Upper);
        outcome.RelativeResidual[c] = start[c] > 0 ? std::sqrt(FreeNorm(p[c]) / start[c]) : 0.0;
    }
    return outcome;
}
