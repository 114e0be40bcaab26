#include "app/IntFromText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextCase {
    std::string text;
    int32_t expected;  // with the default 777
};

constexpr int32_t kDefault = 777;

TEST(IntFromText, ReadsEveryFormTheRuleNames) {
    const TextCase cases[] = {
        // Decimal, with and without sign.
        {"128", 128},
        {"0", 0},
        {"+42", 42},
        {"-42", -42},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", kDefault},
        {"-2147483649", kDefault},
        {"99999999999999999999999", kDefault},
        // Every hexadecimal prefix; digits in either case.
        {"$FF8000", 16744448},
        {"0xff8000", 16744448},
        {"0XFF8000", 16744448},
        {"xFF8000", 16744448},
        {"XfF8000", 16744448},
        {"16744448", 16744448},
        // Hexadecimal uses all 32 bits as a two's-complement value.
        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN},
        {"$7FFFFFFF", INT32_MAX},
        {"$100000000", kDefault},
        {"$000000FF", 255},
        {"$0000000000000000FFFFFFFF", -1},
        // A sign applies to hexadecimal too, negated without overflow.
        {"-$10", -16},
        {"+$10", 16},
        {"-$80000000", INT32_MIN},
        {"-$FFFFFFFF", 1},
        {"-0x1", -1},
        // Leading spaces are skipped; nothing else is.
        {" 128", 128},
        {"   -$10", -16},
        {"128 ", kDefault},
        {"\t128", kDefault},
        {"", kDefault},
        {"   ", kDefault},
        // Not numbers.
        {"FF8000", kDefault},
        {"abc", kDefault},
        {"12a", kDefault},
        {"$", kDefault},
        {"0x", kDefault},
        {"-", kDefault},
        {"+-5", kDefault},
        {"--5", kDefault},
        {"- 5", kDefault},
        {"$-5", kDefault},
        {"0x$5", kDefault},
        {"1.5", kDefault},
        {"1e3", kDefault},
        {std::string("12\0"
                     "3",
                     4),
         kDefault},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(IntFromText(c.text, kDefault), c.expected) << '"' << c.text << '"';
    }
}

}  // namespace
