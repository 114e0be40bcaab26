// A horizontal track bar that shows its position in a tool tip beside the thumb while the
// user drags it, so the level can be read without looking at the tick marks.
#pragma once

#include <QSlider>

class QLabel;

class TrackBar final : public QSlider {
public:
    explicit TrackBar(QWidget* parent);

    // The tool tip window; visible only while the thumb is held.
    QLabel* PositionTip() const { return tip_; }

private:
    void ShowPositionTip();
    void HidePositionTip();
    QRect HandleRect() const;

    QLabel* tip_;
};
