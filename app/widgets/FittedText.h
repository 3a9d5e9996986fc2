#pragma once

#include <QFont>
#include <QString>

namespace kestrow {

// A text as it is drawn in a given width: in the largest font no larger than
// the one asked for that fits, and no smaller than `smallest` (points, or
// pixels for a font sized in pixels); what does not fit even then is elided,
// never cut mid-letter.
struct FittedText {
    QFont font;
    QString text;
};

FittedText fitText(const QString& text, const QFont& font, qreal width, qreal smallest = 6);

} // namespace kestrow
