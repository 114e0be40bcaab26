#include "app/window/TrackBar.h"

#include <QLabel>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

constexpr int kTipGap = 4;  // pixels between the tip and the thumb

}  // namespace

TrackBar::TrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    tip_ = new QLabel(this, Qt::ToolTip);
    tip_->setObjectName("PositionTip");
    tip_->setForegroundRole(QPalette::ToolTipText);
    tip_->setBackgroundRole(QPalette::ToolTipBase);
    tip_->setAutoFillBackground(true);
    tip_->setMargin(2);
    tip_->setFrameStyle(QFrame::Box | QFrame::Plain);
    tip_->hide();
    connect(this, &QSlider::sliderPressed, this, &TrackBar::ShowPositionTip);
    connect(this, &QSlider::sliderMoved, this, &TrackBar::ShowPositionTip);
    connect(this, &QSlider::sliderReleased, this, &TrackBar::HidePositionTip);
}

QRect TrackBar::HandleRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void TrackBar::ShowPositionTip() {
    // sliderMoved reports the new position before the value follows it, and the thumb is
    // drawn at sliderPosition(), so both the text and the place come from there.
    tip_->setText(QString::number(sliderPosition()));
    tip_->adjustSize();
    const QRect handle = HandleRect();
    const QPoint leftMiddle = mapToGlobal(QPoint(handle.left(), handle.center().y()));
    tip_->move(leftMiddle.x() - kTipGap - tip_->width(), leftMiddle.y() - tip_->height() / 2);
    tip_->show();
}

void TrackBar::HidePositionTip() {
    tip_->hide();
}
