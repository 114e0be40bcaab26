/*
 * Overflow-checked sums and products that turn a failed check into UINT64_MAX instead of a
 * wrapped, too-small number.
 */
#include "app/fix/ImageMemory.h"

#include "png/CheckedSize.h"

uint64_t SaturatingMul(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    return CheckedMul(a, b, product) ? product : UINT64_MAX;
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    return CheckedAdd(a, b, sum) ? sum : UINT64_MAX;
}
