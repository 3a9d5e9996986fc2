#pragma once

#include "widgets/FocusMark.h"

#include <QAbstractButton>

namespace kestrow {

// The bar's way back: a chevron and the title of the screen it leads back to
// ("Back" when that screen has none), in the tint of the bar's other buttons
// and as tall as they are. It lights up under the pointer and dims while held;
// the focus frame follows the lit face's corners.
class BackButton final : public QAbstractButton, public FocusMark {
    Q_OBJECT
public:
    // Room the title keeps however little the bar leaves it.
    static constexpr int minimumTitleWidth = 48;

    explicit BackButton(QWidget* parent = nullptr);

    // The title of the screen the button leads back to.
    void setTitle(const QString& title);
    // The title as drawn: whole, elided only where the bar leaves it too little room.
    QString shownTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    std::optional<Frame> focusFrame() const override { return Frame{QRectF(rect()), faceRadius}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr qreal faceRadius = 6;

    // Where the title begins, past the chevron.
    qreal titleLeft() const;
    // The button's width around a title `textWidth` wide.
    int widthFor(int textWidth) const;
};

} // namespace kestrow
