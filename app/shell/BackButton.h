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
    // A longer title is elided.
    static constexpr int maximumTitleWidth = 160;

    explicit BackButton(QWidget* parent = nullptr);

    // The title of the screen the button leads back to.
    void setTitle(const QString& title);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    std::optional<Frame> focusFrame() const override { return Frame{QRectF(rect()), faceRadius}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr qreal faceRadius = 6;

    QString shownTitle() const;
};

} // namespace kestrow
