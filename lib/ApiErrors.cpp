/*
 * Keeps one failure message per thread beside the result code a call returns, and turns a file's
 * outcome into such a code. Within these functions Fail and Succeed alone change that message, so
 * code that returns a result without them leaves the earlier text standing. qxa_last_error hands
 * out the stored text itself, not a copy.
 */
#include "lib/ApiErrors.h"

namespace {

thread_local std::string lastError;

}  // namespace

int Fail(int code, std::string message) {
    // Guarded calls Fail from the catch handlers of a noexcept function, where an escaping
    // exception would end the program.
    try {
        lastError = std::move(message);
    } catch (...) {
        lastError.clear();  // no room even for the message: the code still tells
    }
    return code;
}

int Succeed() {
    lastError.clear();
    return QXA_OK;
}

int CodeForOutcome(const FileResult& result) {
    switch (result.Outcome) {
        case FileOutcome::Fixed:
        case FileOutcome::Recompressed:
        case FileOutcome::Clean:
            return Succeed();
        case FileOutcome::LeftAsDesigned:
            return Fail(QXA_ERR_NOT_ALPHA, result.Reason);
        case FileOutcome::Damaged:
            return Fail(QXA_ERR_DAMAGED, result.Reason);
        case FileOutcome::NotWritten:
            break;
    }
    // The exact text "out of memory" picks the code here, so rewording that reason where it is set
    // would turn QXA_ERR_TOO_LARGE into QXA_ERR_IO.
    return Fail(result.Reason == "out of memory" ? QXA_ERR_TOO_LARGE : QXA_ERR_IO, result.Reason);
}

extern "C" QXA_API const char* qxa_error_message(int code) {
    switch (code) {
        case QXA_OK:
            return "success";
        case QXA_ERR_ARGUMENT:
            return "invalid argument: a null pointer, a zero size or a stride too small";
        case QXA_ERR_OPTIONS:
            return "invalid options: a value out of its range, or options of an unknown size";
        case QXA_ERR_DAMAGED:
            return "the input is damaged or not an image of a known format";
        case QXA_ERR_NOT_ALPHA:
            return "not an image with alpha to fix";
        case QXA_ERR_TOO_LARGE:
            return "the image needs more memory than the limit allows";
        case QXA_ERR_IO:
            return "the file could not be read or replaced";
        case QXA_ERR_INTERNAL:
            return "internal error";
        default:
            return "unknown result code";
    }
}

extern "C" QXA_API const char* qxa_last_error(void) {
    return lastError.c_str();
}
