/*
 * Covers a control surface with a child widget that paints a notice and swallows mouse input. It
 * watches the surface through an event filter to keep the same size and stay on top, and sets up a
 * KeyboardCover for the keys.
 */
#include "screens/firmware/InstallOverlay.h"

#include "widgets/KeyboardCover.h"
#include "widgets/RingedText.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace kestrow {

InstallOverlay::InstallOverlay(QWidget* surface) : QWidget(surface)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(surface->rect());
    // A child is not told when its parent is resized, so the filter listens for it. It returns
    // false, which lets the surface handle its own events as usual.
    surface->installEventFilter(this);
    raise();
    show();
    new KeyboardCover(*this, *surface);
}

bool InstallOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return false;
}

bool InstallOverlay::event(QEvent* event)
{
    // The surface under it must not hear a touch while the image streams.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        // Qt passes an ignored mouse event on to the parent, which here is the covered surface;
        // accepting it and returning true stops that.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

void InstallOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(width() / 2.0 - 200, height() / 2.0 - 100, 400, 200);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 10, 10);
    const QColor boxColor = QColor::fromRgbF(0.15f, 0.15f, 0.15f, 0.8f);
    painter.fillPath(rounded, boxColor);
    QFont font = painter.font();
    font.setPixelSize(24);
    painter.setFont(font);
    // The box lets the surface show through; its knob labels must not cross the words.
    drawRingedText(painter, box, QStringLiteral("Firmware Update in progress"), Qt::white, overBlack(boxColor));
}

} // namespace kestrow
