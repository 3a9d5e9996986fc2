/*
 * Plans the smallest save by comparing fingerprints of the session now with those recorded for the
 * last written save. saveOf only reads that record, so changes from a save that failed turn up
 * again in the next plan. Once a save is written, saved must be called with its fingerprints and
 * kept rows, or the next plan compares against an outdated state.
 */
#include "persistence/SessionSave.h"

#include "persistence/EditStampRecord.h"
#include "persistence/InputChannelRecord.h"
#include "persistence/MixRecord.h"
#include "persistence/MixerRecord.h"
#include "persistence/SessionRecord.h"
#include "persistence/SubmixRecord.h"

namespace kestrow {

SessionFingerprints SessionFingerprints::of(const Session& session)
{
    SessionFingerprints fingerprints;
    fingerprints.sessionID = session.id;
    // Taken from the sorted and cut list that is written, not from the session's raw channels.
    fingerprints.inputChannels = InputChannelRecord::fingerprint(SessionRecord::storedInputChannels(session));
    fingerprints.stamps = EditStampRecord::fingerprint(session.stamps);
    fingerprints.mixers.reserve(session.mixers.size());
    for (const Mixer& mixer : session.mixers)
        fingerprints.mixers[mixer.id] = {MixerRecord::rowFingerprint(mixer), MixRecord::fingerprint(mixer.mix)};
    fingerprints.submixes.reserve(session.submixes.size());
    for (const Submix& submix : session.submixes)
        fingerprints.submixes[submix.hashValue()] = SubmixRecord::fingerprint(submix);
    return fingerprints;
}

// True when no row besides the session's own would be written. Writing such a save still moves the
// session up in the save order.
bool SessionSave::isEmpty() const
{
    return !whole && !inputChannels && !stamps && mixerRows.empty() && mixes.empty() && submixes.empty() && goneMixers.empty()
        && goneSubmixes.empty();
}

void SessionSaveRecord::saved(SessionFingerprints fingerprints, const SessionSave::Kept& kept)
{
    // No row's fingerprint is taken for one nobody wrote: held, it is written
    // again; gone again, it is deleted.
    constexpr std::uint64_t unwritten = 0;
    // An id the save already has fingerprints for keeps them; try_emplace adds only those missing.
    for (const QString& id : kept.mixers)
        fingerprints.mixers.try_emplace(static_cast<std::uint16_t>(id.toUInt()), SessionFingerprints::MixerRows{unwritten, unwritten});
    for (const QString& hash : kept.submixes)
        fingerprints.submixes.try_emplace(static_cast<std::uint16_t>(hash.toUInt()), unwritten);
    saved_ = std::move(fingerprints);
    known_ = true;
}

SessionSave SessionSaveRecord::saveOf(std::shared_ptr<const Session> session) const
{
    SessionSave save;
    // Must come before the next line, which moves the session pointer away.
    save.fingerprints = SessionFingerprints::of(*session);
    save.session = std::move(session);
    const SessionFingerprints& now = save.fingerprints;
    // With no record, or one of another session, the save stays whole as constructed. It already
    // carries its fingerprints, ready for saved.
    if (!known_ || saved_.sessionID != now.sessionID)
        return save;

    save.whole = false;
    save.inputChannels = now.inputChannels != saved_.inputChannels;
    save.stamps = now.stamps != saved_.stamps;
    for (std::size_t position = 0; position < save.session->mixers.size(); ++position) {
        const std::uint16_t id = save.session->mixers[position].id;
        const SessionFingerprints::MixerRows& rows = now.mixers.at(id);
        const auto before = saved_.mixers.find(id);
        // A new mixer is listed for both its row and its mix. If only the mix of the mixer at
        // position 2 changed, 2 goes into mixes alone.
        if (before == saved_.mixers.end() || before->second.mixer != rows.mixer)
            save.mixerRows.push_back(position);
        if (before == saved_.mixers.end() || before->second.mix != rows.mix)
            save.mixes.push_back(position);
    }
    for (std::size_t position = 0; position < save.session->submixes.size(); ++position) {
        const std::uint16_t hash = save.session->submixes[position].hashValue();
        const auto before = saved_.submixes.find(hash);
        if (before == saved_.submixes.end() || before->second != now.submixes.at(hash))
            save.submixes.push_back(position);
    }
    // If 3 and 5 were recorded and the session now holds 5, mixer 3 is gone. Ids become decimal
    // text, the form saved parses back.
    for (const auto& [id, rows] : saved_.mixers) {
        if (!now.mixers.contains(id))
            save.goneMixers.push_back(QString::number(id));
    }
    // Submixes are matched by hash, so one whose hash changed is written as new above and its old
    // row listed here.
    for (const auto& [hash, fingerprint] : saved_.submixes) {
        if (!now.submixes.contains(hash))
            save.goneSubmixes.push_back(QString::number(hash));
    }
    return save;
}

} // namespace kestrow
