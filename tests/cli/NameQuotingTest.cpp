// How names and free text are made safe for a terminal: a table of names against the exact
// text expected (written as git writes such paths with core.quotePath off, plus octal escapes
// for C1 controls and bytes that are not UTF-8), and the progress bar showing such a name.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "app/cli/NameQuoting.h"
#include "app/cli/ProgressBar.h"

namespace {

struct QuotingCase {
    const char* what;
    std::string name;
    std::string printed;
};

TEST(NameQuoting, NamesArePrintedAsTheyAreOrQuotedWithEscapes) {
    using namespace std::string_literals;
    const QuotingCase cases[] = {
        {"plain", "sprites/hero.png", "sprites/hero.png"},
        {"spaces and punctuation", "my art/hero (1) 'final'.png", "my art/hero (1) 'final'.png"},
        {"printable UTF-8", "\xC3\xA9t\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC.png",
         "\xC3\xA9t\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC.png"},
        {"no-break space, the first printable after C1",
         "a\xC2\xA0"
         "b",
         "a\xC2\xA0"
         "b"},
        {"four-byte UTF-8", "\xF0\x9F\x8E\xA8.png", "\xF0\x9F\x8E\xA8.png"},
        {"empty", "", ""},
        {"forged line", "evil\nfixed: fake.png", R"("evil\nfixed: fake.png")"},
        {"colour escape", "\x1B[31mred.png", R"("\033[31mred.png")"},
        {"named C escapes", "\a\b\t\n\v\f\r", R"("\a\b\t\n\v\f\r")"},
        {"other C0", "\x01x\x1F", R"("\001x\037")"},
        {"DEL", "del\x7F", R"("del\177")"},
        {"C1 CSI in UTF-8",
         "c1\xC2\x9B"
         "2J",
         R"("c1\302\2332J")"},
        {"C1 NEL in UTF-8", "\xC2\x85", R"("\302\205")"},
        {"Latin-1 byte", "caf\xE9.png", R"("caf\351.png")"},
        {"stray continuation byte", "\x80.png", R"("\200.png")"},
        {"sequence cut short", "cut\xE6\x97", R"("cut\346\227")"},
        {"overlong slash", "\xC0\xAF", R"("\300\257")"},
        {"surrogate", "\xED\xA0\x80", R"("\355\240\200")"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", R"("\364\220\200\200")"},
        {"double quote", "say \"hi\".png", R"("say \"hi\".png")"},
        {"backslash", "back\\slash.png", R"("back\\slash.png")"},
        {"quote next to a control", "\"\n\"", R"("\"\n\"")"},
        {"NUL inside a string view", "a\0b"s, R"("a\000b")"},
    };
    for (const QuotingCase& c : cases) {
        EXPECT_EQ(QuotedName(c.name), c.printed) << c.what;
    }
}

TEST(NameQuoting, FreeTextIsEscapedButNotQuoted) {
    const QuotingCase cases[] = {
        {"plain message", "cannot read: Permission denied", "cannot read: Permission denied"},
        {"quotes and backslashes stay", R"(its output "a\b" is taken)",
         R"(its output "a\b" is taken)"},
        {"a newline is escaped", "first\nsecond", R"(first\nsecond)"},
        {"escape sequence", "x\x1B]0;title\a", R"(x\033]0;title\a)"},
        {"C1 and a bad byte", "\xC2\x9B\xFF", R"(\302\233\377)"},
        {"printable UTF-8", "\xE2\x86\x92 ok", "\xE2\x86\x92 ok"},
    };
    for (const QuotingCase& c : cases) {
        EXPECT_EQ(EscapedText(c.name), c.printed) << c.what;
    }
}

// The bar is drawn only on a terminal, but what it writes is the same into any stream.
TEST(NameQuoting, ProgressBarShowsAHostileNameQuoted) {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(out);
    ProgressBar bar(out.get(), 3);
    bar.Draw(1, "a\x1B[2Jb\nc\xC2\x9B.png");
    std::rewind(out.get());
    std::string written;
    for (int c = std::fgetc(out.get()); c != EOF; c = std::fgetc(out.get())) {
        written += static_cast<char>(c);
    }
    // The bar's own carriage return and erase-line sequence, and nothing else of the kind.
    ASSERT_EQ(written.rfind('\r', 0), 0u) << written;
    ASSERT_GE(written.size(), 4u);
    EXPECT_EQ(written.substr(written.size() - 3), "\x1B[K");
    const std::string line = written.substr(1, written.size() - 4);
    EXPECT_NE(line.find(R"("a\033[2Jb\nc\302\233.png")"), std::string::npos) << line;
    for (char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << line;
    }
}

}  // namespace
