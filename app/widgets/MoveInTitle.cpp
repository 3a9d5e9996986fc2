/*
 * Shows one line of centred text and animates each change of it. setText keeps the outgoing text
 * beside the new one and restarts a 0-to-1 animation, whose ticks only ask for a repaint.
 * paintEvent reads the progress back from the animation and places or blends the two texts by it.
 */
#include "widgets/MoveInTitle.h"

#include <QPainter>

namespace kestrow {

MoveInTitle::MoveInTitle(QWidget* parent) : QWidget(parent)
{
    QFont bold = font();
    bold.setPointSize(13);
    bold.setBold(true);
    setFont(bold);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(durationMs);
    connect(&animation_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&animation_, &QVariantAnimation::finished, this, qOverload<>(&QWidget::update));
}

void MoveInTitle::setText(const QString& text, Transition transition)
{
    // Setting the same text again neither restarts a running change nor switches its transition.
    if (text == text_)
        return;
    previous_ = text_;
    text_ = text;
    kind_ = transition;
    animation_.stop();
    animation_.start();
    updateGeometry();
    update();
}

int MoveInTitle::widthFor(const QString& text) const
{
    return QFontMetrics(font()).horizontalAdvance(text) + 8;
}

QSize MoveInTitle::sizeHint() const
{
    return {widthFor(text_), QFontMetrics(font()).height() + 4};
}

QSize MoveInTitle::minimumSizeHint() const
{
    // With no minimum width a layout may squeeze the title; paintEvent then elides the text.
    return {0, QFontMetrics(font()).height() + 4};
}

void MoveInTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::white);
    const QRect area = rect();
    const auto draw = [&](const QString& text, QPoint offset) {
        painter.drawText(area.translated(offset), Qt::AlignCenter,
                         fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
    };
    // A stopped animation counts as finished, so a title at rest is drawn alone.
    const double progress = animation_.state() != QAbstractAnimation::Stopped ? animation_.currentValue().toDouble() : 1.0;
    if (progress >= 1.0) {
        draw(text_, {});
        return;
    }
    if (kind_ == Transition::fade) {
        painter.setOpacity(1.0 - progress);
        draw(previous_, {});
        painter.setOpacity(progress);
        draw(text_, {});
        return;
    }
    // The new title slides over the old one and hides it where it has arrived.
    draw(previous_, {});
    // At progress 0.25 in a height of 40, travel is 30: the new title stands 30 below its place,
    // or 30 above for fromTop.
    const int travel = qRound((1.0 - progress) * height());
    const QPoint offset(0, kind_ == Transition::fromBottom ? travel : -travel);
    painter.fillRect(area.translated(offset), Qt::black);
    draw(text_, offset);
}

} // namespace kestrow
