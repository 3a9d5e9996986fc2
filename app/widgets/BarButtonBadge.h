#pragma once

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <QAbstractButton>

namespace kestrow {

// How a badge looks: its box's place against the button's top right corner,
// its colour (a filled box with white text, or a white box with a border and
// text in the colour) and its text size in points.
struct BadgeStyle {
    QPointF offset{};
    QColor color = Qt::red;
    bool filled = true;
    qreal fontSize = 11.0;
};

// A short text in a rounded box at the top right corner of a bar button, over
// whatever lies there. It sits beside the button in the button's parent, so an
// offset can move it past the button's edges, and it follows the button's
// place and visibility.
class BarButtonBadge final : public QWidget {
    Q_OBJECT
public:
    BarButtonBadge(QAbstractButton& button, const QString& text, const BadgeStyle& style);

    QString text() const { return text_; }
    const QAbstractButton* button() const { return button_; }
    const BadgeStyle& style() const { return style_; }
    // The box, in the button's coordinates: its right edge on the button's,
    // its top on the button's top, moved by the offset.
    QRectF boxInButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QPointer<QAbstractButton> button_;
    QString text_;
    BadgeStyle style_;
    QFont font_;
    QSizeF boxSize_;
};

// Replaces the button's badge: the one it shows goes, and a non-empty text
// gets a new one. An empty text is how a badge is taken off.
void updateBadge(QAbstractButton& button, const QString& text, const BadgeStyle& style = {});
// The badge the button shows; none without one.
BarButtonBadge* badge(const QAbstractButton& button);

} // namespace kestrow
