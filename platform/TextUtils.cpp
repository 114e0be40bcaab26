/*
 * Builds and compares short texts byte by byte without the C locale, so results are the same on
 * every system, and UTF-8 bytes outside ASCII pass through unchanged.
 */
#include "platform/TextUtils.h"

#include <algorithm>
#include <cstring>

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string FormatText(const std::string& format, const std::string& value) {
    std::string::size_type at = format.find("%s");
    if (at == std::string::npos) {
        return format;
    }
    std::string result = format;
    // The result is not searched again, so a "%s" inside value stays as it is.
    result.replace(at, 2, value);
    return result;
}

std::string IntToStr(int64_t value) {
    return std::to_string(value);
}

std::string IntToHex(int32_t value, int digits) {
    static const char kHexDigits[] = "0123456789ABCDEF";
    // Negative numbers show their 32-bit two's complement, so -1 is eight F's whatever the
    // minimum asked for.
    uint32_t bits = static_cast<uint32_t>(value);
    // Digits are collected lowest first and padded at that end, then reversed: 26 with 4 digits
    // gives "A1", "A100", "001A". The loop body runs once even for 0, which gives "0".
    std::string text;
    do {
        text.push_back(kHexDigits[bits & 0xF]);
        bits >>= 4;
    } while (bits != 0);
    if (digits > 0 && text.size() < static_cast<size_t>(digits)) {
        text.append(static_cast<size_t>(digits) - text.size(), '0');
    }
    std::reverse(text.begin(), text.end());
    return text;
}

std::string LowerCaseAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), LowerAscii);
    return text;
}

bool SameTextAscii(const std::string& a, const std::string& b) {
    // Sizes must be compared first, because std::equal reads as many bytes of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
