#include "shell/LaunchScreen.h"

#include "drawing/StyleKit.h"
#include "shell/ShellLog.h"
#include "widgets/ViewLayout.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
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

void JackView::paintEvent(QPaintEvent*)
{
    if (!drawing_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing_(painter, QRectF(rect()), ovalColor_);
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

void LaunchScreen::animateTransition(QWidget* view)
{
    // Laid over the logo at once but invisible; the fade starts after the delay.
    view->setParent(this);
    view->setGeometry(rect());
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(0.0);
    view->setGraphicsEffect(effect);
    view->show();
    view->raise();

    QTimer::singleShot(timing_.fadeDelay, view, [this, view, effect] {
        auto* fade = new QPropertyAnimation(effect, "opacity", view);
        fade->setDuration(int(timing_.fadeDuration.count()));
        fade->setEndValue(1.0);
        auto complete = [this, view] {
            if (transitionComplete_)
                return;
            transitionComplete_ = true;
            // Drawing through the effect costs every frame; the logo is covered now.
            view->setGraphicsEffect(nullptr);
            jackView_->hide();
            qCDebug(shellLog) << "Main view shown";
            emit transitionCompleted();
        };
        connect(fade, &QAbstractAnimation::finished, this, complete);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

} // namespace kestrow
