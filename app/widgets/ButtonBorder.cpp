/*
 * Stores a button's border settings as dynamic properties and rebuilds its style sheet from them.
 * Each setter that stores a value then has the sheet written from all three properties, so the
 * order of the calls does not matter.
 */
#include "widgets/ButtonBorder.h"

#include <QAbstractButton>
#include <QVariant>

namespace kestrow {

namespace {

constexpr const char* widthKey = "borderWidth";
constexpr const char* radiusKey = "cornerRadius";
constexpr const char* colorKey = "borderColor";

void applyBorder(QAbstractButton& button)
{
    const std::optional<QColor> color = borderColor(button);
    // Replaces the button's whole style sheet, so rules set there by other code are lost. Width 2,
    // radius 5 and opaque red give a 2px solid border, a 5px radius and the colour #ffff0000,
    // alpha first.
    button.setStyleSheet(QStringLiteral("border-width: %1px; border-style: solid; border-radius: %2px; %3")
                             .arg(borderWidth(button))
                             .arg(cornerRadius(button))
                             .arg(color ? QStringLiteral("border-color: %1;").arg(color->name(QColor::HexArgb))
                                        : QString()));
}

} // namespace

qreal borderWidth(const QAbstractButton& button)
{
    // A property never set reads as 0, which means no border.
    return button.property(widthKey).toReal();
}

void setBorderWidth(QAbstractButton& button, qreal width)
{
    button.setProperty(widthKey, width);
    applyBorder(button);
}

qreal cornerRadius(const QAbstractButton& button)
{
    return button.property(radiusKey).toReal();
}

void setCornerRadius(QAbstractButton& button, qreal radius)
{
    button.setProperty(radiusKey, radius);
    applyBorder(button);
}

std::optional<QColor> borderColor(const QAbstractButton& button)
{
    const QVariant stored = button.property(colorKey);
    if (!stored.isValid())
        return std::nullopt;
    return stored.value<QColor>();
}

void setBorderColor(QAbstractButton& button, std::optional<QColor> color)
{
    if (!color)
        return;
    button.setProperty(colorKey, *color);
    applyBorder(button);
}

} // namespace kestrow
