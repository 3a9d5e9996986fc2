#pragma once

#include <QImage>
#include <QStyledItemDelegate>

namespace kestrow {

class MixerRowAnimations;

// Paints the device list's rows, 66 points tall: the mixer's picture in the
// left sixth, then its name, "ID:  ..." and, for a mixer that is gone, when it
// was last heard from. A connected mixer that talks on its intercom gets a red
// glow from the right. A connected row's background and the size of its
// picture come from the rows' animations. Sections are title bars.
class MixerRowDelegate final : public QStyledItemDelegate {
public:
    static constexpr int rowHeight = 66;
    static constexpr int sectionHeight = 28;

    struct Icons {
        QImage connectedMixer;
        QImage connectedMixerCard;
        QImage disconnectedMixer;
        QImage disconnectedMixerCard;
    };

    MixerRowDelegate(Icons icons, const MixerRowAnimations& animations, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintSection(QPainter& painter, const QRect& rect, const QModelIndex& index) const;
    void paintRow(QPainter& painter, const QRect& rect, const QModelIndex& index) const;

    Icons icons_;
    const MixerRowAnimations& animations_;
};

} // namespace kestrow
