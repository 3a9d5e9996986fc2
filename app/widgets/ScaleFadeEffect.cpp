/*
 * Draws a widget's pixmap scaled and faded, and runs such a change over time. animateScaleFade
 * puts a new effect on the view, drives it through set() from a 0-to-1 animation, then takes it
 * off and calls `then`. The view owns its effect and deletes it when another replaces it, which is
 * why the callbacks hold it by a guarded pointer.
 */
#include "widgets/ScaleFadeEffect.h"

#include <QPainter>
#include <QWidget>

namespace kestrow {

void ScaleFadeEffect::set(double scale, double alpha)
{
    scale_ = scale;
    alpha_ = alpha;
    // The bounding rectangle depends on the scale, so Qt must be told before the repaint.
    updateBoundingRect();
    update();
}

QRectF ScaleFadeEffect::boundingRectFor(const QRectF& source) const
{
    // A shrunken drawing fits inside the source. A 100 by 40 source at scale 1.2 needs 120 by 48,
    // 10 more on either side and 4 above and below.
    if (scale_ <= 1.0)
        return source;
    const QPointF centre = source.center();
    const QSizeF grown = source.size() * scale_;
    return {centre - QPointF(grown.width() / 2, grown.height() / 2), grown};
}

void ScaleFadeEffect::draw(QPainter* painter)
{
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    const QRectF frame(offset, pixmap.deviceIndependentSize());
    const QPointF centre = frame.center();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * alpha_);
    // These apply to the pixmap in reverse order: its centre moves to the origin, it is scaled,
    // and it moves back, so the centre stays put.
    painter->translate(centre);
    painter->scale(scale_, scale_);
    painter->translate(-centre);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

QVariantAnimation* animateScaleFade(QWidget& view, double fromScale, double fromAlpha, double toScale, double toAlpha,
                                    int durationMs, std::function<void()> then)
{
    auto* effect = new ScaleFadeEffect(&view);
    // The starting look is set before the effect is installed, so the view is not painted at full
    // size first.
    effect->set(fromScale, fromAlpha);
    view.setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(&view);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QPointer<ScaleFadeEffect> guarded(effect);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect, [=](const QVariant& value) {
        const double progress = value.toDouble();
        if (guarded)
            guarded->set(fromScale + (toScale - fromScale) * progress, fromAlpha + (toAlpha - fromAlpha) * progress);
    });
    QWidget* target = &view;
    QObject::connect(animation, &QVariantAnimation::finished, &view, [target, guarded, then = std::move(then)] {
        // If a later call has put its own effect on the view, that one stays; `then` runs all the
        // same.
        if (guarded && target->graphicsEffect() == guarded)
            target->setGraphicsEffect(nullptr);
        if (then)
            then();
    });
    // The animation deletes itself once stopped, so the returned pointer must not be used after
    // that.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace kestrow
