// What the optimising encoder takes in memory for a picture, stated from its size before it
// runs, so that a batch can add it up with what the other steps of a fix take. Any thread may
// call it.
#pragma once

#include <cstdint>

// Beside the picture itself, for a width x height picture of sampleBytes (1 or 2) per sample
// at the effort (1-4; 0 for an effort out of range). Counts the format that takes the most,
// RGBA, and incompressible data, whose streams are as long as their input.
uint64_t OptimizePngMemory(uint64_t width, uint64_t height, int sampleBytes, int effort);

// The same for RecompressPng on a file whose samples are of sampleBytes: its scanlines as
// stored, their filtered data, the compressor's output and the stream, all at once.
uint64_t RecompressPngMemory(uint64_t width, uint64_t height, int sampleBytes, int effort);
