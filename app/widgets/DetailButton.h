#pragma once

#include "widgets/FocusMark.h"

#include <QAbstractButton>
#include <QColor>

namespace kestrow {

// The detail button: an "i" in a ring, drawn, so that it shows whatever
// fonts the desktop has, with a margin round it where the focus ring goes,
// about the same centre.
class DetailButton final : public QAbstractButton, public FocusMark {
    Q_OBJECT
public:
    explicit DetailButton(const QColor& color, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {faceSide + 2 * focusMargin, faceSide + 2 * focusMargin}; }
    std::optional<Frame> focusFrame() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int faceSide = 24;
    static constexpr int focusMargin = 3;

    // The ring's square, whole pixels in the middle of the button.
    QRect faceRect() const;
};

} // namespace kestrow
