/*
 * Supplies the default steps of assignment: the target passes the request to the source's
 * CopyInto, whose default raises the error on the target, so a pair that overrides neither side
 * ends in EConvertError.
 */
#include "platform/TPersistent.h"

#include "core/Exception.h"

void TPersistent::ReplaceWith(TPersistent* source) {
    if (source) {
        source->CopyInto(this);
    } else {
        AssignError(nullptr);
    }
}

void TPersistent::CopyInto(TPersistent* destination) {
    if (!destination) {
        throw EConvertError("Cannot assign a " + ClassName() + " to a nil.");
    }
    destination->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* source) const {
    std::string from = source ? source->ClassName() : "nil";
    throw EConvertError("Cannot assign a " + from + " to a " + ClassName() + ".");
}
