// Size arithmetic on values taken from files. Every product or sum that decides how much memory
// to allocate goes through these, so that an overflow is reported instead of wrapping round to
// a small buffer.
#pragma once

#include <cstdint>
#include <new>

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

// a * b, throwing std::bad_alloc when the product does not fit: for a size about to be
// allocated, where a product too large to count could not be had either.
inline uint64_t CheckedMulOrThrow(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    if (!CheckedMul(a, b, product)) {
        throw std::bad_alloc();
    }
    return product;
}

// a * b and a + b, or UINT64_MAX when the result does not fit: for sizes that are only
// compared with a budget, where a claim too large to count stands for more than any budget.
inline uint64_t SaturatingMul(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    return CheckedMul(a, b, product) ? product : UINT64_MAX;
}

inline uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    return CheckedAdd(a, b, sum) ? sum : UINT64_MAX;
}
