/*
 * Starts a child program with its standard input and output on two pipes, and exchanges single
 * bytes and text lines with it. pid_ is positive only while a child has not been reaped, which
 * decides whether closing must kill it.
 */
#include "support/PeerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

PeerProcess::PeerProcess(const std::string& program, const std::vector<std::string>& args) {
    int toPeer[2], fromPeer[2];
    // Close-on-exec keeps the original pipe ends out of the new program; the copies dup2 makes do
    // not inherit the flag.
    if (::pipe2(toPeer, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    if (::pipe2(fromPeer, O_CLOEXEC) != 0) {
        ::close(toPeer[0]);
        ::close(toPeer[1]);
        throw std::runtime_error("pipe");
    }
    // Built before the fork: the child only calls what is safe between fork and exec.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(toPeer[0], STDIN_FILENO);
        ::dup2(fromPeer[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(toPeer[0]);
    ::close(fromPeer[1]);
    in_ = toPeer[1];
    out_ = ::fdopen(fromPeer[0], "r");
    if (pid_ < 0 || !out_) {
        if (!out_) {
            ::close(fromPeer[0]);
        }
        // A constructor that throws gets no destructor call, so the child and pipes are released
        // here.
        Close();
        throw std::runtime_error("fork");
    }
}

PeerProcess::~PeerProcess() {
    Close();
}

void PeerProcess::Close() {
    if (pid_ > 0) {
        Kill();
    }
    if (in_ >= 0) {
        ::close(in_);
        in_ = -1;
    }
    if (out_) {
        std::fclose(out_);
        out_ = nullptr;
    }
}

// Blocks until a line or the end arrives. A line over 511 characters comes back in pieces, and a
// blank line looks like the end.
std::string PeerProcess::Line() {
    char buffer[512];
    if (!std::fgets(buffer, sizeof buffer, out_)) {
        return {};
    }
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

bool PeerProcess::Send(char byte) {
    return ::write(in_, &byte, 1) == 1;
}

int PeerProcess::Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Once reaped, the number may be reused, so Close must not signal it.
    pid_ = -1;
    return status;
}

void PeerProcess::Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace testsupport
