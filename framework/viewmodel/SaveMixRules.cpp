/*
 * Decides whether the current mix can be saved as a submix, with the button's tint and explanation
 * following from that one state. It also tells when a new submix stays on this copy, and unfolds a
 * saved submix back into a mix across the knobs. These are free functions that work from their
 * arguments and keep no state between calls.
 */
#include "viewmodel/SaveMixRules.h"

#include "model/LevelConversion.h"
#include "model/Mixer.h"
#include "peer/PeerMessages.h"

#include <QLocale>

#include <algorithm>

namespace kestrow {

SubmixState saveSubmixButtonState(const Mix& mix)
{
    const auto& channels = mix.channels;
    // Checked first, so a mix without sources is reported as empty; channels without a source do
    // not count against a mix that has at least one.
    if (std::none_of(channels.begin(), channels.end(), [](const MixerChannel& c) { return c.source.has_value(); }))
        return SubmixState::empty;
    if (std::any_of(channels.begin(), channels.end(), [](const MixerChannel& c) {
            return c.source && c.source->contentType() == MapsToKnobContentType::submix;
        }))
        return SubmixState::containsSubmix;
    return SubmixState::enabled;
}

QString saveSubmixExplanation(SubmixState state)
{
    switch (state) {
    case SubmixState::enabled:
        return QStringLiteral("\nAllows the current mix to be placed on a single knob");
    case SubmixState::empty:
        return QStringLiteral("\nMix must contain at least one source");
    case SubmixState::containsSubmix:
        return QStringLiteral("\nSubmixes cannot contain other submixes\n(only input channels)");
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets the
    // compiler warn when a new state lacks its text.
    return {};
}

bool newSubmixStaysHere(const Session& session, std::optional<PeerRole> role, const Submix& submix)
{
    // Applies only to a copy with a known role that is not the server. A submix the session
    // already holds adds nothing to the count and is exempt. The limit itself already counts as
    // full, since one more submix would exceed it.
    return role && !role->isServer() && !session.submix(submix.hashValue())
        && session.submixes.size() >= peer_messages::maximumSubmixesInSession;
}

QString submixStaysHereExplanation(std::size_t submixesHeld)
{
    // Counts in the program's English, grouped by thousands, whatever the machine's language.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Both numbers go into a single arg() call, which fills %1 and %2 in one pass.
    return QStringLiteral("The other copies of Kestrow take at most %1 submixes, and this session already holds %2. "
                          "The new submix is saved on this copy only.")
        .arg(english.toString(qulonglong(peer_messages::maximumSubmixesInSession)),
             english.toString(qulonglong(submixesHeld)));
}

SaveMixTint saveMixButtonTint(const Mix& mix)
{
    return saveSubmixButtonState(mix) == SubmixState::enabled ? SaveMixTint::panIndicator : SaveMixTint::darkGray;
}

Mix expandedMix(const Mix& current, const Submix& submix)
{
    // Starts from fresh channels, so no source or level of the current channels carries over; the
    // master, aux and intercom levels and the links do.
    Mix expanded(std::vector<MixerChannel>(std::size_t(Mixer::knobCount)), current.masterVolume.level,
                 current.auxVolume.level, current.intercomVolume.level, current.links);
    // A shorter slot list leaves the remaining knobs empty.
    const std::size_t filled = std::min(expanded.channels.size(), submix.slotList.size());
    // Slot i lands on knob i, and slots beyond the last knob are ignored. With three slots of
    // which the second is empty, the first and third knobs are filled and the second keeps its
    // place as a gap.
    for (std::size_t i = 0; i < filled; ++i) {
        const std::optional<SubmixSlot>& slot = submix.slotList[i];
        MixerChannel& channel = expanded.channels[i];
        if (!slot)
            continue;   // a new channel's levels: volume 0, centred, full width
        // The slot's channel becomes the knob's source, and its stored levels are converted to the
        // channel's scale.
        channel.source = MapsToKnob(slot->channel);
        channel.volume.level = toChannelValue(slot->volume);
        channel.pan.level = toChannelValue(slot->pan);
        channel.width.level = toChannelValue(slot->width);
    }
    return expanded;
}

} // namespace kestrow
