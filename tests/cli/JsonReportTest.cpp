// The pieces of the machine-readable report that are ours: telling UTF-8 from other bytes,
// and base64 for the exact bytes of a path.
#include "app/cli/JsonReport.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonReportText, Utf8IsToldFromOtherBytes) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain/ascii.png", true},
        {"\xe3\x82\xb9\xe3\x83\x97\xe3\x83\xa9\xe3\x82\xa4\xe3\x83\x88.png", true},  // スプライト
        {"\xf0\x9f\x8e\xa8", true},                                                  // U+1F3A8
        {"\xff", false},
        {"caf\xe9", false},           // Latin-1
        {"\xc3", false},              // cut sequence
        {"\xc0\xaf", false},          // overlong "/"
        {"\xe0\x80\xaf", false},      // overlong, three bytes
        {"\xed\xa0\x80", false},      // a surrogate
        {"\xf4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xe3\x82", false},
        {"a\x80z", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
    }
}

TEST(JsonReportText, Base64OfKnownBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(Base64(bytes), text);
    }
}

}  // namespace
