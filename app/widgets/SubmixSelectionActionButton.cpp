/*
 * Paints a button made of a rounded box, an optional border, an optional glyph and lines with
 * their own fonts and colours. The setters store the look and ask for a repaint. Pressing and
 * releasing store an alpha that dimmed() puts on the border, glyph and text at the next paint,
 * while the background keeps its own. sizeHint and paintEvent each add up the glyph and line
 * heights, so a change to the layout has to be made in both.
 */
#include "widgets/SubmixSelectionActionButton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace kestrow {

namespace {

constexpr qreal cornerRadius = 5;
constexpr qreal glyphSide = 22;
constexpr qreal glyphSpacing = 6;

} // namespace

SubmixSelectionActionButton::SubmixSelectionActionButton(QWidget* parent)
    : QAbstractButton(parent), background_(QColor::fromRgbF(0.025f, 0.025f, 0.025f))
{
    connect(this, &QAbstractButton::pressed, this, [this] {
        alpha_ = 0.5;
        update();
    });
    connect(this, &QAbstractButton::released, this, [this] {
        alpha_ = 1.0;
        update();
    });
}

void SubmixSelectionActionButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // click() emits pressed and released as well as clicked, so alpha_ ends at 1 here as after
        // a mouse press.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SubmixSelectionActionButton::setTint(std::optional<QColor> tint)
{
    tint_ = std::move(tint);
    update();
}

void SubmixSelectionActionButton::setBackground(std::optional<QColor> color)
{
    background_ = std::move(color);
    update();
}

void SubmixSelectionActionButton::setLines(std::vector<Line> lines)
{
    lines_ = std::move(lines);
    QStringList text;
    for (const Line& line : lines_)
        text << line.text;
    // Painting uses lines_; the joined text keeps the base class's text() in step, with lines "A"
    // and "B" giving "A", a line break and "B".
    setText(text.join(QLatin1Char('\n')));
    updateGeometry();
    update();
}

void SubmixSelectionActionButton::setGlyph(Glyph glyph)
{
    glyph_ = std::move(glyph);
    update();
}

QColor SubmixSelectionActionButton::dimmed(QColor color) const
{
    // Until the first press there is no alpha and the colour keeps its own. A colour of alpha 0.3
    // then shows at 0.5 while held and at 1 afterwards.
    if (alpha_)
        color.setAlphaF(float(*alpha_));
    return color;
}

std::optional<QColor> SubmixSelectionActionButton::shownBorderColor() const
{
    if (!tint_)
        return std::nullopt;
    return dimmed(*tint_);
}

QColor SubmixSelectionActionButton::shownColor(const Line& line) const
{
    return dimmed(line.color);
}

QSize SubmixSelectionActionButton::sizeHint() const
{
    qreal width = glyph_ ? glyphSide : 0;
    qreal height = glyph_ ? glyphSide + glyphSpacing : 0;
    for (const Line& line : lines_) {
        const QFontMetricsF metrics(line.font);
        // A line may itself hold line breaks; each part takes a row of its own. A glyph and two
        // rows of 16 come to 22 + 6 + 32, plus 8 of margin: 68.
        for (const QString& part : line.text.split(QLatin1Char('\n'))) {
            width = std::max(width, metrics.horizontalAdvance(part));
            height += metrics.height();
        }
    }
    return QSizeF(width + 12, height + 8).toSize();
}

void SubmixSelectionActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, the one-pixel border runs along pixel centres and stays whole inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, cornerRadius, cornerRadius);
    if (background_)
        painter.fillPath(outline, *background_);
    if (const std::optional<QColor> border = shownBorderColor()) {
        painter.setPen(QPen(*border, 1));
        painter.drawPath(outline);
    }

    // The glyph above the lines, the whole block centred.
    std::vector<std::pair<QStringList, const Line*>> blocks;
    // The spacing counts only when lines follow, so a glyph on its own is centred exactly.
    qreal height = glyph_ ? glyphSide + (lines_.empty() ? 0 : glyphSpacing) : 0;
    for (const Line& line : lines_) {
        const QStringList parts = line.text.split(QLatin1Char('\n'));
        height += QFontMetricsF(line.font).height() * qreal(parts.size());
        // The blocks point into lines_, which must not change until the drawing below is done.
        blocks.emplace_back(parts, &line);
    }
    // A block of 40 in a height of 60 starts at 10; one taller than the button gives a negative y
    // and overflows equally at top and bottom.
    qreal y = (rect().height() - height) / 2;
    if (glyph_) {
        const QColor color = tint_ ? dimmed(*tint_) : dimmed(palette().color(QPalette::ButtonText));
        glyph_(painter, QRectF((rect().width() - glyphSide) / 2, y, glyphSide, glyphSide), color);
        y += glyphSide + glyphSpacing;
    }
    for (const auto& [parts, line] : blocks) {
        const QFontMetricsF metrics(line->font);
        painter.setFont(line->font);
        for (const QString& part : parts) {
            const QRectF row(0, y, rect().width(), metrics.height());
            painter.setPen(shownColor(*line));
            painter.drawText(row, Qt::AlignCenter, part);
            // The strike takes the text's pen and spans just this part's width, so each row of a
            // struck line gets its own.
            if (line->struckThrough) {
                const qreal wide = metrics.horizontalAdvance(part);
                const qreal middle = row.center().y();
                painter.drawLine(QPointF(row.center().x() - wide / 2, middle), QPointF(row.center().x() + wide / 2, middle));
            }
            y += metrics.height();
        }
    }
}

} // namespace kestrow
