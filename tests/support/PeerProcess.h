// A helper program run beside a test, stepped through what it does over a pipe to its standard
// input and one from its standard output, so that the test decides when each step happens
// instead of timing it.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

class PeerProcess {
public:
    // Starts PROGRAM with ARGS (PROGRAM is its own first argument); throws when it cannot.
    PeerProcess(const std::string& program, const std::vector<std::string>& args);
    // A peer still running is killed.
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The next line it prints, without its newline; empty at its end.
    std::string Line();
    // Writes one byte to its standard input; false when that fails.
    bool Send(char byte);
    // Its status as waitpid reports it, once it has ended by itself.
    int Wait();
    void Kill();

private:
    void Close();

    pid_t pid_ = -1;
    int in_ = -1;
    FILE* out_ = nullptr;
};

}  // namespace testsupport
