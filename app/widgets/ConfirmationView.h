#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>

namespace kestrow {

// The pop-up's clock; tests shorten it.
struct ConfirmationTiming {
    std::chrono::milliseconds appear{250};
    std::chrono::milliseconds hold{1000};
    std::chrono::milliseconds disappear{1000};
};

// A short-lived panel saying an action was carried out: a tick over one line of
// text on a rounded dark square. It grows in from 85 % while fading to 0.75,
// stays a second, shrinks and fades out, and deletes itself. Callers add it to a
// view and keep no pointer; the screens pass a square half as wide as their
// view, wider where the text needs it.
class ConfirmationView final : public QWidget {
    Q_OBJECT
public:
    // The tick, fitted into the frame; an empty drawing paints none.
    using CheckmarkDrawing = std::function<void(QPainter&, const QRectF& frame)>;

    ConfirmationView(const QRect& frame, const QString& text, CheckmarkDrawing checkmark,
                     QWidget* parent, QColor backgroundColor = QColor(85, 85, 85), QColor textColor = Qt::white,
                     ConfirmationTiming timing = {});

    QString text() const { return text_; }
    // Placed once, at creation.
    QRectF checkmarkFrame() const { return checkmarkFrame_; }
    QRectF labelFrame() const { return labelFrame_; }
    double scale() const { return scale_; }
    double alpha() const { return alpha_; }

    // The frame the screens use: a square half the view's width, centred on
    // it, or as wide as `text` needs whole, where the view has that room.
    static QRect centredFrame(const QWidget& view, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void appear();
    void dismiss();
    void animate(double toScale, double toAlpha, std::chrono::milliseconds duration, std::function<void()> then);

    QString text_;
    CheckmarkDrawing checkmark_;
    QColor panelColor_;
    QColor textColor_;
    ConfirmationTiming timing_;
    QRectF checkmarkFrame_;
    QRectF labelFrame_;
    QVariantAnimation animation_;
    double scale_ = 0.85;
    double alpha_ = 0;
};

} // namespace kestrow
