#include <QApplication>
#include <gtest/gtest.h>

// The application's tests make real widgets (offscreen), which need a widget
// application instead of the core one the library's tests run with.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
