/*
 * Keeps, by mixer id, an icon scale and a row background colour that change over time. pulse and
 * setHighlighted start animations that emit changed as they advance, and a listener can then read
 * the present values through iconScale and background. An id without a running pulse has scale 1.
 */
#include "screens/devicelist/MixerRowAnimations.h"

#include "drawing/ColorMix.h"
#include "widgets/ViewAnimations.h"

#include <algorithm>

namespace kestrow {

const QColor MixerRowAnimations::highlighted = QColor::fromRgbF(0.333f, 0.333f, 0.333f, 1.0f);
const QColor MixerRowAnimations::plain = Qt::black;

void MixerRowAnimations::pulse(std::uint16_t id)
{
    // A pulse still running for this row is left to finish, not restarted.
    if (pulses_[id])
        return;
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(1.0);
    animation->setEndValue(pulseScale);
    animation->setDuration(pulseMs);
    connect(animation, &QVariantAnimation::valueChanged, this, &MixerRowAnimations::changed);
    // At its end the picture snaps back to its size.
    connect(animation, &QObject::destroyed, this, [this, id] {
        pulses_.erase(id);
        emit changed();
    });
    pulses_[id] = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

double MixerRowAnimations::iconScale(std::uint16_t id) const
{
    const auto found = pulses_.find(id);
    if (found == pulses_.end() || !found->second)
        return 1.0;
    return found->second->currentValue().toDouble();
}

void MixerRowAnimations::setHighlighted(const std::set<std::uint16_t>& ids, bool animated)
{
    std::set<std::uint16_t> changedIds;
    // Only rows whose state differs are touched: going from {2, 3} to {1, 2} gives {1, 3}, so 1
    // lights up, 3 goes dark and 2 keeps its colour or its running fade.
    std::set_symmetric_difference(ids.begin(), ids.end(), highlighted_.begin(), highlighted_.end(),
                                  std::inserter(changedIds, changedIds.end()));
    highlighted_ = ids;
    for (const std::uint16_t id : changedIds) {
        const bool on = ids.contains(id);
        const QColor to = on ? highlighted : plain;
        if (!animated) {
            backgrounds_[id] = to;
            continue;
        }
        // A newer change of the same row takes over from the colour on screen.
        const int generation = ++generations_[id];
        const auto shown = backgrounds_.find(id);
        // With no stored colour yet, the fade starts from the opposite of its target.
        const QColor from = shown != backgrounds_.end() ? shown->second : (on ? plain : highlighted);
        auto step = [this, id, generation, from, to](double progress) {
            if (generations_[id] != generation)
                return;
            // The spring overshoots its target; a colour stops there.
            backgrounds_[id] = mixed(from, to, std::clamp(progress, 0.0, 1.0));
            emit changed();
        };
        if (on)
            AnimatableView::animateSelectedWithParameters(step, this);
        else
            AnimatableView::animateDeselectedWithParameters(step, this);
    }
    if (!changedIds.empty())
        emit changed();
}

QColor MixerRowAnimations::background(std::uint16_t id) const
{
    const auto found = backgrounds_.find(id);
    // A stored colour comes first, so a row in mid-fade gives its in-between shade.
    if (found != backgrounds_.end())
        return found->second;
    return highlighted_.contains(id) ? highlighted : plain;
}

} // namespace kestrow
