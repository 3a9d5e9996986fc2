/*
 * Builds a small panel round a single button whose two lines follow the state given at
 * construction. Only in the enabled state is a click connected: it hides the panel, and a later
 * pass of the event loop emits saveSelected and closes it. A dismissal closes it without that
 * signal. Closing deletes the panel, so a pointer to it must not be used afterwards.
 */
#include "screens/savemix/SaveMixPopup.h"

#include "drawing/StyleKit.h"
#include "widgets/SubmixSelectionActionButton.h"

#include <QTimer>
#include <QVBoxLayout>

namespace kestrow {

namespace {

std::vector<SubmixSelectionActionButton::Line> linesFor(SubmixState state, const QFont& base)
{
    QFont title = base;
    title.setBold(true);
    title.setPixelSize(22);
    QFont explanation = base;
    explanation.setPixelSize(12);
    explanation.setWeight(QFont::Light);
    const bool enabled = state == SubmixState::enabled;
    // The explanation starts with its own line break.
    return {{QStringLiteral("Save Mix as Submix"), title,
             enabled ? StyleKit::volumeIndicator() : QColor(Qt::black), !enabled},
            {saveSubmixExplanation(state).mid(1), explanation, QColor::fromRgbF(0.6f, 0.6f, 0.6f)}};
}

} // namespace

SaveMixPopup::SaveMixPopup(SubmixState state, QWidget& window)
    : FloatingPanel(window), state_(state), button_(new SubmixSelectionActionButton(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("saveMixPopup"));
    // The selector names this object, so the background and border do not spread to the button
    // inside.
    setStyleSheet(QStringLiteral("#saveMixPopup { background: #333333; border: 1px solid #555555; border-radius: 10px; }"));
    setFixedSize(preferredSize);
    button_->setBackground(std::nullopt);
    button_->setLines(linesFor(state, font()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The button fills the pop-over, its mark of the keys round the lines clear of them.
    button_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(button_);
    setFocusProxy(button_);
    if (state == SubmixState::enabled) {
        connect(button_, &QAbstractButton::clicked, this, [this] {
            hide();
            // After the pop-over has gone, as the save flow expects.
            QTimer::singleShot(0, this, [this] {
                // Emitted before close, which sets off the deletion of the sender. The timer is
                // bound to the pop-over and is dropped if that is destroyed first.
                emit saveSelected();
                close();
            });
        });
    }
    connect(this, &FloatingPanel::dismissed, this, &QWidget::close);
}

void SaveMixPopup::present(QWidget& anchor)
{
    QRect leftHalf = anchor.rect();
    leftHalf.setWidth(leftHalf.width() / 2);
    presentBeside(anchor, Side::below, leftHalf);
}

} // namespace kestrow
