#include "widgets/FloatingPanel.h"

#include "widgets/KeyboardCover.h"
#include "widgets/PanelColors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kestrow {

namespace {

// The arrow fills the gap between the anchor and the panel.
constexpr int anchorGap = 9;
constexpr int arrowWidth = 18;
constexpr int windowMargin = 4;

// A triangle from the panel's edge to its tip on the anchor's.
class PanelArrow final : public QWidget {
public:
    explicit PanelArrow(QWidget* window) : QWidget(window)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(arrowWidth, anchorGap);
        hide();
    }

    void pointUp(bool up)
    {
        up_ = up;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal w = width();
        const qreal h = height();
        const qreal base = up_ ? h + 1 : -1;   // reaches into the panel, over its border
        const qreal tip = up_ ? 0.5 : h - 0.5;
        QPainterPath triangle;
        triangle.moveTo(0, base);
        triangle.lineTo(w / 2, tip);
        triangle.lineTo(w, base);
        painter.fillPath(triangle, panelColors::face);
        painter.setPen(QPen(panelColors::edge, 1));
        painter.drawLine(QPointF(0.5, base), QPointF(w / 2, tip));
        painter.drawLine(QPointF(w / 2, tip), QPointF(w - 0.5, base));
    }

private:
    bool up_ = true;
};

} // namespace

FloatingPanel::FloatingPanel(QWidget& window) : QFrame(&window), arrow_(new PanelArrow(&window))
{
    setFocusPolicy(Qt::StrongFocus);   // for its Escape
    hide();
}

FloatingPanel::~FloatingPanel()
{
    qApp->removeEventFilter(this);
    delete arrow_.data();
}

void FloatingPanel::presentBeside(QWidget& anchor, Side side, std::optional<QRect> anchorRect)
{
    QWidget* window = parentWidget();
    anchor_ = &anchor;
    const QRect local = anchorRect.value_or(anchor.rect());
    const QRect place(anchor.mapTo(window, local.topLeft()), local.size());
    if (fullHeight_ == 0)
        fullHeight_ = height();
    if (fullWidth_ == 0)
        fullWidth_ = width();
    // A window narrower than the panel takes it whole, less a margin each side.
    setFixedWidth(std::clamp(window->width() - 2 * windowMargin, std::min(fullWidth_, minimumSizeHint().width()),
                             fullWidth_));
    const int roomBelow = window->height() - (place.y() + place.height()) - anchorGap;
    const int roomAbove = place.y() - anchorGap;
    const bool below = side == Side::below || roomBelow >= fullHeight_ || roomBelow >= roomAbove;
    setFixedHeight(std::clamp(below ? roomBelow : roomAbove, std::min(fullHeight_, minimumSizeHint().height()),
                              fullHeight_));
    const int y = below ? place.y() + place.height() + anchorGap : place.y() - anchorGap - height();
    // A panel narrowed to the window keeps the margin on both sides, whichever side its anchor is on.
    const int margin = width() < fullWidth_ ? windowMargin : 0;
    const int x
        = std::clamp(place.center().x() - width() / 2, margin, std::max(margin, window->width() - width() - margin));
    move(x, y);
    auto* arrow = static_cast<PanelArrow*>(arrow_.data());
    arrow->pointUp(below);
    const int arrowX
        = std::clamp(place.center().x() - arrowWidth / 2, x + 4, std::max(x + 4, x + width() - arrowWidth - 4));
    arrow->move(arrowX, below ? y - anchorGap : y + height());
    show();
    raise();
    arrow->show();
    arrow->raise();
    // Given, not restored: the control they land on shows them.
    setFocus(Qt::OtherFocusReason);
    qApp->installEventFilter(this);
}

bool FloatingPanel::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!isVisible() || !widget || widget->window() != window())
        return QFrame::eventFilter(watched, event);
    // Escape wherever the keys are in the window: a row deleted under the
    // focus, or a dialog closed, leaves them outside the panel.
    const bool escape = event->type() == QEvent::KeyPress
                        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    const bool pressElsewhere = event->type() == QEvent::MouseButtonPress && widget != this && !isAncestorOf(widget);
    if (escape || pressElsewhere) {
        hide();
        emit dismissed();
        return escape;
    }
    return QFrame::eventFilter(watched, event);
}

// Hidden, it lets Qt move the keys on as from any hidden widget.
bool FloatingPanel::focusNextPrevChild(bool next)
{
    if (!isVisible())
        return QFrame::focusNextPrevChild(next);
    focusNextPrevWithin(*this, next);
    return true;
}

void FloatingPanel::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

void FloatingPanel::hideEvent(QHideEvent* event)
{
    if (arrow_)
        arrow_->hide();
    qApp->removeEventFilter(this);
    QFrame::hideEvent(event);
    // Hidden itself, not with its window: the keys go back to what opened it
    // rather than on to whatever follows in the window's order.
    const QWidget* focused = QApplication::focusWidget();
    const bool hadKeys = focused && (focused == this || isAncestorOf(focused));
    if (hadKeys && isHidden() && anchor_ && anchor_->isVisible() && anchor_->isEnabled()
        && anchor_->focusPolicy() != Qt::NoFocus)
        anchor_->setFocus(Qt::OtherFocusReason);
}

} // namespace kestrow
