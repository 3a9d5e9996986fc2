#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace kestrow {

// A bar's title whose new text moves in over the old one, from below or from
// above, or fades in, in a quarter of a second.
class MoveInTitle final : public QWidget {
    Q_OBJECT
public:
    enum class Transition { fromBottom, fromTop, fade };

    static constexpr int durationMs = 250;

    explicit MoveInTitle(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text, Transition transition);
    // The running change, for a test to hold at a moment of its own.
    QVariantAnimation& transition() { return animation_; }

    // As wide as `text` needs, whole.
    int widthFor(const QString& text) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QString previous_;
    Transition kind_ = Transition::fromBottom;
    QVariantAnimation animation_;
};

} // namespace kestrow
