// A drawing surface: a device context to draw into. A bitmap's canvas draws into the bitmap.
#pragma once

#include "platform/Gdi.h"

class TCanvas {
public:
    TCanvas() = default;
    explicit TCanvas(HDC handle) : handle_(handle) {}
    virtual ~TCanvas() = default;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    virtual HDC Handle() { return handle_; }
    void SetHandle(HDC handle) { handle_ = handle; }

private:
    HDC handle_ = nullptr;
};
