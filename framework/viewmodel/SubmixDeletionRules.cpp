/*
 * Finds the mixers that play a submix, words the question asked before its deletion, and clears it
 * out of one mixer. All of it works on copies or constant references, so a caller has to write or
 * send a cleared mixer itself.
 */
#include "viewmodel/SubmixDeletionRules.h"

namespace kestrow {

std::vector<Mixer> mixersPlaying(const Session& session, const Submix& submix, HardwareConnection connection)
{
    std::vector<Mixer> users;
    for (const Mixer& mixer : session.mixers) {
        if (mixer.connection() == connection && mixer.mix.plays(submix))
            users.push_back(mixer);
    }
    return users;
}

SubmixDeletionQuestion submixDeletionQuestion(std::size_t users)
{
    const bool several = users > 1;
    return {QStringLiteral("Submix is being used on ")
                + (several ? QStringLiteral("multiple Mixers") : QStringLiteral("a Mixer")),
            QStringLiteral("Remove from ") + QString::number(users) + QStringLiteral(" Mixer")
                + (several ? QStringLiteral("s") : QString()) + QStringLiteral(" and delete?")};
}

std::optional<Mixer> withoutSubmix(Mixer mixer, const Submix& submix)
{
    bool cleared = false;
    for (MixerChannel& channel : mixer.mix.channels) {
        if (channel.plays(submix)) {
            channel.source.reset();
            cleared = true;
        }
    }
    // An empty result lets the caller skip mixers that need no write.
    if (!cleared)
        return std::nullopt;
    return mixer;
}

} // namespace kestrow
