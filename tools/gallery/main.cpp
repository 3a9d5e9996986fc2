#include "GalleryEntries.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>

// Renders every drawing of the kit into one PNG, so a person can look at them
// all at once: kestrow-gallery [--ratio R] out.png (ratio 2 unless given)
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Renders the drawing kit into one PNG sheet");
    parser.addHelpOption();
    QCommandLineOption ratio("ratio", "Device-pixel ratio of the sheet (2 unless given)", "ratio", "2");
    parser.addOption(ratio);
    parser.addPositionalArgument("output", "Where to write the PNG");
    parser.process(app);
    const QStringList outputs = parser.positionalArguments();
    if (outputs.size() != 1)
        parser.showHelp(2);

    const QImage sheet = kestrow::renderGallerySheet(kestrow::galleryEntries(), parser.value(ratio).toDouble());
    if (!sheet.save(outputs.first(), "PNG")) {
        std::fprintf(stderr, "kestrow-gallery: cannot write %s\n", qPrintable(outputs.first()));
        return 1;
    }
    return 0;
}
