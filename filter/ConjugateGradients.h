// Conjugate gradients for a least-squares problem whose unknowns must stay between two bounds
// (colour values 0..255), on one to three right-hand sides at once that share the operator (the
// colour channels of the least-squares edge fill). Each channel has its own step sizes and
// stops on its own, so a channel's result is the same whether it is solved alone or beside
// others.
//
// The bounds are kept by rounds of an active-set method: at the start of a round every value
// that sits on a bound while the residual pushes it outwards is held there, preconditioned
// conjugate gradients (Jacobi: the operator's diagonal) run on the other values, and at the end
// of the round the values that left the bounds are clipped back, with the residual corrected by
// one more product. The operator must be symmetric and positive semi-definite.
//
// Vectors hold `count` floats per channel, one channel after the other. An entry whose inverse
// diagonal is 0 never moves (the edge fill's entries that are not unknowns). Sums of products
// run in double, one accumulator per channel, in the order of the entries, so results are the same
// bits on every run. Runs on the calling thread; the operator is called from it too.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

struct ConjugateGradientLimits {
    int Rounds = 0;              // active-set rounds
    int IterationsPerRound = 0;  // conjugate gradient steps in each round
    // A channel's round ends when r.(r / d) over its free values has fallen to Tolerance^2
    // times its value at the start of the first round.
    double Tolerance = 0;
    float Lower = 0;
    float Upper = 0;
};

struct ConjugateGradientOutcome {
    std::array<int, 3> Iterations{};           // operator products per channel, clips included
    std::array<double, 3> RelativeResidual{};  // sqrt of r.(r / d) over free values, vs start
};

// The buffers the solver works in, owned by the caller: `count * channels` floats each, and
// `count * channels` bytes for Held, the values held on a bound in the current round.
struct ConjugateGradientVectors {
    float* Solution;  // in: the starting point, within the bounds; out: the solution
    float* Residual;  // in: right-hand side minus operator * start; overwritten
    float* Direction;
    float* Product;
    uint8_t* Held;
};

// apply(values, product) sets product = operator * values.
using OperatorProduct = std::function<void(const float* values, float* product)>;

// inverseDiagonal holds one float per entry: 1 over the operator's diagonal, or 0.
ConjugateGradientOutcome SolveWithConjugateGradients(uint64_t count, int channels,
                                                     const float* inverseDiagonal,
                                                     const ConjugateGradientVectors& vectors,
                                                     const OperatorProduct& apply,
                                                     const ConjugateGradientLimits& limits);
