// The row filters of PNG standard, section 9.2, forward: the encoder's half of what
// RowFilters.cpp reverses. Shared by the image object's encoder and the optimising encoder, so
// both predict alike. Each reads raw (the packed row) and prev (the packed row above, zeros
// before the first row of an image or pass) and writes n bytes to out; s is the bytes of a
// pixel (at least 1), and bytes left of the first pixel count as zero. All arithmetic is modulo
// 256. Every output byte depends on unfiltered bytes only, so the loops carry no chain from
// byte to byte and the compiler can widen them. Pure functions: any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>

void FilterRowSub(const uint8_t* __restrict raw, uint8_t* __restrict out, size_t n, size_t s);
void FilterRowUp(const uint8_t* __restrict raw, const uint8_t* __restrict prev,
                 uint8_t* __restrict out, size_t n);
void FilterRowAverage(const uint8_t* __restrict raw, const uint8_t* __restrict prev,
                      uint8_t* __restrict out, size_t n, size_t s);
void FilterRowPaeth(const uint8_t* __restrict raw, const uint8_t* __restrict prev,
                    uint8_t* __restrict out, size_t n, size_t s);
