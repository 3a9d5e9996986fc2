#include "widgets/FloatingPanel.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

namespace kestrow {

namespace {

constexpr int anchorGap = 6;

} // namespace

FloatingPanel::FloatingPanel(QWidget& window) : QFrame(&window)
{
    setFocusPolicy(Qt::StrongFocus);   // for its Escape
    hide();
}

FloatingPanel::~FloatingPanel()
{
    qApp->removeEventFilter(this);
}

void FloatingPanel::presentBeside(QWidget& anchor, Side side, std::optional<QRect> anchorRect)
{
    QWidget* window = parentWidget();
    const QRect local = anchorRect.value_or(anchor.rect());
    const QRect place(anchor.mapTo(window, local.topLeft()), local.size());
    int y = place.bottom() + anchorGap;
    if (side == Side::belowOrAbove && y + height() > window->height())
        y = place.top() - anchorGap - height();
    y = std::clamp(y, 0, std::max(0, window->height() - height()));
    const int x = std::clamp(place.center().x() - width() / 2, 0, std::max(0, window->width() - width()));
    move(x, y);
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
    qApp->installEventFilter(this);
}

bool FloatingPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == window() && widget != this && !isAncestorOf(widget)) {
            hide();
            emit dismissed();
        }
    }
    return QFrame::eventFilter(watched, event);
}

void FloatingPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        emit dismissed();
        return;
    }
    QFrame::keyPressEvent(event);
}

void FloatingPanel::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QFrame::hideEvent(event);
}

} // namespace kestrow
