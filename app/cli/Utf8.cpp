/*
 * Checks UTF-8 one sequence at a time. The lead byte gives the length and narrows the range of the
 * second byte; later bytes need only the continuation pattern. Whole texts are checked by stepping
 * from one sequence to the next.
 */
#include "app/cli/Utf8.h"

namespace {

size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    // 0xC0 and 0xC1 are left out: they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// The second byte's range depends on the first: it rules out overlong forms, surrogates and
// code points above U+10FFFF.
bool SecondByteFits(unsigned char lead, unsigned char second) {
    switch (lead) {
        case 0xE0:
            return second >= 0xA0 && second <= 0xBF;
        // ED A0 80 would be U+D800, the first surrogate.
        case 0xED:
            return second >= 0x80 && second <= 0x9F;
        case 0xF0:
            return second >= 0x90 && second <= 0xBF;
        case 0xF4:
            return second >= 0x80 && second <= 0x8F;
        default:
            return (second & 0xC0) == 0x80;
    }
}

}  // namespace

size_t Utf8SequenceAt(std::string_view text, size_t at) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t length = SequenceLength(bytes[at]);
    // Must come before any later byte is read: E2 82 at the end needs three bytes and has two, so
    // it gives 0.
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    if (length > 1 && !SecondByteFits(bytes[at], bytes[at + 1])) {
        return 0;
    }
    for (size_t k = 2; k < length; ++k) {
        if ((bytes[at + k] & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

bool IsValidUtf8(const std::string& text) {
    // An empty text is valid.
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceAt(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}
