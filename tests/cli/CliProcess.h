// qx-alpha run as a separate process, the way a build script runs it: its exit status and
// what it printed on standard output and standard error.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace clitest {

struct CliRun {
    int status = -1;  // the exit status; 128 + n when killed by signal n
    std::string out;
    std::string err;
    // The process's peak resident size in kB, as the kernel kept it (VmHWM in its
    // /proc/PID/status while it ran; ru_maxrss once it has ended).
    long peakKb = 0;
};

// Where and how a run starts, beyond its arguments.
struct CliLaunch {
    std::string cwd;      // the test's current folder when empty
    std::string program;  // the built qx-alpha when empty; a copy of it elsewhere otherwise
    std::vector<std::string> environment;  // NAME=value entries set on top of the test's own;
                                           // a bare NAME removes the variable
    std::string input;                     // a file read as standard input; /dev/null if empty
};

// A started qx-alpha: its output goes to files in a folder of the test's, read when it ends.
class CliProcess {
public:
    // Starts qx-alpha with the arguments in the folder cwd (the test's current one if empty).
    CliProcess(const std::vector<std::string>& args, const std::string& cwd = {});
    CliProcess(const std::vector<std::string>& args, const CliLaunch& launch);
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    void Signal(int signal);
    // Waits for the end and gives what the program did.
    CliRun Wait();
    pid_t Pid() const { return pid_; }

private:
    std::string outPath_;
    std::string errPath_;
    pid_t pid_ = -1;
    bool waited_ = false;
};

CliRun RunCli(const std::vector<std::string>& args, const std::string& cwd = {});
CliRun RunCli(const std::vector<std::string>& args, const CliLaunch& launch);

}  // namespace clitest
