#include "shell/LaunchScreen.h"

#include "drawing/StyleKit.h"
#include "shell/ScreenRoom.h"
#include "shell/ShellLog.h"
#include "widgets/ViewLayout.h"

#include <QMetaObject>
#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <functional>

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

// The launch's own clock, from the first step to the end of the fade or of
// the steps, whichever is later. Moves on Qt's animation clock, so a late
// tick skips ahead rather than stretching the launch.
class LaunchTimeline final : public QAbstractAnimation {
public:
    LaunchTimeline(std::chrono::milliseconds length, std::function<void(std::chrono::milliseconds)> show,
                   QObject* parent)
        : QAbstractAnimation(parent), length_(length), show_(std::move(show))
    {
    }

    int duration() const override { return int(length_.count()); }

protected:
    void updateCurrentTime(int currentTime) override { show_(std::chrono::milliseconds(currentTime)); }

private:
    const std::chrono::milliseconds length_;
    const std::function<void(std::chrono::milliseconds)> show_;
};

std::chrono::milliseconds launchLength(const LaunchTiming& timing)
{
    return std::max(timing.stepInterval * (JackView::colourSteps - 1), timing.fadeDelay + timing.fadeDuration);
}

} // namespace

JackView::JackView(ShellDrawings::JackLogoDrawing drawing, QWidget* parent)
    : QWidget(parent), drawing_(std::move(drawing))
{
}

void JackView::setOvalColor(const QColor& color)
{
    if (color == ovalColor_)
        return;
    ovalColor_ = color;
    update();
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
    : QWidget(parent), makeMain_(std::move(makeMain)), timing_(timing),
      jackView_(new JackView(std::move(drawing), this)),
      timeline_(new LaunchTimeline(launchLength(timing), [this](std::chrono::milliseconds elapsed) { showAt(elapsed); },
                                   this))
{
    // What shows behind the logo is the window's own black.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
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
    // In the window at once, but the logo stays in front of it and covers it
    // whole; as the cover thins the view fades in. (An opacity effect on the
    // view cannot do this: the backing store takes the view's opaque children
    // as covering the logo, which then stops being repainted under them.)
    main_->setParent(this);
    main_->setGeometry(rect());
    main_->show();
    takeMainViewsNeeds();
    jackView_->raise();
    emit mainViewPresented(main_);
}

void LaunchScreen::showAt(std::chrono::milliseconds elapsed)
{
    showMain();
    const auto step = timing_.stepInterval.count() > 0 ? elapsed / timing_.stepInterval : JackView::colourSteps;
    jackView_->setOvalColor(cycleColour(int(std::min<std::int64_t>(step, JackView::colourSteps - 1))));

    const auto fading = elapsed - timing_.fadeDelay;
    const bool complete = fading >= timing_.fadeDuration;
    if (fading.count() <= 0)
        jackView_->setCoverOpacity(1.0);
    else if (!complete)
        jackView_->setCoverOpacity(1.0 - double(fading.count()) / double(timing_.fadeDuration.count()));
    jackView_->setVisible(!complete);
    if (complete && !transitionComplete_) {
        transitionComplete_ = true;
        qCDebug(shellLog) << "Main view shown";
        emit transitionCompleted();
    }
    transitionComplete_ = complete;
}

void LaunchScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        screen_room::keepOnScreen(*this);
        // Moved to another screen, the window has another room there.
        connect(windowHandle(), &QWindow::screenChanged, this, [this] {
            if (main_)
                takeMainViewsNeeds();
        });
        // Started once shown, not while showing: the first step builds the main view.
        QMetaObject::invokeMethod(timeline_, [this] { timeline_->start(); }, Qt::QueuedConnection);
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

bool LaunchScreen::event(QEvent* event)
{
    // The view's needs change as its screens come and go; it lies over the
    // window by hand, so no layout passes them on.
    if (event->type() == QEvent::LayoutRequest && main_)
        takeMainViewsNeeds();
    return QWidget::event(event);
}

// The window is never smaller than the main view's controls need, nor made
// larger than its screen's room: where the screen is smaller, the view fits
// the room there, and the window keeps its maximized state. A window that
// grew to the view's needs, or stands larger than the room (its frame told
// only once it is shown), is kept on the screen.
void LaunchScreen::takeMainViewsNeeds()
{
    const QSize before = size();
    setMinimumSize(main_->minimumSizeHint().boundedTo(screen_room::insideRoom(*this)));
    if (size() != before || !screen_room::fitsTheRoom(*this))
        screen_room::keepOnScreen(*this);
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

} // namespace kestrow
