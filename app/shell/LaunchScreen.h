#pragma once

#include "shell/ShellDrawings.h"

#include <QAbstractAnimation>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace kestrow {

class LaunchScreen;

// The launch animation's clock; tests shorten it.
struct LaunchTiming {
    // Between two of the logo's twelve colour steps.
    std::chrono::milliseconds stepInterval{250};
    // The presented view stays invisible this long, then fades in over fadeDuration.
    std::chrono::milliseconds fadeDelay{2000};
    std::chrono::milliseconds fadeDuration{1000};
};

// The launch logo, in one colour that the launch steps change.
class JackView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int colourSteps = 12;

    JackView(ShellDrawings::JackLogoDrawing drawing, QWidget* parent = nullptr);

    QColor ovalColor() const { return ovalColor_; }
    void setOvalColor(const QColor& color);

    // How strongly the logo, over the window's black, covers what lies below
    // it: 1 hides it whole, 0 shows it whole.
    qreal coverOpacity() const { return coverOpacity_; }
    void setCoverOpacity(qreal opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& frame();

    ShellDrawings::JackLogoDrawing drawing_;
    QColor ovalColor_ = Qt::white;
    qreal coverOpacity_ = 1.0;
    // The logo over black as last drawn; made again for a new colour or size.
    QImage frame_;
    QColor frameColour_;
};

// The first window: the logo plays its colours while the main view is put in
// the window, invisible for the fade delay and then fading in. The launch
// screen stays beneath the main view for the rest of the program.
//
// Every moment of the launch is a function of the launch's own time, kept by
// one animation on Qt's animation clock: the first step (time 0) presents the
// main view and turns the logo red; then green, cyan, white, three times
// round, a step interval apart; the fade begins at the fade delay.
class LaunchScreen final : public QWidget {
    Q_OBJECT
public:
    using MainViewFactory = std::function<std::unique_ptr<QWidget>()>;

    LaunchScreen(ShellDrawings::JackLogoDrawing drawing, MainViewFactory makeMain, LaunchTiming timing = {},
                 QWidget* parent = nullptr);

    JackView* jackView() const { return jackView_; }
    // The presented view; nullptr until the first step has run.
    QWidget* mainView() const { return main_; }
    bool isTransitionComplete() const { return transitionComplete_; }
    // How much of the presented view shows: 0 until the fade begins, 1 once it is over.
    qreal mainViewAlpha() const;

    // The launch's time line, started when the window first shows. A test
    // pauses it and sets its time to see any moment of the launch.
    QAbstractAnimation* timeline() const { return timeline_; }

signals:
    void mainViewPresented(QWidget* view);
    void transitionCompleted();

protected:
    // The window is never smaller than the presented view's controls need,
    // where its screen has the room.
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The launch as it is `elapsed` after its first step.
    void showAt(std::chrono::milliseconds elapsed);
    void showMain();
    void takeMainViewsNeeds();

    MainViewFactory makeMain_;
    LaunchTiming timing_;
    JackView* jackView_;
    QAbstractAnimation* timeline_;
    QPointer<QWidget> main_;
    bool started_ = false;
    bool painted_ = false;
    bool transitionComplete_ = false;
};

} // namespace kestrow
