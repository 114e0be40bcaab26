// Hostile file names in the text report: one line per file whatever the name holds, no byte
// that a terminal takes as a control code, and the JSON report still with the exact names.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "app/cli/JsonReport.h"
#include "cli/CliFixtures.h"
#include "cli/CliProcess.h"

namespace clitest {
namespace {

using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Names made to forge a line, move the cursor, start a terminal sequence through C1 or be
// read as another encoding; and two ordinary ones.
const std::vector<std::string> kHostileNames = {
    "evil\nfixed: fake.png",
    "\x1B[31mred.png",
    "csi\xC2\x9B"  // NOLINT(bugprone-suspicious-missing-comma): ends the hex escape before 2
    "2J.png",
    "latin1-caf\xE9.png",
    "quote\".png",
    "back\\slash.png",
    "tab\tand\rcr.png",
    "del\x7F.png",
    "bell\a.png",
    "plain.png",
    "\xC3\xA9t\xC3\xA9 sprite.png",
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the text ends with a full line";
    return lines;
}

// No C0 (but the line ends), no DEL, no C1 in UTF-8 and no byte that is not UTF-8.
void ExpectNoControlBytes(const std::string& text) {
    for (const std::string& line : Lines(text)) {
        for (char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << line;
        }
        EXPECT_TRUE(IsValidUtf8(line)) << line;
        EXPECT_EQ(line.find("\xC2\x85"), std::string::npos) << line;
        EXPECT_EQ(line.find("\xC2\x9B"), std::string::npos) << line;
    }
}

TEST(CliSafeNames, EveryFileIsOneLineWithoutAControlByte) {
    TempDir dir;
    uint32_t seed = 1;
    for (const std::string& name : kHostileNames) {
        WriteFileBytes(dir / name, SpritePng(6, 6, seed++));
    }
    WriteFileBytes(dir / "broken\n\x1B[0m.png", {0x89, 'P', 'N', 'G'});
    for (bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "fixing");
        const CliRun run = RunCli(dryRun ? std::vector<std::string>{"-v", "--dry-run", dir.Path()}
                                         : std::vector<std::string>{"-v", dir.Path()});
        EXPECT_EQ(run.status, 1) << run.err;
        ExpectNoControlBytes(run.err);
        const std::vector<std::string> lines = Lines(run.err);
        // Each file, then the summary.
        ASSERT_EQ(lines.size(), kHostileNames.size() + 2) << run.err;
        const std::string fixed = dryRun ? "would fix: " : "fixed: ";
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind(fixed, 0) == 0; }),
                  static_cast<long>(kHostileNames.size()))
            << run.err;
        for (const std::string& expected :
             {fixed + '"' + dir / R"(evil\nfixed: fake.png" ()",
              fixed + '"' + dir / R"(\033[31mred.png" ()",
              fixed + '"' + dir / R"(csi\302\2332J.png" ()",
              fixed + '"' + dir / R"(latin1-caf\351.png" ()", fixed + dir / "plain.png (",
              std::string(R"(damaged: ")") + dir / R"(broken\n\033[0m.png": )"}) {
            EXPECT_NE(run.err.find(expected), std::string::npos) << expected << "\n" << run.err;
        }
    }
}

TEST(CliSafeNames, TheJsonReportKeepsTheExactNames) {
    TempDir dir;
    std::set<std::string> expected;
    uint32_t seed = 1;
    for (const std::string& name : kHostileNames) {
        WriteFileBytes(dir / name, SpritePng(6, 6, seed++));
        expected.insert(Base64(dir / name));
    }
    const CliRun run = RunCli({"--json", "--dry-run", dir.Path()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::set<std::string> reported;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    for (const nlohmann::json& entry : report["files"]) {
        // A name that is UTF-8 is in "path" exactly; any other only in "path_base64".
        reported.insert(entry.contains("path_base64") ? entry["path_base64"].get<std::string>()
                                                      : Base64(entry["path"]));
    }
    EXPECT_EQ(reported, expected);
}

}  // namespace
}  // namespace clitest
