#pragma once

#include <QSequentialAnimationGroup>
#include <QWidget>

namespace kestrow {

// A clipped frame around one content widget that can slide its content out
// to one side and back in from the other, as a page turns.
class SlidingPanel final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal offset READ offset WRITE setOffset)
public:
    enum class Direction { left, right };

    // Owns `content`, which fills the panel.
    explicit SlidingPanel(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

    // Out towards `direction` and in from the other side, each half `half` long.
    void slide(Direction direction, int halfMilliseconds);
    bool isSliding() const { return animation_.state() == QAbstractAnimation::Running; }

    qreal offset() const { return offset_; }
    void setOffset(qreal offset);

    QSize sizeHint() const override { return content_->sizeHint(); }
    QSize minimumSizeHint() const override { return content_->minimumSizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
    QSequentialAnimationGroup animation_;
    qreal offset_ = 0;
};

} // namespace kestrow
