/*
 * Translates the application's state changes into saving the session and stopping or starting the
 * hardware link. didFinishLaunching registers the delegate, sets the palettes and connects the
 * state signal; from then on applicationStateChanged compares each new state with state_ and
 * inBackground_ to choose the calls. Any of the system's functions may be empty, in which case
 * that step is skipped.
 */
#include "shell/AppLifecycle.h"

#include "shell/ScreenAwake.h"
#include "shell/ShellLog.h"

#include <QApplication>
#include <QPalette>

#include <utility>

namespace kestrow {

AppLifecycle::AppLifecycle(SystemLifecycle system, ScreenAwake& screenAwake, QObject* parent)
    : QObject(parent), system_(std::move(system)), screenAwake_(screenAwake)
{
}

// Takes the registration back, so that the coordinator is not left with a pointer to a destroyed
// delegate.
AppLifecycle::~AppLifecycle()
{
    if (system_.registerPlatformDelegate)
        system_.registerPlatformDelegate(nullptr);
}

bool AppLifecycle::didFinishLaunching(QApplication& application)
{
    if (system_.registerPlatformDelegate)
        system_.registerPlatformDelegate(this);
    configureAppearance(application);
    connect(&application, &QGuiApplication::applicationStateChanged, this, &AppLifecycle::applicationStateChanged);
    return true;
}

void AppLifecycle::configureAppearance(QApplication& application)
{
    // Green tints on black: the bars' buttons, the lists' cells and the text fields.
    QPalette palette = application.palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::AlternateBase, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::green);
    palette.setColor(QPalette::Button, Qt::black);
    palette.setColor(QPalette::Highlight, Qt::black);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, Qt::gray);
    // This one goes in first as the general palette; the ones set with a class name below then
    // apply to those widget classes.
    application.setPalette(palette);
    // A text field's selection shows on its black.
    QPalette fields = palette;
    fields.setColor(QPalette::Highlight, QColor(0x55, 0x55, 0x55));
    for (const char* field : {"QLineEdit", "QPlainTextEdit", "QTextEdit"})
        application.setPalette(fields, field);
    // Menus stand out from the black screens they open over, their frame drawn lighter.
    QPalette menus = palette;
    menus.setColor(QPalette::Window, QColor(0x33, 0x33, 0x33));
    menus.setColor(QPalette::Base, QColor(0x33, 0x33, 0x33));
    menus.setColor(QPalette::Highlight, QColor(0x55, 0x55, 0x55));
    application.setPalette(menus, "QMenu");
}

void AppLifecycle::applicationStateChanged(Qt::ApplicationState state)
{
    // state_ takes the new state at once, while the old one is kept to tell a direct jump out of
    // the active state.
    const Qt::ApplicationState previous = std::exchange(state_, state);
    // Active, inactive, hidden saves once, at inactive, and then stops the link. Active straight
    // to hidden saves and stops in one call. Hidden to suspended does nothing more, as the link is
    // already stopped.
    switch (state) {
    case Qt::ApplicationActive:
        // The link starts again only here: going from hidden to inactive saves but leaves it
        // stopped until the application is active. Returning from inactive alone restarts nothing.
        if (inBackground_)
            willEnterForeground();
        break;
    case Qt::ApplicationInactive:
        willResignActive();
        break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        // Straight from active to hidden still loses focus first.
        if (previous == Qt::ApplicationActive)
            willResignActive();
        if (!inBackground_)
            didEnterBackground();
        break;
    }
}

void AppLifecycle::setIdleTimerDisabled(bool disabled)
{
    screenAwake_.setKeepAwake(disabled);
}

void AppLifecycle::willResignActive()
{
    qCDebug(shellLog) << "Focus lost: the session is saved";
    if (system_.saveCurrentSession)
        system_.saveCurrentSession();
}

void AppLifecycle::didEnterBackground()
{
    // The flag pairs each stop with one later start, however many hidden or suspended states are
    // reported in between.
    inBackground_ = true;
    qCInfo(shellLog) << "In the background: the hardware link stops";
    if (system_.stopNetworking)
        system_.stopNetworking();
}

void AppLifecycle::willEnterForeground()
{
    inBackground_ = false;
    qCInfo(shellLog) << "In the foreground: the hardware link starts";
    if (system_.startNetworking)
        system_.startNetworking();
}

} // namespace kestrow
