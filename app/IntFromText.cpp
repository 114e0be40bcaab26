#include "app/IntFromText.h"

#include <optional>
#include <string_view>

#include "platform/TextUtils.h"

namespace {

// Hexadecimal digits as an unsigned 32-bit pattern. Leading zeros carry no bits, so only a
// value that needs more than 32 bits is refused.
std::optional<uint32_t> ParseHexDigits(std::string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : digits) {
        int digit = HexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<uint64_t>(digit);
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    return static_cast<uint32_t>(value);
}

// Decimal digits as a magnitude; anything beyond 2^31 cannot be an int32 with either sign, so
// parsing stops there and 64 bits never overflow.
std::optional<uint64_t> ParseDecimalDigits(std::string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    constexpr uint64_t kLimit = uint64_t{1} << 31;
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > kLimit) {
            return std::nullopt;
        }
    }
    return value;
}

// The length of a hexadecimal prefix at the start of the text, 0 when there is none.
size_t HexPrefixLength(std::string_view text) {
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
        return 1;
    }
    if (text.starts_with("0x") || text.starts_with("0X")) {
        return 2;
    }
    return 0;
}

std::optional<int32_t> ParseInteger(std::string_view text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    text.remove_prefix(start);
    bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (size_t prefix = HexPrefixLength(text)) {
        std::optional<uint32_t> bits = ParseHexDigits(text.substr(prefix));
        if (!bits) {
            return std::nullopt;
        }
        // Negated as an unsigned pattern: "-$80000000" stays 0x80000000 without overflow.
        uint32_t pattern = negative ? 0u - *bits : *bits;
        return static_cast<int32_t>(pattern);
    }
    std::optional<uint64_t> magnitude = ParseDecimalDigits(text);
    if (!magnitude) {
        return std::nullopt;
    }
    int64_t value = negative ? -static_cast<int64_t>(*magnitude) : static_cast<int64_t>(*magnitude);
    if (value > INT32_MAX || value < INT32_MIN) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t IntFromText(const std::string& text, int32_t defaultValue) {
    return ParseInteger(text).value_or(defaultValue);
}
