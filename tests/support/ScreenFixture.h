#pragma once

#include "support/SystemFixture.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace kestrow::test {

// A screen's test: the whole system over the simulator (SystemTest) and a
// window offscreen that hosts the widget under test, driven with QTest input;
// what the devices took is read with commands(). Widgets are made with the
// running system's coordinator and go, with their deferred deletes, before it.
class ScreenTest : public SystemTest {
protected:
    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SystemTest::TearDown();
    }

    // Puts the widget into the window (which owns it from now on), shows it and
    // waits until it can take input.
    template <typename Widget>
    Widget* host(Widget* widget, QSize size = QSize(1024, 768))
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(widget);
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return widget;
    }

    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    static void type(QWidget* widget, const QString& text) { QTest::keyClicks(widget, text); }

    std::unique_ptr<QWidget> window;
};

} // namespace kestrow::test
