#pragma once

#include <QImage>
#include <QLabel>

#include <memory>

namespace kestrow {

// A label that keeps its text as drawn and repaints from that picture until
// its text or look changes: a label over a moving knob is repainted at every
// frame of the knob, and laying its text out again each time is most of the
// frame's cost.
class PictureLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    ~PictureLabel() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the picture was drawn for.
    struct Look {
        QString text;
        QSize size;
        qreal ratio = 0;
        QFont font;
        qint64 palette = 0;
        Qt::Alignment alignment;
        bool enabled = true;
        QPalette::ColorRole role = QPalette::NoRole;
        int margin = 0;
        QMargins contents;
        int indent = -1;
        int frameStyle = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        const QStyle* style = nullptr;
        friend bool operator==(const Look&, const Look&) = default;
    };
    Look currentLook() const;

    QImage picture_;
    Look drawnFor_;
    // Never shown: a label draws the picture, since this one cannot be
    // rendered from inside its own paint.
    std::unique_ptr<QLabel> painter_;
};

} // namespace kestrow
