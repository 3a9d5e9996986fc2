#pragma once

#include "widgets/FocusMark.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <functional>
#include <optional>
#include <vector>

namespace kestrow {

// The small action button of the submix screens: near black, with a thin
// rounded border in its tint. While pressed its border and text colours take
// alpha 0.5, and alpha 1 again when released (replaced, not multiplied, so a
// translucent colour is opaque after a press). It may carry a glyph above
// its lines of text. Its mark of the keys stays clear of the rounded edge
// round it, its own or that of the pop-over it fills.
class SubmixSelectionActionButton final : public QAbstractButton, public FocusMark {
    Q_OBJECT
public:
    struct Line {
        QString text;
        QFont font;
        QColor color;
        bool struckThrough = false;
    };
    // Draws the glyph into the rectangle in the colour.
    using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

    explicit SubmixSelectionActionButton(QWidget* parent = nullptr);

    // No tint, no border.
    std::optional<QColor> tint() const { return tint_; }
    void setTint(std::optional<QColor> tint);
    // Replaces the near-black background; none paints no background.
    void setBackground(std::optional<QColor> color);
    void setLines(std::vector<Line> lines);
    const std::vector<Line>& lines() const { return lines_; }
    void setGlyph(Glyph glyph);

    // The colours as drawn now: the border, and each line's.
    std::optional<QColor> shownBorderColor() const;
    QColor shownColor(const Line& line) const;

    QSize sizeHint() const override;
    std::optional<Frame> focusFrame() const override { return Frame{QRectF(rect()).adjusted(3, 3, -3, -3), 7}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Return presses it, as Space does, as on any button of this desktop.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor dimmed(QColor color) const;

    std::optional<QColor> tint_;
    std::optional<QColor> background_;
    std::vector<Line> lines_;
    Glyph glyph_;
    std::optional<qreal> alpha_;   // set by the first press
};

} // namespace kestrow
