// Times our code and its peer in the same iterations, alternating which goes first, so both
// meet the same machine state. The benchmark's own time is ours; the peer's time and the
// ratios are counters, which repetitions aggregate like the time (median, mean, spread).
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

struct PairedTotals {
    double Ours = 0;  // seconds
    double Peer = 0;
    int64_t Iterations = 0;
};

template <class Work>
double SecondsOf(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - start).count();
}

// ours and peer are callables; prepareOurs and preparePeer run untimed right before the side
// they belong to.
template <class Ours, class Peer, class PrepareOurs, class PreparePeer>
PairedTotals RunPaired(benchmark::State& state, Ours&& ours, Peer&& peer, PrepareOurs&& prepareOurs,
                       PreparePeer&& preparePeer) {
    PairedTotals totals;
    bool oursFirst = true;
    for (auto _ : state) {
        double oursTime = 0;
        double peerTime = 0;
        if (oursFirst) {
            prepareOurs();
            oursTime = SecondsOf(ours);
            preparePeer();
            peerTime = SecondsOf(peer);
        } else {
            preparePeer();
            peerTime = SecondsOf(peer);
            prepareOurs();
            oursTime = SecondsOf(ours);
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(oursTime);
        totals.Ours += oursTime;
        totals.Peer += peerTime;
        ++totals.Iterations;
    }
    return totals;
}

template <class Ours, class Peer>
PairedTotals RunPaired(benchmark::State& state, Ours&& ours, Peer&& peer) {
    return RunPaired(
        state, ours, peer, [] {}, [] {});
}

// Milliseconds per iteration of both sides.
inline void ReportMilliseconds(benchmark::State& state, const PairedTotals& totals,
                               const char* peerName) {
    const double n = static_cast<double>(totals.Iterations);
    state.counters["ours_ms"] = 1e3 * totals.Ours / n;
    state.counters[std::string(peerName) + "_ms"] = 1e3 * totals.Peer / n;
}
