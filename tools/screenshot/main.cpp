#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

// Saves what the display shows, for the record of a test run under a virtual display.
int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: kestrow-screenshot FILE.png\n", stderr);
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(arguments.at(1))) {
        std::fprintf(stderr, "kestrow-screenshot: could not save %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    return 0;
}
