// Size arithmetic on values taken from files. Every product or sum that decides how much memory
// to allocate goes through these, so that an overflow is reported instead of wrapping round to
// a small buffer.
#pragma once

#include <cstdint>

// out = a * b; false (out untouched) when the product does not fit in 64 bits.
inline bool CheckedMul(uint64_t a, uint64_t b, uint64_t& out) {
    uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) {
        return false;
    }
    out = product;
    return true;
}

// out = a + b; false (out untouched) when the sum does not fit in 64 bits.
inline bool CheckedAdd(uint64_t a, uint64_t b, uint64_t& out) {
    uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return false;
    }
    out = sum;
    return true;
}
