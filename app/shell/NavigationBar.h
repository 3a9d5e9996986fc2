#pragma once

#include "shell/BackButton.h"

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

class QHBoxLayout;

namespace kestrow {

// The bar above a navigation stack. Its top row holds the back button, the
// screen's leading item beside it, and in the title position either a title
// view or the screen's title. With large titles the title moves to a row of its
// own below, where a screen may pin views to the bottom corners. Its
// background colour can fade.
class FittedCaption;
class NavigationBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 44;
    static constexpr int largeTitleRowHeight = 52;
    // Where a pinned view stands: this far from its side and from the bottom.
    static constexpr int cornerInset = 8;
    static constexpr int cornerBottomInset = 12;

    explicit NavigationBar(QWidget* parent = nullptr);

    // Shows `titleView` (not owned; nullptr: the title text) in the title position.
    void setTitle(const QString& title, QWidget* titleView);
    QWidget* titleView() const { return titleView_; }
    QString title() const;

    // `title`: the screen the back button leads to.
    void setBack(bool visible, const QString& title);
    BackButton* backButton() const { return back_; }

    // Shows `item` (not owned; nullptr: none) beside the back button.
    void setLeadingItem(QWidget* item);
    QWidget* leadingItem() const { return leadingItem_; }

    void setPrefersLargeTitles(bool large);
    bool prefersLargeTitles() const { return largeTitles_; }
    // The large title's first line starts this much further in.
    void setLargeTitleIndent(int indent);
    int largeTitleIndent() const { return largeTitleIndent_; }

    // Lays `view` over the bottom corner on `edge`'s side (Qt::LeftEdge or
    // Qt::RightEdge) at `size`, and keeps it there as the bar resizes; the
    // large title ends clear of one on the right. The bar becomes its parent
    // until `unpin`, which leaves it where it is.
    void pinToBottomCorner(QWidget* view, Qt::Edge edge, QSize size);
    void unpin(QWidget* view);

    // Fades from the colour on screen to `color` over `duration` (0: at once).
    void setBackgroundColor(const QColor& color, int durationMs);
    QColor backgroundColor() const { return background_; }
    QColor targetBackgroundColor() const { return target_; }

signals:
    void backRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Pinned {
        QPointer<QWidget> view;
        Qt::Edge edge;
        QSize size;
    };

    void replaceInTopRow(QPointer<QWidget>& slot, QWidget* next);
    void placePinned();
    void fitLargeTitle();
    void showTitle();

    QHBoxLayout* topRow_;
    BackButton* back_;
    FittedCaption* titleLabel_;
    FittedCaption* largeTitle_;
    QPointer<QWidget> titleView_;
    QPointer<QWidget> leadingItem_;
    std::vector<Pinned> pinned_;
    QVariantAnimation fade_;
    QColor background_ = Qt::transparent;
    QColor target_ = Qt::transparent;
    bool largeTitles_ = false;
    int largeTitleIndent_ = 0;
};

} // namespace kestrow
