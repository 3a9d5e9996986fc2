/*
 * Paints a square image in memory, background first and logo over it, and saves it under the given
 * name; wrong arguments exit with 2, a failed save with 1.
 */
#include "shell/KitDrawings.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

// Renders the program's desktop icon from the launch logo: the logo in white
// on the launch screen's black, as a rounded square.
int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    bool sideOk = false;
    // A wrong number of arguments leaves sideOk false, so one test below covers both.
    const int side = arguments.size() == 3 ? arguments.at(2).toInt(&sideOk) : 0;
    if (!sideOk || side < 16) {
        std::fputs("usage: kestrow-icon FILE.png SIDE\n", stderr);
        return 2;
    }
    QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, which would show outside the rounded corners.
    icon.fill(Qt::transparent);
    {
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath background;
        background.addRoundedRect(QRectF(icon.rect()), side * 0.18, side * 0.18);
        painter.fillPath(background, Qt::black);
        // For a side of 256 the margin is 25.6, leaving the logo 204.8 each way.
        const double margin = side * 0.1;
        kestrow::kitDrawings().jackLogo(painter, QRectF(icon.rect()).adjusted(margin, margin, -margin, -margin), Qt::white);
    }
    if (!icon.save(arguments.at(1))) {
        std::fprintf(stderr, "kestrow-icon: could not save %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    return 0;
}
