/*
 * Paints each entry of the device list from the model's roles and the current animation values,
 * holding only the icons and a reference to the animations between calls. paint() splits on
 * whether the index has a parent: a child index is a mixer row, a top-level one a section title,
 * and sizeHint() makes the same split so that the heights agree. paintRow() lays down background,
 * glow, picture and up to three text lines in that order, since each layer covers the ones before
 * it.
 */
#include "screens/devicelist/MixerRowDelegate.h"

#include "drawing/FocusOutline.h"
#include "drawing/StyleKit.h"
#include "layout/MixerCellStringStyle.h"
#include "screens/devicelist/DeviceListItemModel.h"
#include "widgets/FittedText.h"
#include "screens/devicelist/MixerRowAnimations.h"

#include <QLinearGradient>
#include <QPainter>

namespace kestrow {

namespace {

const QColor lightGrey = QColor::fromRgbF(0.667, 0.667, 0.667, 1);

// One line of a row, its font shrunk until the text fits the width.
void drawLine(QPainter& painter, const QRectF& rect, const StyledText& styled, const QColor& color)
{
    // The 8 is the sum of the 4 pixel insets used when the text is drawn below; they have to
    // change together, or the text is fitted to a different width than it gets.
    const FittedText fitted = fitText(styled.text, styled.font, rect.width() - 8);
    painter.setFont(fitted.font);
    painter.setPen(color);
    // Qt's y axis points down, so a positive baseline offset becomes a negative shift and raises
    // the text; a style without an offset stays in place.
    const QRectF raised = rect.translated(0, -styled.baselineOffset.value_or(0));
    painter.drawText(raised.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
}

} // namespace

// The animations are kept by reference and have to outlive the delegate, while the icons are owned
// by it.
MixerRowDelegate::MixerRowDelegate(Icons icons, const MixerRowAnimations& animations, QObject* parent)
    : QStyledItemDelegate(parent), icons_(std::move(icons)), animations_(animations)
{
}

QSize MixerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QSize(option.rect.width(), index.parent().isValid() ? rowHeight : sectionHeight);
}

void MixerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view goes on painting other items with the same painter, so the font, pen and render
    // hints changed below must be undone by the restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.parent().isValid())
        paintRow(*painter, option.rect, index);
    else
        paintSection(*painter, option.rect, index);
    // The current row of a focused table: where the keys act.
    if (option.state & QStyle::State_HasFocus)
        focus_outline::drawFrame(*painter, option.rect);
    painter->restore();
}

void MixerRowDelegate::paintSection(QPainter& painter, const QRect& rect, const QModelIndex& index) const
{
    painter.fillRect(rect, QColor::fromRgbF(0.1, 0.1, 0.1, 1));
    QFont font = painter.font();
    font.setPointSizeF(12);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(lightGrey);
    painter.drawText(rect.adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
}

void MixerRowDelegate::paintRow(QPainter& painter, const QRect& rect, const QModelIndex& index) const
{
    const auto id = std::uint16_t(index.data(DeviceListItemModel::mixerIdRole).toUInt());
    const bool connected = index.data(DeviceListItemModel::connectedRole).toBool();
    const bool card = index.data(DeviceListItemModel::mixerCardRole).toBool();
    // The animated background counts for connected rows only; a disconnected row stays plain even
    // while its id is still highlighted.
    painter.fillRect(rect, connected ? animations_.background(id) : MixerRowAnimations::plain);
    if (connected && index.data(DeviceListItemModel::intercomRole).toBool()) {
        // The gradient runs from right to left: 40 % red at the right edge, nothing at the left.
        QLinearGradient glow(rect.topRight(), rect.topLeft());
        glow.setColorAt(0, QColor::fromRgbF(1, 0, 0, 0.4));
        glow.setColorAt(1, Qt::transparent);
        painter.fillRect(rect, glow);
    }

    const QRectF thumbnail(rect.x(), rect.y(), rect.width() / 6.0, rect.height());
    const QImage& icon = connected ? (card ? icons_.connectedMixerCard : icons_.connectedMixer)
                                   : (card ? icons_.disconnectedMixerCard : icons_.disconnectedMixer);
    if (!icon.isNull()) {
        QSizeF size = icon.deviceIndependentSize();
        // In a row 600 wide and 66 high the thumbnail cell is 100 x 66, so the picture must fit 85
        // x 56.1 and a square one gets 56.1 a side. At the pulse's 1.1 that grows to 61.7, still
        // inside the cell, because 0.85 * 1.1 is below 1.
        size.scale(thumbnail.size() * 0.85, Qt::KeepAspectRatio);
        if (connected)
            size *= animations_.iconScale(id);
        QRectF target(QPointF(), size);
        target.moveCenter(thumbnail.center());
        // Drawn far smaller than made: a smooth scale keeps the knob rings whole.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, icon);
    }

    // Three equal lines, 22 each at a row height of 66; a connected row with nothing to wait for
    // leaves the third one empty.
    const qreal line = rect.height() / 3.0;
    const QRectF text(thumbnail.right(), rect.y(), rect.width() - thumbnail.width(), line);
    const auto connection = connected ? HardwareConnection::connected : HardwareConnection::disconnected;
    const StyledText name = mixer_cell_string_style::name(index.data().toString(), connection);
    const StyledText idLine = mixer_cell_string_style::id(id);
    // The style's own colour, or white without one, applies to a connected mixer; a disconnected
    // one is light grey whatever its style says.
    drawLine(painter, text, name, connected ? name.color.value_or(Qt::white) : lightGrey);
    drawLine(painter, text.translated(0, line), idLine, connected ? idLine.color.value_or(Qt::white) : lightGrey);
    // A row that waits for the network says so before when it was last heard.
    if (index.data(DeviceListItemModel::notYetOnMixerRole).toBool()) {
        const StyledText waiting = mixer_cell_string_style::notYetOnMixer();
        drawLine(painter, text.translated(0, 2 * line), waiting, waiting.color.value_or(lightGrey));
    } else if (!connected) {
        const double lastHeard = index.data(DeviceListItemModel::lastResponseTimeRole).toDouble();
        drawLine(painter, text.translated(0, 2 * line), mixer_cell_string_style::lastConnectedDate(lastHeard), lightGrey);
    }
}

} // namespace kestrow
