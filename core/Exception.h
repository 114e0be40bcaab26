// The root of every error this program throws on purpose. It carries a message text; the
// codec's sixteen error classes and the platform's own errors derive from it. Memory
// exhaustion stays std::bad_alloc.
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// An assignment between two graphic objects that neither side knows how to do.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A cast to a class the object does not have.
class EInvalidCast : public Exception {
public:
    using Exception::Exception;
};

// A stream or file that cannot be read or written as asked. Error() is the system's error
// number when a system call failed, else 0.
class EStreamError : public Exception {
public:
    explicit EStreamError(std::string message, int error = 0)
        : Exception(std::move(message)), error_(error) {}
    int Error() const noexcept { return error_; }

private:
    int error_;
};

// An image or bitmap operation that got data it cannot use.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};
