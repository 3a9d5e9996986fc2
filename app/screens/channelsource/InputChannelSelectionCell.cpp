/*
 * Shows one input channel as two labels and a painted mark. setRow copies the texts and the source
 * flag in and asks for a repaint; paintEvent then draws the mark from that flag, in a strip the
 * layout keeps clear of the labels. A tap only emits a signal: the mark stays as it is until the
 * next setRow.
 */
#include "screens/channelsource/InputChannelSelectionCell.h"

#include "drawing/StyleKit.h"
#include "screens/channelsource/SourceGlyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace kestrow {

namespace {

constexpr int markSide = 26;

} // namespace

InputChannelSelectionCell::InputChannelSelectionCell(QWidget* parent)
    : QWidget(parent), number_(new QLabel(this)), name_(new QLabel(this))
{
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor::fromRgbF(0.1f, 0.1f, 0.1f));
    setPalette(background);

    number_->setFixedWidth(60);
    QFont digits = number_->font();
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(QStringLiteral("monospace"));
    digits.setPointSizeF(digits.pointSizeF() * 0.9);
    number_->setFont(digits);
    number_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 153);"));
    name_->setStyleSheet(QStringLiteral("color: white;"));

    auto* row = new QHBoxLayout(this);
    // The right margin is 8 + 26 + 8 = 42, so a long name ends before the mark that paintEvent
    // draws there; the two must change together.
    row->setContentsMargins(8, 0, 8 + markSide + 8, 0);
    row->setSpacing(16);
    row->addWidget(number_);
    row->addWidget(name_, 1);
}

void InputChannelSelectionCell::setRow(const InputChannelSourceRow& row)
{
    number_->setText(row.numberText);
    name_->setText(row.nameText);
    marked_ = row.isCurrentSource;
    update();
}

QString InputChannelSelectionCell::numberText() const
{
    return number_->text();
}

QString InputChannelSelectionCell::nameText() const
{
    return name_->text();
}

void InputChannelSelectionCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF mark(width() - 8 - markSide, (height() - markSide) / 2.0, markSide, markSide);
    source_glyphs::drawSelectionMark(painter, mark, marked_, StyleKit::panIndicator());
}

void InputChannelSelectionCell::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so a
    // press dragged off the cell is ruled out here.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    QWidget::mouseReleaseEvent(event);
}

} // namespace kestrow
