#include "shell/WifiUnreachableView.h"

#include <QPainter>

namespace kestrow {

WifiUnreachableView::WifiUnreachableView(ShellDrawings::WifiUnreachableIconDrawing drawing, QWidget* parent)
    : QWidget(parent), drawing_(std::move(drawing))
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    // In over one second, out over the next, for ever.
    pulse_.setDuration(2000);
    pulse_.setKeyValueAt(0.0, 0.0);
    pulse_.setKeyValueAt(0.5, 1.0);
    pulse_.setKeyValueAt(1.0, 0.0);
    pulse_.setLoopCount(-1);
    connect(&pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        update();
    });
    startAnimating();
}

void WifiUnreachableView::startAnimating()
{
    pulse_.stop();
    opacity_ = 0;
    pulse_.start();
    update();
}

void WifiUnreachableView::paintEvent(QPaintEvent*)
{
    if (!drawing_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The marks are as red as the bar under them: outlined in the bar's text colour.
    drawing_(painter, QRectF(rect()), opacity_, palette().color(QPalette::WindowText));
}

void WifiUnreachableView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startAnimating();
}

void WifiUnreachableView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Nothing to pulse for while off screen; showing starts again from invisible.
    pulse_.stop();
    opacity_ = 0;
}

} // namespace kestrow
