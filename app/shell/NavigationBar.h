#pragma once

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

namespace kestrow {

class FittedCaption;

// The bar above a navigation stack: a back button, and in the title position
// either a title view or the screen's title. Its background colour can fade.
class NavigationBar final : public QWidget {
    Q_OBJECT
public:
    explicit NavigationBar(QWidget* parent = nullptr);

    // Shows `titleView` (not owned; nullptr: the title text) in the title position.
    void setTitle(const QString& title, QWidget* titleView);
    QWidget* titleView() const { return titleView_; }
    QString title() const;

    void setBackVisible(bool visible);
    QToolButton* backButton() const { return back_; }

    void setPrefersLargeTitles(bool large);
    bool prefersLargeTitles() const { return largeTitles_; }

    // Fades from the colour on screen to `color` over `duration` (0: at once).
    void setBackgroundColor(const QColor& color, int durationMs);
    QColor backgroundColor() const { return background_; }
    QColor targetBackgroundColor() const { return target_; }

signals:
    void backRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* layout_;
    QToolButton* back_;
    FittedCaption* titleLabel_;
    QPointer<QWidget> titleView_;
    QVariantAnimation fade_;
    QColor background_ = Qt::transparent;
    QColor target_ = Qt::transparent;
    bool largeTitles_ = false;
};

} // namespace kestrow
