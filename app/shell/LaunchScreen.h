#pragma once

#include "shell/ShellDrawings.h"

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

    JackView(ShellDrawings::JackLogoDrawing drawing, LaunchTiming timing, QWidget* parent = nullptr);

    // Not owned; the first step asks it to present the main view if it still exists.
    void setLaunchScreen(LaunchScreen* screen) { launchScreen_ = screen; }

    QColor ovalColor() const { return ovalColor_; }
    // Every assignment repaints, also one of the colour already shown.
    void setOvalColor(const QColor& color);

    // How strongly the logo, over the window's black, covers what lies below
    // it: 1 hides it whole, 0 shows it whole.
    qreal coverOpacity() const { return coverOpacity_; }
    void setCoverOpacity(qreal opacity);

    // Schedules the twelve steps: the first presents the main view and turns the
    // logo red; then green, cyan, white, three times round, every step interval.
    void animate();

signals:
    void ovalColorChanged(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& frame();

    ShellDrawings::JackLogoDrawing drawing_;
    LaunchTiming timing_;
    QPointer<LaunchScreen> launchScreen_;
    QColor ovalColor_ = Qt::white;
    qreal coverOpacity_ = 1.0;
    // The logo over black as last drawn; made again for a new colour or size.
    QImage frame_;
    QColor frameColour_;
};

// The first window: the logo plays its colours while the main view is put in
// the window, invisible for the fade delay and then fading in. The launch
// screen stays beneath the main view for the rest of the program.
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

    // Presents the main view through the delayed fade.
    void showMain();

signals:
    void mainViewPresented(QWidget* view);
    void transitionCompleted();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void animateTransition(QWidget* view);

    MainViewFactory makeMain_;
    LaunchTiming timing_;
    JackView* jackView_;
    QPointer<QWidget> main_;
    bool animated_ = false;
    bool painted_ = false;
    bool transitionComplete_ = false;
};

} // namespace kestrow
