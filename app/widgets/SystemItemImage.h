#pragma once

#include <QImage>

#include <optional>

namespace kestrow {

// The desktop's own symbols for the bar items the screens borrow.
enum class SystemItem { search };

// The symbol as a template: only its shape (alpha) counts, to be tinted with
// whatever colour it is shown in. No image when the desktop has no such symbol.
std::optional<QImage> systemItemImage(SystemItem item, int side = 24);

// The template painted in one colour.
QImage tinted(const QImage& templateImage, const QColor& color);

} // namespace kestrow
