// The assignment protocol between objects: ReplaceWith(source) makes this object a copy of the
// source; an object that does not know the source's class asks the source to CopyInto it, and
// when neither side knows the other the copy fails with EConvertError.
#pragma once

#include <string>

class TPersistent {
public:
    virtual ~TPersistent() = default;

    // Replaces this object's content by a copy of source. The default hands the work to
    // source->CopyInto(this); a null source fails.
    virtual void ReplaceWith(TPersistent* source);
    // Copies this object into destination. The default fails with EConvertError.
    virtual void CopyInto(TPersistent* destination);
    virtual std::string ClassName() const { return "TPersistent"; }

protected:
    // Throws EConvertError naming both classes ("Cannot assign a X to a Y.").
    [[noreturn]] void AssignError(const TPersistent* source) const;
};
