// Escape tracked from the key events the application receives, for platforms without a
// keyboard state query. A held key may arrive as release and press pairs that are not marked
// as auto-repeat, so a release counts only once no press has followed it for a short while.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>

#include "app/window/EscapeKeyState.h"

class EscapeKeyFilter final : public QObject, public EscapeKeyState {
public:
    // Milliseconds on any steady scale; tests pass their own clock.
    using Clock = std::function<int64_t()>;

    // How long a release must stand alone before the key counts as up.
    static constexpr int64_t kReleaseSettleMs = 15;

    explicit EscapeKeyFilter(Clock clock = SteadyMilliseconds);
    ~EscapeKeyFilter() override;

    bool IsDown() override;

    static int64_t SteadyMilliseconds();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Reset();

    Clock clock_;
    bool down_ = false;
    bool releasePending_ = false;
    int64_t releasedAt_ = 0;
};
