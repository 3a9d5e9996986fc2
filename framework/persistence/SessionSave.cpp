#include "persistence/SessionSave.h"

#include "persistence/InputChannelMO.h"
#include "persistence/MixMO.h"
#include "persistence/MixerMO.h"
#include "persistence/SessionMO.h"
#include "persistence/SubmixMO.h"

namespace kestrow {

SessionFingerprints SessionFingerprints::of(const Session& session)
{
    SessionFingerprints fingerprints;
    fingerprints.sessionID = session.id;
    fingerprints.inputChannels = InputChannelMO::fingerprint(SessionMO::storedInputChannels(session));
    fingerprints.mixers.reserve(session.mixers.size());
    for (const Mixer& mixer : session.mixers)
        fingerprints.mixers[mixer.id] = {MixerMO::rowFingerprint(mixer), MixMO::fingerprint(mixer.mix)};
    fingerprints.submixes.reserve(session.submixes.size());
    for (const Submix& submix : session.submixes)
        fingerprints.submixes[submix.hashValue()] = SubmixMO::fingerprint(submix);
    return fingerprints;
}

bool SessionSave::isEmpty() const
{
    return !whole && !inputChannels && mixerRows.empty() && mixes.empty() && submixes.empty() && goneMixers.empty()
        && goneSubmixes.empty();
}

void SessionSaveRecord::saved(SessionFingerprints fingerprints, const SessionSave::Kept& kept)
{
    // No row's fingerprint is taken for one nobody wrote: held, it is written
    // again; gone again, it is deleted.
    constexpr std::uint64_t unwritten = 0;
    for (const QString& id : kept.mixers)
        fingerprints.mixers.try_emplace(static_cast<std::uint16_t>(id.toUInt()), SessionFingerprints::MixerRows{unwritten, unwritten});
    for (const QString& hash : kept.submixes)
        fingerprints.submixes.try_emplace(static_cast<std::uint16_t>(hash.toUInt()), unwritten);
    m_saved = std::move(fingerprints);
    m_known = true;
}

SessionSave SessionSaveRecord::saveOf(std::shared_ptr<const Session> session) const
{
    SessionSave save;
    save.fingerprints = SessionFingerprints::of(*session);
    save.session = std::move(session);
    const SessionFingerprints& now = save.fingerprints;
    if (!m_known || m_saved.sessionID != now.sessionID)
        return save;

    save.whole = false;
    save.inputChannels = now.inputChannels != m_saved.inputChannels;
    for (std::size_t position = 0; position < save.session->mixers.size(); ++position) {
        const std::uint16_t id = save.session->mixers[position].id;
        const SessionFingerprints::MixerRows& rows = now.mixers.at(id);
        const auto before = m_saved.mixers.find(id);
        if (before == m_saved.mixers.end() || before->second.mixer != rows.mixer)
            save.mixerRows.push_back(position);
        if (before == m_saved.mixers.end() || before->second.mix != rows.mix)
            save.mixes.push_back(position);
    }
    for (std::size_t position = 0; position < save.session->submixes.size(); ++position) {
        const std::uint16_t hash = save.session->submixes[position].hashValue();
        const auto before = m_saved.submixes.find(hash);
        if (before == m_saved.submixes.end() || before->second != now.submixes.at(hash))
            save.submixes.push_back(position);
    }
    for (const auto& [id, rows] : m_saved.mixers) {
        if (!now.mixers.contains(id))
            save.goneMixers.push_back(QString::number(id));
    }
    for (const auto& [hash, fingerprint] : m_saved.submixes) {
        if (!now.submixes.contains(hash))
            save.goneSubmixes.push_back(QString::number(hash));
    }
    return save;
}

} // namespace kestrow
