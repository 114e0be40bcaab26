// IntFromText against an independent reading of the same rule: optional spaces, one optional
// sign, then decimal digits within 32 bits with sign, or a "$", "x", "X", "0x" or "0X" prefix
// and hexadecimal digits within 32 bits (negated as a bit pattern); anything else gives the
// default. The reference uses a regular expression and the C library's conversions.
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

#include "app/IntFromText.h"
#include "fuzz/FuzzSupport.h"

using fuzzsupport::Check;

namespace {

// libstdc++'s regular expressions recurse per character; longer texts are checked only for
// the default rule below.
constexpr size_t kLongestReferenceText = 200;

std::optional<unsigned long long> Digits(const std::string& digits, int base) {
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(digits.c_str(), &end, base);
    if (errno == ERANGE || end != digits.c_str() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<int32_t> ReferenceValue(const std::string& text) {
    static const std::regex rule(R"(^ *([+-]?)(?:(\$|0[xX]|[xX])([0-9A-Fa-f]+)|([0-9]+))$)");
    std::smatch match;
    if (!std::regex_match(text, match, rule)) {
        return std::nullopt;
    }
    bool negative = match[1] == "-";
    if (match[3].matched) {
        std::optional<unsigned long long> bits = Digits(match[3].str(), 16);
        if (!bits || *bits > 0xFFFFFFFFull) {
            return std::nullopt;
        }
        auto pattern = static_cast<uint32_t>(*bits);
        return static_cast<int32_t>(negative ? 0u - pattern : pattern);
    }
    std::optional<unsigned long long> magnitude = Digits(match[4].str(), 10);
    if (!magnitude || *magnitude > (negative ? 2147483648ull : 2147483647ull)) {
        return std::nullopt;
    }
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(*magnitude)
                                         : static_cast<int64_t>(*magnitude));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int32_t withZero = IntFromText(text, 0);
    const int32_t withOne = IntFromText(text, 1);
    // The default shows through only when the text is refused, and then in both calls.
    Check(withZero == withOne || (withZero == 0 && withOne == 1),
          "the default leaked into a value that was read");
    if (size <= kLongestReferenceText) {
        std::optional<int32_t> expected = ReferenceValue(text);
        Check(expected ? withZero == *expected && withOne == *expected
                       : withZero == 0 && withOne == 1,
              "IntFromText disagrees with the reference reading");
    }
    return 0;
}
