#pragma once

#include "coordinator/MixerFirmwareUpdateScreenState.h"
#include "model/Firmware.h"
#include "model/Mixer.h"
#include "model/MixerList.h"
#include "network/firmware/FirmwareInstallSummary.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace kestrow {

// Which of the install screen's four buttons a state shows.
struct FirmwareUpdateButtons {
    bool stop = false;
    bool reboot = false;
    bool install = false;
    bool exit = false;
    friend bool operator==(const FirmwareUpdateButtons&, const FirmwareUpdateButtons&) = default;
};

// A message of the firmware screens with its choices; the screen presents it
// and does what the chosen action's response says.
struct FirmwareUpdateAlert {
    enum class Response {
        dismiss,                  // only closes the message
        reboot,                   // enter `rebooting`
        exit,                     // the exit button's action: leave the screen
        returnToReadyToInstall,   // enter `readyToInstall`
        emailSupport,             // open the update card's e-mail link
        callSupport,              // open the update card's telephone link
    };
    struct Action {
        QString title;
        Response response = Response::dismiss;
        bool isCancel = false;
        friend bool operator==(const Action&, const Action&) = default;
    };

    QString title;   // empty: no title
    QString message;
    std::vector<Action> actions;

    // The action that answers a close without a choice: the cancel action,
    // else the one that only closes the message, else the only action.
    std::optional<std::size_t> closeAnswer() const;
};

enum class FirmwareInstallOutcome { allSucceeded, noneSucceeded, someFailed };

// What the end of a transfer tells the user and where the screen goes next.
struct FirmwareInstallReport {
    FirmwareInstallOutcome outcome = FirmwareInstallOutcome::noneSucceeded;
    std::vector<Mixer> failed;                   // by device id
    MixerFirmwareUpdateScreenState nextState = MixerFirmwareUpdateScreenState::readyToInstall;
    std::optional<QString> statusLine;           // none: the status line stays
    FirmwareUpdateAlert alert;
};

// The progress display for a sequence number.
struct FirmwareInstallProgress {
    double fraction = 0;                         // 0 to 1
    QString percentText;                         // "99%"
    std::optional<QString> statusLine;           // once every data packet is out
};

// The install screen's flow as pure functions of its state: what each state
// shows, what the end of a transfer means, and the texts.
namespace mixer_firmware_update {

FirmwareUpdateButtons buttonsShown(MixerFirmwareUpdateScreenState state);
// The status line a state writes when entered; `readyToInstall` leaves it.
std::optional<QString> statusOnEntering(MixerFirmwareUpdateScreenState state, Firmware latestVersion);
FirmwareInstallProgress progress(std::uint16_t sequenceNumber);

QString installStopped();        // the stop button
QString installTimedOut();       // the mixers fell silent

// When each of the session's mixers was last heard, by id: taken as an
// install gives the link back to the heartbeats, which it held meanwhile.
using LastHeard = std::map<std::uint16_t, double>;
LastHeard lastHeard(const MixerList& mixers);
// Why the next install may not start on `connected` yet: a mixer the session
// still counts as connected but not heard since `afterLastInstall` may have
// gone quiet while the heartbeats were held, and would be streamed to for
// nothing. None before any install, and once each has been heard again.
std::optional<QString> notHeardSinceLastInstall(const std::vector<Mixer>& connected,
                                                const std::optional<LastHeard>& afterLastInstall);
// "Drums (1A2)" and a line feed.
QString mixerLine(const Mixer& mixer);

// The end of a transfer. Only the install's own mixers count, each once: a
// reporter outside the install is ignored, a mixer of the install that never
// reported counts as failed, and one that reported both ways counts as
// failed. An install without mixers succeeded nowhere.
FirmwareInstallReport summarize(const FirmwareInstallMixers& mixers);

// The install's records with the names the session gives their mixers now, so
// that a message names a mixer renamed since the install began as the user
// knows it; every other field stays as recorded.
FirmwareInstallMixers withCurrentNames(FirmwareInstallMixers mixers, const MixerList& sessionMixers);

} // namespace mixer_firmware_update

// After the reboot: one tick a second asks every mixer for its version (the
// caller sends the request on every tick, the last included) and checks that
// each mixer that took the image is back on the new version. It gives up at
// the 180th tick that finds it not so.
class FirmwareRebootVerification {
public:
    static constexpr int timeoutTick = 180;
    static constexpr int countdownFromTick = 150;
    static constexpr int installingFromTick = 20;

    struct Tick {
        bool finished = false;                   // stop ticking
        bool verified = false;
        std::optional<QString> statusLine;       // none: the status line stays
        std::optional<FirmwareUpdateAlert> alert;
    };

    // `install`: the install's mixers as recorded when it started, with their reports.
    FirmwareRebootVerification(Firmware latestVersion, FirmwareInstallMixers install);

    // `connectedMixers`: the session's connected mixers now; `sessionMixers`:
    // all of its mixers, whose names the closing message uses. A tick after
    // the verification has finished does nothing.
    Tick tick(const std::vector<Mixer>& connectedMixers, const MixerList& sessionMixers = {});

    int unverifiedTicks() const { return unverifiedTicks_; }
    bool isFinished() const { return finished_; }

private:
    bool isVerified(const std::vector<Mixer>& connectedMixers) const;

    Firmware latestVersion_;
    FirmwareInstallMixers install_;
    int unverifiedTicks_ = 0;
    bool finished_ = false;
};

} // namespace kestrow
