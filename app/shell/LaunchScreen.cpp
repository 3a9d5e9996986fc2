#include "shell/LaunchScreen.h"

#include "drawing/StyleKit.h"
#include "shell/ShellLog.h"
#include "widgets/ViewLayout.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QTimer>


namespace kestrow {

namespace {

// The palette's aux, pan and link indicators, then white, read when the step runs.
QColor cycleColour(int step)
{
    switch (step % 4) {
    case 0:
        return StyleKit::auxIndicator();
    case 1:
        return StyleKit::panIndicator();
    case 2:
        return StyleKit::linkIndicator();
    default:
        return Qt::white;
    }
}

} // namespace

JackView::JackView(ShellDrawings::JackLogoDrawing drawing, LaunchTiming timing, QWidget* parent)
    : QWidget(parent), drawing_(std::move(drawing)), timing_(timing)
{
}

void JackView::setOvalColor(const QColor& color)
{
    ovalColor_ = color;
    update();
    emit ovalColorChanged(color);
}

void JackView::animate()
{
    for (int step = 0; step < colourSteps; ++step) {
        QTimer::singleShot(timing_.stepInterval * step, this, [this, step] {
            if (step == 0 && launchScreen_)
                launchScreen_->showMain();
            setOvalColor(cycleColour(step));
        });
    }
}

void JackView::setCoverOpacity(qreal opacity)
{
    coverOpacity_ = opacity;
    update();
}

void JackView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(coverOpacity_);
    painter.drawImage(QPointF(), frame());
}

const QImage& JackView::frame()
{
    const QSize pixels = size() * devicePixelRatio();
    if (frame_.size() != pixels || frameColour_ != ovalColor_) {
        frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        frame_.setDevicePixelRatio(devicePixelRatio());
        frame_.fill(Qt::black);
        frameColour_ = ovalColor_;
        if (drawing_) {
            QPainter painter(&frame_);
            painter.setRenderHint(QPainter::Antialiasing);
            drawing_(painter, QRectF(rect()), ovalColor_);
        }
    }
    return frame_;
}

LaunchScreen::LaunchScreen(ShellDrawings::JackLogoDrawing drawing, MainViewFactory makeMain, LaunchTiming timing,
                           QWidget* parent)
    : QWidget(parent), makeMain_(std::move(makeMain)), timing_(timing), jackView_(new JackView(std::move(drawing), timing, this))
{
    // What shows behind the logo is the window's own black.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    jackView_->setLaunchScreen(this);
    jackView_->setGeometry(rect());
}

void LaunchScreen::showMain()
{
    if (main_ || !makeMain_)
        return;
    std::unique_ptr<QWidget> view = makeMain_();
    if (!view)
        qFatal("The launch screen has no main view to present");
    main_ = view.release();
    qCDebug(shellLog) << "Main view presented";
    animateTransition(main_);
    emit mainViewPresented(main_);
}

void LaunchScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!animated_) {
        animated_ = true;
        jackView_->animate();
    }
}

void LaunchScreen::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!painted_) {
        painted_ = true;
        qCDebug(shellLog) << "Launch screen painted";
    }
}

void LaunchScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Both the logo and the main view laid over it fill the screen.
    ViewLayout{jackView_}.layout(rect());
    if (main_)
        ViewLayout{main_}.layout(rect());
}

qreal LaunchScreen::mainViewAlpha() const
{
    if (!main_)
        return 0.0;
    return jackView_->isVisible() ? 1.0 - jackView_->coverOpacity() : 1.0;
}

void LaunchScreen::animateTransition(QWidget* view)
{
    // In the window at once, but the logo stays in front of it and covers it
    // whole; as the cover thins the view fades in. (An opacity effect on the
    // view cannot do this: the backing store takes the view's opaque children
    // as covering the logo, which then stops being repainted under them.)
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
    jackView_->setCoverOpacity(1.0);
    jackView_->raise();

    QTimer::singleShot(timing_.fadeDelay, this, [this] {
        auto* fade = new QVariantAnimation(this);
        fade->setDuration(int(timing_.fadeDuration.count()));
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        connect(fade, &QVariantAnimation::valueChanged, jackView_,
                [this](const QVariant& cover) { jackView_->setCoverOpacity(cover.toReal()); });
        connect(fade, &QAbstractAnimation::finished, this, [this] {
            transitionComplete_ = true;
            jackView_->hide();
            qCDebug(shellLog) << "Main view shown";
            emit transitionCompleted();
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

} // namespace kestrow
