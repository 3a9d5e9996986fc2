#pragma once

#include "viewmodel/ScreenCells.h"

#include <QTimer>
#include <QTransform>
#include <QWidget>

namespace kestrow {

// The row of four preset lights: the active preset lit, or none. While the
// preset is marked modified its light blinks, 0.4 s lit and 0.4 s dark.
class PresetLightsCell final : public QWidget, public PresetLightsCellContract {
    Q_OBJECT
public:
    static constexpr int blinkIntervalMs = 400;

    explicit PresetLightsCell(QWidget* parent = nullptr);

    // Places the strip at `frame` turned by `transform` about its centre;
    // the widget covers what the turned strip covers.
    void place(const QRectF& frame, const QTransform& transform);

    // The number takes effect at the next dirty write or lit blink.
    void setPresetNumber(int preset) override;
    void setDirty(bool dirty) override;

    [[nodiscard]] int presetNumber() const { return number_; }
    [[nodiscard]] bool isBlinking() const { return blink_.isActive(); }
    // The light shown now: 1-4, or 0 for all dark.
    [[nodiscard]] int shownLight() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void light(int number);

    QTimer blink_;
    QSizeF stripSize_;
    QTransform transform_;
    int number_ = 0;
    int shown_ = 0;
};

} // namespace kestrow
