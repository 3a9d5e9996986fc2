#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace kestrow {

// An on/off switch: a rounded track with a knob that slides. A user's flip
// emits clicked(on); setOn() moves it without emitting clicked.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    bool isOn() const { return isChecked(); }
    void setOn(bool on, bool animated);

    QSize sizeHint() const override { return {51, 31}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    void slideKnob(bool animated);

    QVariantAnimation slide_;
    qreal knobPosition_ = 0;   // 0 off, 1 on
};

} // namespace kestrow
