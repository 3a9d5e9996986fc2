/*
 * Shows one of five strip pictures, four for the presets and one dark, turned about the widget's
 * centre. The preset number is only stored when set; setDirty() then shows it at once or starts a
 * timer that alternates it with 0. Painting reads the light shown now and the placement last
 * given.
 */
#include "screens/surface/PresetLightsCell.h"

#include "drawing/StyleKit.h"

#include <QPainter>

namespace kestrow {

namespace {

QImage stripImage(int light, qreal ratio)
{
    switch (light) {
    case 1:
        return StyleKit::imageOfPresetLight1(ratio);
    case 2:
        return StyleKit::imageOfPresetLight2(ratio);
    case 3:
        return StyleKit::imageOfPresetLight3(ratio);
    case 4:
        return StyleKit::imageOfPresetLight4(ratio);
    default:
        return StyleKit::imageOfPresetLightOFF(ratio);
    }
}

} // namespace

PresetLightsCell::PresetLightsCell(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    blink_.setInterval(blinkIntervalMs);
    // From a lit preset 3 the timeouts give 0, 3, 0, 3; with no preset both phases are 0 and the
    // strip stays dark.
    connect(&blink_, &QTimer::timeout, this, [this] { light(shown_ == 0 ? number_ : 0); });
}

void PresetLightsCell::place(const QRectF& frame, const QTransform& transform)
{
    stripSize_ = frame.size();
    transform_ = transform;
    const QPointF centre = frame.center();
    const QTransform aboutCentre = QTransform::fromTranslate(-centre.x(), -centre.y()) * transform
                                   * QTransform::fromTranslate(centre.x(), centre.y());
    // A 100 by 20 frame under a quarter turn gives a 20 by 100 widget with the same centre.
    // Rounding goes outward, so no edge is cut off.
    setGeometry(aboutCentre.mapRect(frame).toAlignedRect());
    update();
}

void PresetLightsCell::setPresetNumber(int preset)
{
    number_ = preset >= 1 && preset <= 4 ? preset : 0;
}

void PresetLightsCell::setDirty(bool dirty)
{
    // Stopped first, so no later timeout can darken the steady light. A dirty write restarts the
    // interval and leaves the shown light as it is until the first timeout.
    blink_.stop();
    if (dirty)
        blink_.start();
    else
        light(number_);
}

void PresetLightsCell::light(int number)
{
    shown_ = number;
    update();
}

void PresetLightsCell::paintEvent(QPaintEvent*)
{
    if (stripSize_.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(width() / 2.0, height() / 2.0);
    // Combined with the shift to the middle, so the strip turns about the origin, where the image
    // is centred below.
    painter.setTransform(transform_, true);
    // The strip keeps its proportions inside its frame.
    const QImage image = stripImage(shown_, devicePixelRatioF());
    const QSizeF fitted = image.deviceIndependentSize().scaled(stripSize_, Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF(-fitted.width() / 2, -fitted.height() / 2), fitted), image);
}

} // namespace kestrow
