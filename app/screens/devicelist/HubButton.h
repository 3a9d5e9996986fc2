#pragma once

#include "widgets/ViewAnimations.h"

#include <QImage>

namespace kestrow {

// The header's hub button: an icon beside its title. Pressed, it shrinks to
// nine tenths; released, it springs back to full size, and a release over it
// is a tap; a press the window takes away returns after a pause.
class HubButton final : public AnimatableView {
    Q_OBJECT
public:
    explicit HubButton(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setIcon(const QImage& icon);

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

    QString text_;
    QImage icon_;
    bool pressed_ = false;
};

} // namespace kestrow
