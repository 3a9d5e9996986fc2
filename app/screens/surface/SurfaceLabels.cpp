/*
 * Draws the captions around the knobs: the channel label with its separate number, and the fitted
 * master and button captions. The channel label keeps its box, title and arrow as a picture and
 * redraws it only when something it depends on has changed. Its number is a sibling widget, so
 * every move, resize, show and hide has to be passed on by hand. Showing the arrow is also what
 * opens the label to mouse and keys.
 */
#include "screens/surface/SurfaceLabels.h"

#include "drawing/FocusOutline.h"
#include "drawing/ImageBands.h"
#include "drawing/StyleKit.h"
#include "shell/KeysFocus.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kestrow {

namespace {

// The number stands this many label heights below the label's top: in the
// knob's lower left corner when the label sits on the knob's top edge.
constexpr qreal numberOffset = 4.9;
// One label height up, so the number ends where the box begins.
constexpr qreal numberOffsetBelowKnob = -1.0;

QString masterCaption(MasterKnobControl control)
{
    switch (control) {
    case MasterKnobControl::auxVolume:
        return QStringLiteral("AUX VOL");
    case MasterKnobControl::intercomVolume:
        return QStringLiteral("INTERCOM");
    case MasterKnobControl::masterVolume:
        break;
    }
    // Reached for masterVolume and for a value outside the enum, so the caption is never empty.
    return QStringLiteral("MASTER");
}

QString buttonCaption(MixerButton::ButtonType type)
{
    switch (type) {
    case MixerButton::ButtonType::pan:
        return QStringLiteral("PAN");
    case MixerButton::ButtonType::aux:
        return QStringLiteral("AUX");
    case MixerButton::ButtonType::preset:
        return QStringLiteral("PRESET");
    case MixerButton::ButtonType::intercom:
        return QStringLiteral("INTERCOM");
    }
    return {};
}

void styleCaption(QLabel& label, const QColor& color)
{
    label.setAlignment(Qt::AlignCenter);
    label.setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

// White at 153 of 255, which is 60 percent opacity.
const QColor lightText(255, 255, 255, 153);

} // namespace

// The number is a child of the parent, not of this label, because a child would be clipped to the
// label's box.
ChannelLabelView::ChannelLabelView(QWidget* parent) : QWidget(parent), number_(new PictureLabel(parent))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    styleCaption(*number_, QColor(85, 85, 85));
    // The number shows with this label, not with the parent: a label hidden
    // before it was ever shown gets no hide event.
    number_->hide();
}

ChannelLabelView::~ChannelLabelView()
{
    // Null when the parent has already destroyed the number, and then the delete does nothing.
    // Otherwise the number would outlive its label on the surface.
    delete number_.data();
}

void ChannelLabelView::setTitle(std::optional<QString> title)
{
    // Only a repaint is asked for; paintEvent() compares the title with the one in the picture and
    // decides whether to draw anew.
    title_ = std::move(title);
    update();
}

void ChannelLabelView::setNumber(std::optional<int> number)
{
    // No number empties the text but leaves the widget in place.
    number_->setText(number ? QString::number(*number) : QString());
}

QString ChannelLabelView::numberText() const
{
    return number_->text();
}

void ChannelLabelView::setShowSelectionArrow(bool shows)
{
    if (shows == showSelectionArrow_)
        return;
    showSelectionArrow_ = shows;
    // Without a choice to offer the label lets the mouse through to its knob,
    // and the keys pass it by.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shows);
    setFocusPolicy(shows ? Qt::StrongFocus : Qt::NoFocus);
    // A new focus policy does not take away focus already held, so it is moved on here; otherwise
    // keys would still reach a label that offers nothing.
    if (!shows && hasFocus())
        focusNextChild();
    update();
}

void ChannelLabelView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit tapped();
        break;
    default:
        // Other keys go to the base class, which ignores them so that the parent can have them.
        QWidget::keyPressEvent(event);
    }
}

void ChannelLabelView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the box is no tap, so the user can back out by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    QWidget::mouseReleaseEvent(event);
}

void ChannelLabelView::setBelowKnob(bool below)
{
    belowKnob_ = below;
    placeNumber();
}

void ChannelLabelView::placeNumber()
{
    const qreal h = height();
    const qreal offset = belowKnob_ ? numberOffsetBelowKnob : numberOffset;
    // For a label at y 100 and 20 high, the number's top is at 100 + 4.9 * 20 = 198, or at 80 when
    // the label is below the knob.
    number_->setGeometry(QRectF(x() + 2.5, y() + offset * h, 20, h).toRect());
}

void ChannelLabelView::moveEvent(QMoveEvent* event)
{
    placeNumber();
    QWidget::moveEvent(event);
}

void ChannelLabelView::resizeEvent(QResizeEvent* event)
{
    placeNumber();
    QWidget::resizeEvent(event);
}

void ChannelLabelView::showEvent(QShowEvent* event)
{
    number_->show();
    QWidget::showEvent(event);
}

void ChannelLabelView::hideEvent(QHideEvent* event)
{
    number_->hide();
    QWidget::hideEvent(event);
}

// Drawn once per look and copied after: the glow of the knob below reaches
// into the label, so every new level of that knob repaints it.
void ChannelLabelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal ratio = painter.device()->devicePixelRatio();
    QImage& image = picture_.image;
    // Everything drawLabel() depends on must be compared here, or a change would leave the old
    // picture standing. At ratio 2 a label of 80 by 20 needs an image of 160 by 40.
    if (image.size() != size() * ratio || picture_.ratio != ratio || picture_.title != title_
        || picture_.arrow != showSelectionArrow_ || picture_.font != font()) {
        image = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        // Set while drawing, so that drawLabel() can work in widget coordinates at full device
        // resolution.
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        picture_.ratio = ratio;
        picture_.title = title_;
        picture_.arrow = showSelectionArrow_;
        picture_.font = font();
        {
            // Scoped so that the painter has ended before the image's ratio is changed below.
            QPainter picturePainter(&image);
            picturePainter.setFont(font());
            drawLabel(picturePainter);
        }
        // Kept in device pixels: copied so, not scaled, every frame.
        image.setDevicePixelRatio(1);
    }
    drawDeviceImageInBands(painter, image, ratio);
    // Drawn over the copy and not into it, so gaining or losing focus needs no new picture.
    if (KeysFocus::shows(*this))
        focus_outline::drawFrame(painter, rect());
}

QRectF ChannelLabelView::titleFrame() const
{
    // At 100 by 20 with the arrow the title runs from 20 to 76, which leaves the mark its square
    // from 78 to 98.
    return showSelectionArrow_ ? QRectF(rect()).adjusted(20, 0, -(height() + 4), 0) : QRectF(rect());
}

FittedText ChannelLabelView::fittedTitle() const
{
    QFont font = this->font();
    font.setBold(true);
    // A height of 24 gives 18 pixels. The floor of 6 keeps the size valid for very low labels,
    // where the difference could reach zero or less.
    font.setPixelSize(std::max(6, height() - titleInset));
    return fitText(title_.value_or(QString()), font, titleFrame().width());
}

void ChannelLabelView::drawLabel(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel, so the one pixel pen stays inside the widget and falls on whole
    // pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor(85, 85, 85), 1));
    painter.drawRoundedRect(box, 5, 5);

    const qreal h = height();
    const QRectF frame = titleFrame();
    if (showSelectionArrow_) {
        // The drop-down mark: a small triangle in the square at the right end.
        const QRectF mark(frame.right() + 2, 0, h, h);
        QPainterPath triangle;
        // At a height of 20, s is 5: the mark is 10 wide and reaches from 2.5 above the centre to
        // about 3.3 below it.
        const qreal s = h / 4;
        triangle.moveTo(mark.center() + QPointF(-s, -s / 2));
        triangle.lineTo(mark.center() + QPointF(s, -s / 2));
        triangle.lineTo(mark.center() + QPointF(0, s / 1.5));
        triangle.closeSubpath();
        painter.fillPath(triangle, lightText);
    }
    // The box and the mark are already drawn, so a label with no title, or too narrow for one,
    // still shows them.
    if (!title_ || title_->isEmpty() || frame.width() <= 0)
        return;
    const FittedText fitted = fittedTitle();
    painter.setFont(fitted.font);
    painter.setPen(lightText);
    painter.drawText(frame, Qt::AlignCenter, fitted.text);
}

namespace {

QFont buttonCaptionFont(const QFont& base)
{
    QFont small = base;
    // Sets only the size, so the family and weight of the base font carry over.
    small.setPointSizeF(12);
    return small;
}

} // namespace

// Starts as "MASTER" until setMasterLabel() names another control.
MasterLabelView::MasterLabelView(QWidget* parent) : FittedCaption(masterCaption(MasterKnobControl::masterVolume), QFont(), parent)
{
    styleCaption(*this, Qt::white);
}

void MasterLabelView::setMasterLabel(MasterKnobControl control)
{
    setCaption(masterCaption(control));
}

ButtonLabelView::ButtonLabelView(MixerButton::ButtonType type, QWidget* parent)
    : FittedCaption(buttonCaption(type), buttonCaptionFont(QFont()), parent)
{
    styleCaption(*this, lightText);
}

} // namespace kestrow
