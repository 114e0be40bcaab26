// Row kernels that move 8-bit samples between the layouts the pipeline converts between: the
// PNG's red, green, blue, alpha samples; the codec's blue, green, red buffer beside a separate
// alpha plane; and 32-bit pixel words (blue, green, red, fourth byte). Where the processor has
// SSSE3 they shuffle four pixels per step, chosen once when the program starts; elsewhere they
// are plain loops. Pointers must not overlap.
#pragma once

#include <cstddef>
#include <cstdint>

// n pixels of red, green, blue, alpha to blue, green, red (3 bytes each) and the alpha bytes.
void SplitRgbaToBgrAndAlpha(const uint8_t* rgba, uint8_t* bgr, uint8_t* alpha, size_t n);
// The reverse: blue, green, red and alpha bytes to red, green, blue, alpha.
void JoinBgrAndAlphaToRgba(const uint8_t* bgr, const uint8_t* alpha, uint8_t* rgba, size_t n);
// n blue, green, red pixels to 32-bit words with a zero fourth byte.
void WidenBgrToWords(const uint8_t* bgr, uint8_t* words, size_t n);
// n 32-bit words to blue, green, red pixels; the fourth bytes are dropped.
void NarrowWordsToBgr(const uint8_t* words, uint8_t* bgr, size_t n);
