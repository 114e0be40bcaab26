/*
 * Runs the command-line program in a child process with standard output and error sent to
 * temporary files, then collects its exit status, peak memory and both texts. The constructor
 * builds arguments, environment and file names before the fork, so the child only has to redirect
 * and execute. Wait reaps the child, then reads and deletes the files, so it may be called once
 * only. The destructor kills and reaps a child that was not waited for.
 */
#include "cli/CliProcess.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <stdexcept>

#include "support/TestSupport.h"

namespace clitest {

namespace {

// The process id separates test programs running side by side, and the counter separates calls
// within one, giving names such as /tmp/qxcli.4242.0.out.
std::string OutputFileName(const char* stream) {
    static std::atomic<unsigned> counter{0};
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/qxcli." + std::to_string(::getpid()) +
           "." + std::to_string(counter++) + "." + stream;
}

// A process killed before it opened its output files leaves none.
std::string ReadAndRemove(const std::string& path) {
    if (!testsupport::PathExists(path)) {
        return {};
    }
    const testsupport::Bytes bytes = testsupport::ReadFileBytes(path);
    ::unlink(path.c_str());
    return std::string(bytes.begin(), bytes.end());
}

// The result points into program and args, which must outlive it unchanged. The closing null is
// what execve needs to find the end.
std::vector<char*> ArgumentVector(const std::string& program,
                                  const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// The test's environment with the launch's changes.
std::vector<std::string> Environment(const std::vector<std::string>& changes) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        entries.emplace_back(*e);
    }
    // "NAME=value" replaces a variable and "NAME" alone removes it. Comparing with "NAME=" keeps a
    // change to HOME from touching HOMEPAGE.
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(entries, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
        if (change.find('=') != std::string::npos) {
            entries.push_back(change);
        }
    }
    return entries;
}

// Runs in the child between fork and exec: no allocation, only calls that are safe there.
[[noreturn]] void ExecCli(char* const* argv, char* const* envp, const CliLaunch& launch,
                          const std::string& outPath, const std::string& errPath) {
    const std::string& cwd = launch.cwd;
    const char* inPath = launch.input.empty() ? "/dev/null" : launch.input.c_str();
    // The files are opened before chdir, so relative paths count from the test's folder; a
    // relative program path counts from launch.cwd.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open(inPath, O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::dup2(in, 0) < 0 || (!cwd.empty() && ::chdir(cwd.c_str()) != 0)) {
        ::_exit(126);
    }
    // The test runner may ignore or block signals; the program must see them as a shell
    // would give them.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, const std::string& cwd)
    : CliProcess(args, CliLaunch{cwd, {}, {}, {}}) {}

CliProcess::CliProcess(const std::vector<std::string>& args, const CliLaunch& launch)
    : outPath_(OutputFileName("out")), errPath_(OutputFileName("err")) {
    const std::string program = launch.program.empty() ? QX_CLI_PATH : launch.program;
    std::vector<char*> argv = ArgumentVector(program, args);
    std::vector<std::string> environment = Environment(launch.environment);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    pid_ = ::fork();
    // Throwing here means the destructor does not run, so kill is never called with -1, which
    // would signal every process it may reach.
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        ExecCli(argv.data(), envp.data(), launch, outPath_, errPath_);
    }
}

CliProcess::~CliProcess() {
    if (!waited_) {
        ::kill(pid_, SIGKILL);
        Wait();
    }
}

// Valid only before Wait: once the child is reaped, its id may belong to another process.
void CliProcess::Signal(int signal) {
    ::kill(pid_, signal);
}

CliRun CliProcess::Wait() {
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    waited_ = true;
    CliRun run;
    run.peakKb = usage.ru_maxrss;
    // Death by a signal is reported as a shell does: SIGKILL, number 9, gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadAndRemove(outPath_);
    run.err = ReadAndRemove(errPath_);
    return run;
}

CliRun RunCli(const std::vector<std::string>& args, const std::string& cwd) {
    return CliProcess(args, cwd).Wait();
}

CliRun RunCli(const std::vector<std::string>& args, const CliLaunch& launch) {
    return CliProcess(args, launch).Wait();
}

}  // namespace clitest
