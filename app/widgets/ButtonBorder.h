#pragma once

#include <QColor>

#include <optional>

class QAbstractButton;

namespace kestrow {

// A button's border and corner rounding, kept as the button's properties
// "borderWidth", "cornerRadius" and "borderColor" so that screens and style
// files can set them by name, and drawn through the button's style sheet.
qreal borderWidth(const QAbstractButton& button);
void setBorderWidth(QAbstractButton& button, qreal width);
qreal cornerRadius(const QAbstractButton& button);
void setCornerRadius(QAbstractButton& button, qreal radius);
// No colour until one is set.
std::optional<QColor> borderColor(const QAbstractButton& button);
// No colour leaves the current one as it is.
void setBorderColor(QAbstractButton& button, std::optional<QColor> color);

} // namespace kestrow
