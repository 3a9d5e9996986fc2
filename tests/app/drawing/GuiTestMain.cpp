#include <QGuiApplication>
#include <gtest/gtest.h>

// Drawings use fonts, which need a GUI application; this folder's tests link
// this main instead of the shared console one.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
