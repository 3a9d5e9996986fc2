/*
 * Shows a brief confirmation panel with a tick and a text, which runs its whole life by itself.
 * Construction shows it and starts the appearance; the end of that starts the hold, the hold's end
 * starts the disappearance, and the end of that deletes the view. It must therefore be made with
 * new. One animation serves both phases by moving the scale and opacity that paintEvent reads.
 */
#include "widgets/ConfirmationView.h"

#include "widgets/FittedText.h"
#include "widgets/RingedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <QTimer>

#include <algorithm>

namespace kestrow {

namespace {

constexpr double hiddenScale = 0.85;
// The opacity the view settles at. paintEvent divides by it, so it must stay above 0: halfway in,
// 0.375 / 0.75 draws the tick and words at 0.5.
constexpr double shownAlpha = 0.75;

// Used both to measure the frame and to set the label, so the two start from the same letters.
QFont labelFont(QFont font)
{
    font.setPointSize(18);
    font.setWeight(QFont::Black);
    return font;
}

} // namespace

ConfirmationView::ConfirmationView(const QRect& frame, const QString& text, CheckmarkDrawing checkmark,
                                   QWidget* parent, QColor backgroundColor, QColor textColor, ConfirmationTiming timing)
    : QWidget(parent),
      text_(text),
      checkmark_(std::move(checkmark)),
      panelColor_(backgroundColor),
      textColor_(textColor),
      timing_(timing)
{
    setGeometry(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    panelColor_.setAlphaF(0.95);
    // A frame 300 wide gives a tick of 198 starting at x = 51, with the text in what is left below
    // it.
    const double side = 0.66 * frame.width();
    checkmarkFrame_ = QRectF((frame.width() - side) / 2, 0, side, side);
    labelFrame_ = QRectF(0, checkmarkFrame_.bottom(), frame.width(), frame.height() - side);
    // A view too narrow for the text even so gets it smaller, whole.
    setFont(fitText(text_, labelFont(font()), labelFrame_.width()).font);
    show();
    raise();
    appear();
}

QRect ConfirmationView::centredFrame(const QWidget& view, const QString& text)
{
    // The letters and the ring drawn round them, a letter's room either side.
    const QFontMetricsF metrics(labelFont(view.font()));
    const int whole = qCeil(metrics.horizontalAdvance(text) + 2 * metrics.averageCharWidth());
    // Half the view's width, more if the text needs it, but never wider than the view: in a view
    // 400 wide, a text needing 260 gets 260, and one needing 500 gets 400.
    const int side = std::min(view.width(), std::max(view.width() / 2, whole));
    return {view.width() / 2 - side / 2, view.height() / 2 - side / 2, side, side};
}

void ConfirmationView::appear()
{
    scale_ = hiddenScale;
    alpha_ = 0;
    animate(1.0, shownAlpha, timing_.appear, [this] {
        // With the view as its context, the timer's call is dropped if the view is destroyed
        // during the hold.
        QTimer::singleShot(timing_.hold, this, [this] { dismiss(); });
    });
}

void ConfirmationView::dismiss()
{
    animate(hiddenScale, 0.0, timing_.disappear, [this] { deleteLater(); });
}

void ConfirmationView::animate(double toScale, double toAlpha, std::chrono::milliseconds duration,
                               std::function<void()> then)
{
    const double fromScale = scale_;
    const double fromAlpha = alpha_;
    animation_.stop();
    // The animation is reused, so the last phase's handlers must go: left connected, the
    // appearance's would start another hold when the disappearance finishes.
    disconnect(&animation_, nullptr, this, nullptr);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(int(duration.count()));
    animation_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& value) {
        const double progress = value.toDouble();
        scale_ = fromScale + (toScale - fromScale) * progress;
        alpha_ = fromAlpha + (toAlpha - fromAlpha) * progress;
        update();
    });
    connect(&animation_, &QVariantAnimation::finished, this, std::move(then));
    animation_.start();
}

void ConfirmationView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha_);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale_, scale_);
    // Moving the origin to the centre and back makes the view grow and shrink about its middle
    // instead of its top left corner.
    painter.translate(-centre);

    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), 10, 10);
    painter.setClipPath(panel);
    painter.fillPath(panel, panelColor_);
    // The panel lets what lies behind show through; the tick and the words are
    // whole once shown, the words ringed in the panel's look over a black
    // screen, so that no label behind crosses them.
    painter.setOpacity(std::min(1.0, alpha_ / shownAlpha));
    if (checkmark_)
        checkmark_(painter, checkmarkFrame_);
    drawRingedText(painter, labelFrame_, text_, textColor_, overBlack(panelColor_, shownAlpha));
}

} // namespace kestrow
