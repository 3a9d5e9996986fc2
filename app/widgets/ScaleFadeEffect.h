#pragma once

#include <QGraphicsEffect>
#include <QPointer>
#include <QVariantAnimation>

#include <functional>

class QWidget;

namespace kestrow {

// Draws a widget, with everything in it, scaled about its centre and faded:
// how a pop-up grows or shrinks in and out without its children knowing.
class ScaleFadeEffect final : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit ScaleFadeEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}

    double scale() const { return scale_; }
    double alpha() const { return alpha_; }
    void set(double scale, double alpha);

    QRectF boundingRectFor(const QRectF& source) const override;

protected:
    void draw(QPainter* painter) override;

private:
    double scale_ = 1.0;
    double alpha_ = 1.0;
};

// Scales and fades `view` from one look to another over `durationMs`; `then`
// runs when it is done. The view wears the effect meanwhile and loses it at
// the end. The animation belongs to the view.
QVariantAnimation* animateScaleFade(QWidget& view, double fromScale, double fromAlpha, double toScale, double toAlpha,
                                    int durationMs, std::function<void()> then = {});

} // namespace kestrow
