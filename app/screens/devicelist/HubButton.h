#pragma once

#include "widgets/ViewAnimations.h"

#include <QImage>
#include <QVariantAnimation>

#include <functional>

class QPainter;

namespace kestrow {

// The header's hub button: an icon beside its title. Pressed, it shrinks to
// nine tenths; released, it springs back to full size, and a release over it
// is a tap; a press the window takes away returns after a pause. A change of
// its content can cross-fade from what it showed before.
class HubButton final : public AnimatableView {
    Q_OBJECT
public:
    static constexpr int contentFadeMs = 250;

    explicit HubButton(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setIcon(const QImage& icon);
    // Text and icon set after this fade in over what is shown now.
    void fadeNextContentChange();
    // The running cross-fade, for a test to hold at a moment of its own.
    QVariantAnimation& contentFade() { return contentFade_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void cancelPress();
    // What `paint` draws, at the screen's pixel ratio.
    QImage picture(const std::function<void(QPainter&)>& paint) const;
    // Background and look, untransformed, mid-fade as on screen.
    void paintContent(QPainter& painter) const;
    // Icon and title.
    void paintLook(QPainter& painter) const;

    QString text_;
    QImage icon_;
    bool pressed_ = false;
    QImage fadingFrom_;
    QVariantAnimation contentFade_;
};

} // namespace kestrow
