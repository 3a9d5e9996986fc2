#include <QApplication>
#include <gtest/gtest.h>

// The application's tests make real widgets (offscreen), which need a widget
// application instead of the core one the library's tests run with.
int main(int argc, char** argv)
{
    // ctest lists the tests by starting this executable without the tests'
    // environment: on a machine without a display it must still start.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
