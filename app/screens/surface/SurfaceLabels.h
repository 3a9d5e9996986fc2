#pragma once

#include "viewmodel/ScreenCells.h"
#include "widgets/FittedCaption.h"
#include "widgets/FittedText.h"
#include "widgets/PictureLabel.h"

#include <QLabel>
#include <QImage>
#include <QPointer>
#include <QWidget>

namespace kestrow {

// A channel knob's label: a rounded box with the name of what the knob plays,
// the knob's number under it (drawn on the surface beside the label), and a
// drop-down mark when the mixer lets the user choose the knob's source; only
// then does it take a click, or Return or Space once focused, which it
// reports as `tapped`.
class ChannelLabelView final : public QWidget, public ChannelLabelProtocol {
    Q_OBJECT
public:
    explicit ChannelLabelView(QWidget* parent);
    ~ChannelLabelView() override;

    void setTitle(std::optional<QString> title) override;
    void setNumber(std::optional<int> number) override;
    void setShowSelectionArrow(bool shows);
    // A label on its knob's bottom edge (the tall style) shows the number
    // just above the box, inside the knob, instead of far below it.
    void setBelowKnob(bool below);

    [[nodiscard]] QString title() const { return title_.value_or(QString()); }
    [[nodiscard]] QString numberText() const;
    [[nodiscard]] bool showsSelectionArrow() const { return showSelectionArrow_; }
    // Where the title stands (beside the drop-down mark when there is one),
    // and the title as drawn there: shrunk, and past that elided, to fit.
    [[nodiscard]] QRectF titleFrame() const;
    [[nodiscard]] FittedText fittedTitle() const;
    // How high a label is whose title is drawn `pixels` high before it shrinks to fit.
    [[nodiscard]] static int heightForTitle(int pixels) { return pixels + titleInset; }

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static constexpr int titleInset = 6;

    void placeNumber();
    void drawLabel(QPainter& painter) const;

    std::optional<QString> title_;
    QPointer<PictureLabel> number_;   // a sibling: it stands below the box, outside it
    bool showSelectionArrow_ = false;
    bool belowKnob_ = false;
    // The label as last drawn, and what it was drawn for.
    struct Picture {
        QImage image;   // in device pixels
        qreal ratio = 0;
        std::optional<QString> title;
        bool arrow = false;
        QFont font;
    };
    Picture picture_;
};

// The master knob's caption: "MASTER", "AUX VOL" or "INTERCOM" by its control.
class MasterLabelView final : public FittedCaption, public MasterLabelProtocol {
    Q_OBJECT
public:
    explicit MasterLabelView(QWidget* parent = nullptr);
    void setMasterLabel(MasterKnobControl control) override;
};

// A button's caption: "PAN", "AUX", "PRESET" or "INTERCOM".
class ButtonLabelView final : public FittedCaption {
    Q_OBJECT
public:
    ButtonLabelView(MixerButton::ButtonType type, QWidget* parent = nullptr);
};

} // namespace kestrow
