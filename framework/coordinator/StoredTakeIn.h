#pragma once

#include "model/AppSettingsModel.h"
#include "model/Session.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace kestrow {

// What another copy stored since this copy read the store, taken into this
// copy's session and settings: each thing the other copy changed is taken
// unless this copy changed the same thing since it read it, which then stays
// as this copy has it. The things:
// - of a mixer both hold: its name, its group, its mix, its lockouts, its
//   brightness and its firmware versions, each on its own, compared as the
//   store keeps them; a touch on either copy counts. A mixer this copy did
//   not read counts as read as a new one. Whether it answers, and when it
//   last did, is this copy's own hearing and never taken.
// - a mixer only the store holds joins (one nobody touched as a newcomer
//   does, within the session's bound), unless this copy read it and let it
//   go at that bound and nobody has touched it since; one only this copy
//   holds stays.
// - an input channel's name, and its stereo link, each on its own. A name
//   this copy holds as its hardware reported it is no change of its user's:
//   the other copy's stored rename is taken over it.
// - a submix (its slots): its name with what is kept beside it, as one.
//   One the other copy saved joins, one it deleted leaves unless this copy
//   changed it, and one this copy deleted stays deleted.
// - each switch of the settings.
// A taken name, submix or deletion keeps the stamp of the edit that set it,
// as the other copy stored it.
class StoredTakeIn {
public:
    // Input channels whose name this copy holds as its hardware last
    // reported it since the read: channel position to that name.
    using HeardNames = std::map<std::size_t, QString>;

    // Takes what `stored` holds and `read` did not into `mine`.
    void takeSession(const Session& read, const Session& stored, const HeardNames& heard, Session& mine);
    // The same for the settings.
    void takeSettings(const AppSettingsModel& read, const AppSettingsModel& stored, AppSettingsModel& mine);

    // What was taken, to announce: the mixers changed or joined, the input
    // channels changed, the submixes changed, joined or gone.
    const std::vector<std::uint16_t>& mixers() const { return mixers_; }
    const std::vector<int>& inputChannels() const { return inputChannels_; }
    const std::vector<std::uint16_t>& submixes() const { return submixes_; }
    bool settingsTaken() const { return settingsTaken_; }
    // The stamps the taken values were stored with, by thing.
    const EditStamps& stamps() const { return stamps_; }

    // Whether the other copy stored anything this copy did not hold.
    bool isEmpty() const { return taken_.isEmpty() && keptOwn_.isEmpty(); }
    // One line for the log: what was taken in, and what of this copy's own
    // stayed over the other copy's change.
    QString said() const;

private:
    void takeMixers(const Session& read, const Session& stored, Session& mine);
    void takeInputChannels(const Session& read, const Session& stored, const HeardNames& heard, Session& mine);
    void takeSubmixes(const Session& read, const Session& stored, Session& mine);
    // `thing` of `mine` now holds what `stored` holds: so does its stamp.
    void takeStamp(const QString& thing, const Session& stored, Session& mine);

    std::vector<std::uint16_t> mixers_;
    std::vector<int> inputChannels_;
    std::vector<std::uint16_t> submixes_;
    bool settingsTaken_ = false;
    EditStamps stamps_;
    QStringList taken_;
    QStringList keptOwn_;
};

} // namespace kestrow
