#pragma once

#include "widgets/FocusMark.h"

#include <QAbstractButton>
#include <QVariantAnimation>

namespace kestrow {

// An on/off switch: a rounded track with a knob that slides, a margin round
// it for the focus frame. A user's flip emits clicked(on); setOn() moves it
// without emitting clicked.
class ToggleSwitch final : public QAbstractButton, public FocusMark {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    bool isOn() const { return isChecked(); }
    void setOn(bool on, bool animated);

    QSize sizeHint() const override { return trackSize + QSize(2 * focusMargin, 2 * focusMargin); }
    std::optional<Frame> focusFrame() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    static constexpr QSize trackSize{51, 31};
    static constexpr int focusMargin = 3;

    QRectF trackRect() const;
    void slideKnob(bool animated);

    QVariantAnimation slide_;
    qreal knobPosition_ = 0;   // 0 off, 1 on
};

} // namespace kestrow
