// Text and path helpers: each helper is checked against a table of inputs with the results a
// user of the settings file and the folder scan must see.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "platform/Paths.h"
#include "platform/TextUtils.h"

namespace {

TEST(TextUtils, IntToHexPadsAndShowsTwosComplement) {
    struct Case {
        int32_t value;
        int digits;
        const char* expected;
    };
    const Case cases[] = {
        {255, 6, "0000FF"},
        {-1, 6, "FFFFFFFF"},
        {0, 6, "000000"},
        {0, 0, "0"},
        {10, 1, "A"},
        {0xABCDEF, 2, "ABCDEF"},
        {0xFFFFFF, 6, "FFFFFF"},
        {1, 8, "00000001"},
        {INT32_MIN, 6, "80000000"},
        {INT32_MAX, 6, "7FFFFFFF"},
        {-256, 6, "FFFFFF00"},
        {0x1000000, 6, "1000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntToHex(c.value, c.digits), c.expected) << c.value << " with " << c.digits;
    }
}

TEST(TextUtils, IntToStrCoversTheWholeRange) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-42), "-42");
    EXPECT_EQ(IntToStr(INT64_MAX), "9223372036854775807");
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
}

TEST(TextUtils, FormatTextReplacesOnlyTheFirstPlaceholder) {
    struct Case {
        const char* format;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"処理：%s", "a.png", "処理：a.png"},
        {"%s", "", ""},
        {"no placeholder", "x", "no placeholder"},
        {"%s and %s", "one", "one and %s"},
        // A value that itself holds "%s" is inserted as it is, not expanded again.
        {"[%s]", "%s%s", "[%s%s]"},
        {"100%", "x", "100%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatText(c.format, c.value), c.expected) << c.format;
    }
}

TEST(TextUtils, CaseFoldingTouchesAsciiLettersOnly) {
    EXPECT_EQ(LowerCaseAscii("IMAGE.PNG"), "image.png");
    EXPECT_EQ(LowerCaseAscii("Ä.BMP"), "Ä.bmp");          // UTF-8 bytes stay as they are
    EXPECT_EQ(LowerCaseAscii("ＰＮＧ@[]"), "ＰＮＧ@[]");  // full-width letters, punctuation

    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"ColorFillEnable", "colorfillenable", true},
        {"PNGLevel", "pnglevel", true},
        {"", "", true},
        {"a", "a ", false},
        {"@", "`", false},  // 0x40 and 0x60 differ by the case bit but are not letters
        {"[", "{", false},
        {"\xC3\xA4", "\xC3\x84", false},  // ä and Ä: not ASCII, so not folded
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameTextAscii(c.a, c.b), c.same) << c.a << " / " << c.b;
    }
}

TEST(Paths, PartsOfAPath) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"/a/b/c.png", "/a/b/", "c.png", ".png"},
        {"c.png", "", "c.png", ".png"},
        {"/a.b/c", "/a.b/", "c", ""},  // a full stop in a folder name is no extension
        {"/a/b.tar.gz", "/a/", "b.tar.gz", ".gz"},
        {"/a/.hidden", "/a/", ".hidden", ".hidden"},
        {"/a/b/", "/a/b/", "", ""},
        {"dir/name.", "dir/", "name.", "."},
        {"", "", "", ""},
        {"/", "/", "", ""},
        // Backslash and colon are ordinary name characters on this platform.
        {"C:\\x\\y.PNG", "", "C:\\x\\y.PNG", ".PNG"},
        {"/p/a:b.bmp", "/p/", "a:b.bmp", ".bmp"},
        {"/p/x.png\\y", "/p/", "x.png\\y", ".png\\y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    }
}

TEST(Paths, TrailingDelimiterIsAddedOnce) {
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"/a", "/a/"}, {"/a/", "/a/"}, {"/", "/"}, {"", "/"}, {"a\\", "a\\/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IncludeTrailingPathDelimiter(c.path), c.expected) << c.path;
    }
}

}  // namespace
