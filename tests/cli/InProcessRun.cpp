/*
 * Runs the command line inside the calling process by pointing descriptors 1 and 2 at files in the
 * scratch folder while RunFix works, then reads those files back as text.
 */
#include "cli/InProcessRun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "app/cli/CommandLine.h"
#include "app/cli/RunFix.h"

namespace clitest {

namespace {

std::string FileText(const std::string& path) {
    const testsupport::Bytes bytes = testsupport::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

InProcessRun RunInProcess(std::vector<std::string> args, const testsupport::TempDir& scratch) {
    args.insert(args.begin(), "qx-alpha");
    // These pointers lead into the strings of args, so args must not change from here on.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    CliOptions options;
    std::string message;
    EXPECT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, message),
              ParseResult::Run)
        << message;
    // Text buffered before the switch would otherwise land in the capture files.
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = ::dup(1), savedErr = ::dup(2);
    const int out = ::open((scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open((scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    InProcessRun run;
    run.status = RunFix(options);
    // What the run left in the stdio buffers must reach the files before descriptors 1 and 2 are
    // put back.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    for (int fd : {savedOut, savedErr, out, err}) {
        ::close(fd);
    }
    run.out = FileText(scratch / "out");
    run.err = FileText(scratch / "err");
    return run;
}

}  // namespace clitest
