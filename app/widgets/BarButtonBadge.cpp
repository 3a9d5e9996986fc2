/*
 * Paints a small text box over a button's corner and keeps it there. The badge is the button's
 * sibling, so nothing moves it along by itself: it filters the button's events and places itself
 * again on each change of position, size, visibility or stacking. No list of badges is kept;
 * badge() finds one among the parent's children by the button it points to, and updateBadge()
 * relies on that to replace it.
 */
#include "widgets/BarButtonBadge.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kestrow {

namespace {

constexpr qreal cornerRadius = 7.0;

} // namespace

BarButtonBadge::BarButtonBadge(QAbstractButton& button, const QString& text, const BadgeStyle& style)
    : QWidget(button.parentWidget()),
      button_(&button),
      text_(text),
      style_(style),
      font_(QFontDatabase::systemFont(QFontDatabase::GeneralFont))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    font_.setPointSizeF(style.fontSize);
    font_.setWeight(QFont::Normal);
    const QFontMetricsF metrics(font_);
    const qreal height = metrics.height();
    // At least as wide as high, so a single digit gets a square: at height 14, an advance of 6
    // gives 8, raised to 14.
    const qreal width = std::max(metrics.horizontalAdvance(text) + 2.0, height);
    boxSize_ = QSizeF(width, height);
    button.installEventFilter(this);
    follow();
}

QRectF BarButtonBadge::boxInButton() const
{
    const qreal buttonWidth = button_ ? button_->width() : 0;
    // For a button 40 wide, a box 14 wide and an offset of (4, -4), the box starts at x = 40 - 14
    // + 4 = 30 and ends 4 past the button's right edge, 4 above its top.
    return {QPointF(buttonWidth - boxSize_.width() + style_.offset.x(), style_.offset.y()), boxSize_};
}

void BarButtonBadge::follow()
{
    if (!button_)
        return;
    const QRectF box = boxInButton().translated(button_->pos());
    // Rounded outwards to whole pixels, then a pixel wider all round, so the outline drawn along
    // the box's edge is not cut off.
    setGeometry(box.toAlignedRect().adjusted(-1, -1, 1, 1));
    setVisible(button_->isVisible());
    raise();
}

bool BarButtonBadge::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        follow();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void BarButtonBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is placed in the button's coordinates; this widget holds it with a pixel to spare.
    const QRectF box = boxInButton().translated(button_ ? QPointF(button_->pos()) : QPointF()).translated(-QPointF(pos()));
    QPainterPath path;
    path.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.fillPath(path, style_.filled ? style_.color : QColor(Qt::white));
    painter.setPen(style_.color);
    painter.drawPath(path);
    painter.setFont(font_);
    painter.setPen(style_.filled ? QColor(Qt::white) : style_.color);
    painter.drawText(box, Qt::AlignCenter, text_);
}

void updateBadge(QAbstractButton& button, const QString& text, const BadgeStyle& style)
{
    if (BarButtonBadge* old = badge(button)) {
        old->hide();
        // deleteLater() waits for the event loop; without leaving the parent now, the old badge
        // would still be found by badge().
        old->setParent(nullptr);
        old->deleteLater();
    }
    if (!text.isEmpty() && button.parentWidget())
        new BarButtonBadge(button, text, style);
}

BarButtonBadge* badge(const QAbstractButton& button)
{
    if (!button.parentWidget())
        return nullptr;
    for (BarButtonBadge* shown : button.parentWidget()->findChildren<BarButtonBadge*>(Qt::FindDirectChildrenOnly)) {
        if (shown->button() == &button)
            return shown;
    }
    return nullptr;
}

} // namespace kestrow
