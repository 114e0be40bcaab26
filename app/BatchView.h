// What the batch needs from its window: two outputs, the drop switch and the Escape key. The
// window implements it; tests implement it without a display.
#pragma once

#include <cstdint>
#include <string>

class BatchView {
public:
    virtual ~BatchView() = default;

    virtual void ShowStatus(const std::string& text) = 0;
    virtual void ShowProgress(int32_t position) = 0;  // 0..100
    virtual void AcceptDrops(bool accept) = 0;
    // True while Escape is held down at the moment of the call.
    virtual bool EscapeDown() = 0;
};
