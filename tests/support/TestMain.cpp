#include <QCoreApplication>
#include <gtest/gtest.h>

// Every test binary runs with a Qt application object so that event loops,
// timers and sockets behave as they do in the program.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
