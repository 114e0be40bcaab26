#!/usr/bin/env python3
"""Prints the medians of a qx_bench JSON output (--benchmark_out) as one line per benchmark."""
import json
import sys

COUNTERS = ("MPps_ratio", "time_ratio", "size_ratio", "ours_MPps", "libpng_MPps", "ours_ms",
            "libpng_ms", "memcpy_ms", "ring_ms", "GBps", "ours_Bpp", "libpng_Bpp", "extra_Bpp")


def main(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    # Medians when the run had repetitions, else the single runs.
    medians = [r for r in runs if r.get("aggregate_name") == "median"]
    for run in medians or [r for r in runs if r.get("run_type") == "iteration"]:
        name = run["run_name"].replace("/manual_time", "").replace("/iterations:1", "")
        values = " ".join(f"{key}={run[key]:.3f}" for key in COUNTERS if key in run)
        print(f"{name:40} {values}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: summarize.py RESULTS.json")
    main(sys.argv[1])
