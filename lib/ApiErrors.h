// What a call of the library ends with: a result code, and on the calling thread the message of
// its last failure. Every entry point runs its work through Guarded, so no C++ exception ever
// reaches a C caller.
#pragma once

#include <exception>
#include <new>
#include <string>

#include "app/fix/FileOutcome.h"
#include "include/qxalpha.h"

// Records message as the calling thread's last failure and gives code back.
int Fail(int code, std::string message);
// Clears the calling thread's last failure and gives QXA_OK.
int Succeed();
// The code for a file's outcome: fixed, recompressed and clean files succeed.
int CodeForOutcome(const FileResult& result);

template <typename Work>
int Guarded(Work&& work) noexcept {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return Fail(QXA_ERR_TOO_LARGE, "out of memory");
    } catch (const std::exception& error) {
        return Fail(QXA_ERR_INTERNAL, error.what());
    } catch (...) {
        return Fail(QXA_ERR_INTERNAL, "unexpected failure");
    }
}
