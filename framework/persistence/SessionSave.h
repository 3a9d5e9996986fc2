#pragma once

#include "model/Session.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kestrow {

// Fingerprints of the rows a save writes for one session (see RowValues.h).
struct SessionFingerprints {
    struct MixerRows {
        std::uint64_t mixer = 0; // its own row
        std::uint64_t mix = 0;   // its mix and channel rows
    };
    QString sessionID;
    std::uint64_t inputChannels = 0;
    std::uint64_t stamps = 0;
    std::unordered_map<std::uint16_t, MixerRows> mixers;
    std::unordered_map<std::uint16_t, std::uint64_t> submixes;

    static SessionFingerprints of(const Session& session);
};

// What one save of a session writes: all of it, or only the rows that changed
// since the last save that succeeded, and the mixers and submixes that went
// since then.
struct SessionSave {
    std::shared_ptr<const Session> session;
    SessionFingerprints fingerprints; // of `session`
    bool whole = true;
    bool inputChannels = false;
    bool stamps = false;
    std::vector<std::size_t> mixerRows; // positions in session->mixers
    std::vector<std::size_t> mixes;
    std::vector<std::size_t> submixes;  // positions in session->submixes
    std::vector<QString> goneMixers;    // stored ids
    std::vector<QString> goneSubmixes;
    // Filled by the write: the gone rows it left because the session held them
    // again by then. They stay stored, with contents this save did not write.
    struct Kept {
        std::vector<QString> mixers;
        std::vector<QString> submixes;
    };
    std::shared_ptr<Kept> kept = std::make_shared<Kept>();

    bool isEmpty() const;
};

// The session as it is now, asked before a save deletes anything: a save never
// deletes the row of a mixer or submix the session holds again, or one added
// after the save was planned. None when it cannot be told (nothing is deleted).
using CurrentSession = std::function<std::shared_ptr<const Session>()>;

// What the store holds of the session since its last successful save. Not
// guarded: its owner keeps it to one thread at a time.
class SessionSaveRecord {
public:
    // A whole save while nothing is recorded of that session; else the changes.
    SessionSave saveOf(std::shared_ptr<const Session> session) const;
    // A save has been written: the store holds the rows with these
    // fingerprints, and the rows `kept` whatever they hold.
    void saved(SessionFingerprints fingerprints, const SessionSave::Kept& kept);

private:
    bool known_ = false;
    SessionFingerprints saved_;
};

} // namespace kestrow
