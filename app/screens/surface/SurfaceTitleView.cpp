/*
 * Lays out the title row and brings it in line with whatever mixer setMixer is given. Clicks go
 * straight out as the view's own signals, so the view changes nothing on a mixer itself. The
 * save-mix tint is stored in the button's palette alone: tint writes its ButtonText colour and
 * saveMixTint reads it back.
 */
#include "screens/surface/SurfaceTitleView.h"

#include "drawing/StyleKit.h"
#include "viewmodel/SaveMixRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace kestrow {

namespace {

void tint(QToolButton& button, const QColor& color)
{
    QPalette palette = button.palette();
    palette.setColor(QPalette::ButtonText, color);
    button.setPalette(palette);
}

} // namespace

SurfaceTitleView::SurfaceTitleView(QWidget* parent)
    : QWidget(parent), rename_(new QToolButton(this)), title_(new QLabel(this)), saveMix_(new QToolButton(this))
{
    rename_->setText(tr("Rename"));
    rename_->setToolTip(tr("Rename Mixer"));
    tint(*rename_, StyleKit::darkGray());
    saveMix_->setText(tr("Save Mix"));
    title_->setAlignment(Qt::AlignCenter);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->addWidget(rename_);
    row->addWidget(title_, 1);
    row->addWidget(saveMix_);
    connect(rename_, &QToolButton::clicked, this, &SurfaceTitleView::renameRequested);
    connect(saveMix_, &QToolButton::clicked, this, &SurfaceTitleView::saveMixRequested);
    // Starts in the bare state, with no name and both buttons hidden.
    setMixer(std::nullopt);
}

void SurfaceTitleView::setMixer(const std::optional<Mixer>& mixer)
{
    title_->setText(mixer ? mixer->name : QString());
    rename_->setVisible(mixer.has_value());
    // Without a mixer this is false before the optional is read. A mixer with no firmware value is
    // compared as a default-made Firmware.
    const bool newFirmware = mixer && mixer->firmware.value_or(Firmware{}) >= Mixer::v5_FW_MIN_VERSION;
    saveMix_->setVisible(newFirmware);
    // With no mixer the old tint stays, unseen because the button is hidden.
    if (mixer)
        tint(*saveMix_, saveMixButtonTint(mixer->mix) == SaveMixTint::panIndicator ? StyleKit::panIndicator()
                                                                                    : StyleKit::darkGray());
}

QString SurfaceTitleView::title() const
{
    return title_->text();
}

QColor SurfaceTitleView::saveMixTint() const
{
    return saveMix_->palette().color(QPalette::ButtonText);
}

} // namespace kestrow
