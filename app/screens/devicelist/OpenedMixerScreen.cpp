/*
 * Shows an opened mixer's name and id in two centred labels, or a hint when none is open. The
 * constructor ends by calling showMixer() without a mixer, so the texts of both states are set in
 * that one method.
 */
#include "screens/devicelist/OpenedMixerScreen.h"

#include "layout/MixerCellStringStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrow {

OpenedMixerScreen::OpenedMixerScreen(QWidget* parent)
    : QWidget(parent), name_(new QLabel(this)), detail_(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    // Equal stretches above and below keep the labels centred at any height.
    layout->addStretch(1);
    layout->addWidget(name_, 0, Qt::AlignCenter);
    layout->addWidget(detail_, 0, Qt::AlignCenter);
    layout->addStretch(1);
    QFont large = name_->font();
    large.setPointSize(24);
    name_->setFont(large);
    name_->setStyleSheet(QStringLiteral("color: white;"));
    detail_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 0.6);"));
    showMixer(std::nullopt);
}

void OpenedMixerScreen::showMixer(const std::optional<Mixer>& mixer)
{
    setWindowTitle(mixer ? mixer->name : QString());
    name_->setText(mixer ? mixer->name : QStringLiteral("No mixer selected"));
    detail_->setText(mixer ? mixer_cell_string_style::id(mixer->id).text
                           : QStringLiteral("Open a mixer from the list to see it here"));
}

QString OpenedMixerScreen::shownName() const
{
    // With no mixer open this is the placeholder text, not an empty string.
    return name_->text();
}

} // namespace kestrow
