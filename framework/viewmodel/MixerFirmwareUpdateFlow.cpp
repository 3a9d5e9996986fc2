/*
 * Holds the decisions of the mixer install screen, from the buttons of each state to the check
 * after the reboot. When a transfer ends, summarize() weighs the reports and names the next state
 * and the message. After a reboot, FirmwareRebootVerification is ticked until the updated mixers
 * are back on the new version or the count runs out. Apart from that class's tick count and
 * finished flag nothing is remembered here, so callers pass in the current mixers each time.
 */
#include "viewmodel/MixerFirmwareUpdateFlow.h"

#include "network/firmware/MixerFirmwareUpdateDataModel.h"

#include <algorithm>
#include <cmath>

namespace kestrow {

namespace {

using State = MixerFirmwareUpdateScreenState;
using Response = FirmwareUpdateAlert::Response;

QString version(Firmware firmware)
{
    return QString::number(firmware.major) + QLatin1Char('.') + QString::number(firmware.minor);
}

// Sorted by device id: the lists read the same every time.
std::vector<Mixer> byID(std::vector<Mixer> mixers)
{
    std::sort(mixers.begin(), mixers.end(), [](const Mixer& a, const Mixer& b) { return a.id < b.id; });
    return mixers;
}

QString mixerLines(const std::vector<Mixer>& mixers)
{
    QString lines;
    for (const Mixer& mixer : mixers)
        lines += mixer_firmware_update::mixerLine(mixer);
    return lines;
}

bool holds(const std::vector<Mixer>& mixers, std::uint16_t id)
{
    return std::any_of(mixers.begin(), mixers.end(), [id](const Mixer& mixer) { return mixer.id == id; });
}

} // namespace

// The order matters for messages without a cancel action: with "Reboot Anyways" first and "Cancel"
// second, neither marked isCancel, the dismiss test gives index 1, so closing does not reboot. A
// lone "Awesome!" is answered by index 0 although its response is exit. Several actions with
// neither a cancel nor a dismiss give none, as does an empty list.
std::optional<std::size_t> FirmwareUpdateAlert::closeAnswer() const
{
    const auto index = [this](auto test) -> std::optional<std::size_t> {
        const auto found = std::find_if(actions.begin(), actions.end(), test);
        if (found == actions.end())
            return std::nullopt;
        return static_cast<std::size_t>(found - actions.begin());
    };
    if (const auto cancel = index([](const Action& action) { return action.isCancel; }))
        return cancel;
    if (const auto dismiss = index([](const Action& action) { return action.response == Response::dismiss; }))
        return dismiss;
    if (actions.size() == 1)
        return 0;
    return std::nullopt;
}

namespace mixer_firmware_update {

FirmwareUpdateButtons buttonsShown(MixerFirmwareUpdateScreenState state)
{
    // The values are positional, in the order stop, reboot, install, exit. Reordering the fields
    // of FirmwareUpdateButtons would silently change which buttons appear.
    switch (state) {
    case State::readyToInstall:
        return {false, false, true, true};
    case State::installing:
        return {true, false, false, false};
    case State::readyToReboot:
        return {false, true, false, true};
    case State::rebooting:
        break;
    }
    return {false, false, false, false};
}

std::optional<QString> statusOnEntering(MixerFirmwareUpdateScreenState state, Firmware latestVersion)
{
    switch (state) {
    case State::readyToInstall:
        // None keeps a line that explains the return to this state, such as "Firmware install
        // failed" from summarize().
        return std::nullopt;
    case State::installing:
        return QStringLiteral("Installing Firmware v") + version(latestVersion);
    case State::readyToReboot:
        return QStringLiteral("Firmware v") + version(latestVersion) + QStringLiteral(" successfully installed");
    case State::rebooting:
        return QStringLiteral("Rebooting...");
    }
    return std::nullopt;
}

FirmwareInstallProgress progress(std::uint16_t sequenceNumber)
{
    constexpr std::uint16_t packets = MixerFirmwareUpdateDataModel::numberOfPackets;
    FirmwareInstallProgress shown;
    shown.fraction = static_cast<double>(sequenceNumber) / packets;
    // Truncated, not rounded, so a fraction of 0.999 shows 99% and 100% waits until the last
    // packet.
    shown.percentText = QString::number(static_cast<long long>(std::trunc(shown.fraction * 100))) + QLatin1Char('%');
    if (sequenceNumber == packets)
        shown.statusLine = QStringLiteral("Verifying Mixers Received Firmware...");
    return shown;
}

QString installStopped()
{
    return QStringLiteral("Firmware Install Stopped");
}

QString installTimedOut()
{
    return QStringLiteral("Firmware Install Timed Out");
}

// The result is a snapshot to be compared later by notHeardSinceLastInstall(); it covers all
// mixers in the list, connected or not.
LastHeard lastHeard(const MixerList& mixers)
{
    LastHeard heard;
    for (const Mixer& mixer : mixers)
        heard[mixer.id] = mixer.lastResponseTime;
    return heard;
}

// A mixer is heard again when its time changes, whichever way: a clock set
// back between the two never holds it out.
std::optional<QString> notHeardSinceLastInstall(const std::vector<Mixer>& connected,
                                                const std::optional<LastHeard>& afterLastInstall)
{
    if (!afterLastInstall)
        return std::nullopt;
    const bool allHeard = std::all_of(connected.begin(), connected.end(), [&](const Mixer& mixer) {
        const auto before = afterLastInstall->find(mixer.id);
        // A mixer missing from the snapshot was not known when the last install ended, so it does
        // not block. The times are compared for inequality only; an empty connected list passes as
        // well.
        return before == afterLastInstall->end() || before->second != mixer.lastResponseTime;
    });
    if (allHeard)
        return std::nullopt;
    return QStringLiteral("Not every mixer has answered again: try again in a moment");
}

QString mixerLine(const Mixer& mixer)
{
    // The id is written in upper-case hexadecimal without padding, so 418 reads 1A2.
    return mixer.name + QStringLiteral(" (") + QString::number(mixer.id, 16).toUpper() + QStringLiteral(")\n");
}

// Walks the install's own mixers and looks each up in both report sets, which is why strangers and
// repeated reports have no effect. Example: with 1, 2 and 3 updating, 1 and 2 reported as
// succeeded and 2 also as failed, the failed list is 2 and 3 and the outcome is someFailed.
FirmwareInstallReport summarize(const FirmwareInstallMixers& mixers)
{
    std::vector<Mixer> failed;
    bool anySucceeded = false;
    for (const Mixer& mixer : mixers.updating) {
        const bool succeeded = mixers.succeeded.contains(mixer);
        // Set even for a mixer that also reported a failure. If a lone mixer reports both ways,
        // the outcome is therefore someFailed, not noneSucceeded.
        anySucceeded = anySucceeded || succeeded;
        // The failure set is asked first so that a failure outweighs a success; the record listed
        // is the one from that set.
        if (const auto reported = mixers.failed.find(mixer); reported != mixers.failed.end())
            failed.push_back(*reported);
        else if (!succeeded)
            failed.push_back(mixer);
    }

    FirmwareInstallReport report;
    report.failed = byID(std::move(failed));
    report.alert.title = QStringLiteral("Firmware Update Summary");
    // The test for an empty install is needed because its failed list is empty too; without it,
    // nothing updated would read as full success.
    if (!mixers.updating.empty() && report.failed.empty()) {
        report.outcome = FirmwareInstallOutcome::allSucceeded;
        report.nextState = State::readyToReboot;
        report.alert.message
            = QStringLiteral("All mixers successfully updated! Please reboot for the changes to take effect");
        report.alert.actions = {{QStringLiteral("Got It!"), Response::dismiss, false}};
    } else if (!anySucceeded) {
        report.outcome = FirmwareInstallOutcome::noneSucceeded;
        report.nextState = State::readyToInstall;
        report.statusLine = QStringLiteral("Firmware install failed");
        report.alert.message = QStringLiteral(
            "No mixers were successfully updated. Please check your network connection and try again");
        report.alert.actions = {{QStringLiteral("Reboot Anyways"), Response::reboot, false},
                                {QStringLiteral("Cancel"), Response::dismiss, false}};
    } else {
        // No status line is set here, so the one on the screen stays while the alert names the
        // failed mixers.
        report.outcome = FirmwareInstallOutcome::someFailed;
        report.nextState = State::readyToInstall;
        report.alert.message
            = QStringLiteral("The following mixers were NOT successfully updated:\n\n") + mixerLines(report.failed);
        report.alert.actions = {{QStringLiteral("Reboot Anyways"), Response::reboot, false},
                                {QStringLiteral("Finish"), Response::dismiss, false}};
    }
    return report;
}

FirmwareInstallMixers withCurrentNames(FirmwareInstallMixers mixers, const MixerList& sessionMixers)
{
    const auto renamed = [&sessionMixers](const std::unordered_set<Mixer>& records) {
        std::unordered_set<Mixer> result;
        // Each record is copied because elements of a set cannot be changed in place; the renamed
        // copies form a new set.
        for (Mixer record : records) {
            const auto current = std::find_if(sessionMixers.begin(), sessionMixers.end(),
                                              [&record](const Mixer& mixer) { return mixer.id == record.id; });
            // A mixer the session no longer has keeps the name it was recorded with.
            if (current != sessionMixers.end())
                record.name = current->name;
            result.insert(std::move(record));
        }
        return result;
    };
    mixers.updating = renamed(mixers.updating);
    mixers.succeeded = renamed(mixers.succeeded);
    mixers.failed = renamed(mixers.failed);
    return mixers;
}

} // namespace mixer_firmware_update

FirmwareRebootVerification::FirmwareRebootVerification(Firmware latestVersion, FirmwareInstallMixers install)
    : latestVersion_(latestVersion), install_(std::move(install))
{
}

bool FirmwareRebootVerification::isVerified(const std::vector<Mixer>& connectedMixers) const
{
    // Without this, the all_of below would hold for an empty list and the check would pass while
    // no mixer is back yet.
    if (connectedMixers.empty())
        return false;
    // Each mixer that took the image must be connected again; the second check looks only at
    // connected mixers and would miss an absent one.
    for (const Mixer& mixer : install_.succeeded) {
        if (install_.updating.contains(mixer) && !holds(connectedMixers, mixer.id))
            return false;
    }
    return std::all_of(connectedMixers.begin(), connectedMixers.end(), [this](const Mixer& mixer) {
        const bool tookTheImage = install_.succeeded.contains(mixer) && install_.updating.contains(mixer);
        // Mixers that did not take the image cannot hold up the check. A version not reported yet
        // is an empty optional, which never equals the new version, so that mixer keeps the check
        // waiting.
        return !tookTheImage || mixer.firmware == latestVersion_;
    });
}

FirmwareRebootVerification::Tick FirmwareRebootVerification::tick(const std::vector<Mixer>& connectedMixers,
                                                                   const MixerList& sessionMixers)
{
    Tick tick;
    // The closing alert is handed out once; later ticks only repeat that it is finished.
    if (finished_) {
        tick.finished = true;
        return tick;
    }
    // Checked before the count goes up, so mixers that are back at what would be the 180th failed
    // tick still end in success.
    if (isVerified(connectedMixers)) {
        finished_ = true;
        tick.finished = true;
        tick.verified = true;
        tick.statusLine = QStringLiteral("All Mixers Updated!");
        tick.alert = FirmwareUpdateAlert{
            {}, QStringLiteral("All successful Mixers now have v") + version(latestVersion_),
            {{QStringLiteral("Awesome!"), Response::exit, false}}};
        return tick;
    }

    // The thresholds are tested from the highest down, since a late tick passes the lower ones
    // too. Tick 1 shows "Reconnecting...", 2 to 19 leave it standing, 20 to 149 show the
    // installing line, 150 shows 30 seconds left, 179 shows 1, and 180 gives up.
    const int n = ++unverifiedTicks_;
    if (n >= timeoutTick) {
        finished_ = true;
        tick.finished = true;
        tick.statusLine = QStringLiteral("Could Not Verify All Mixers.");
        // A mixer back on the new version is well; only the others are named.
        std::vector<Mixer> unverified;
        // The loop binds to a data member of the returned object, which keeps that temporary alive
        // until the loop ends. It covers all mixers of the install, so one whose transfer failed
        // is named as well if it is not on the new version.
        for (const Mixer& mixer : mixer_firmware_update::withCurrentNames(install_, sessionMixers).updating) {
            const auto current = std::find_if(connectedMixers.begin(), connectedMixers.end(),
                                              [&mixer](const Mixer& connected) { return connected.id == mixer.id; });
            if (current == connectedMixers.end() || current->firmware != latestVersion_)
                unverified.push_back(mixer);
        }
        tick.alert = FirmwareUpdateAlert{
            QStringLiteral("Some Mixers Have Not Responded!"),
            QStringLiteral("Unable to verify the following Mixer's Firmware. Were they disconnected during the update?")
                + QStringLiteral("\n\n") + mixerLines(byID(std::move(unverified))),
            {{QStringLiteral("I Understand"), Response::returnToReadyToInstall, true}}};
    } else if (n >= countdownFromTick) {
        tick.statusLine = QString::number(timeoutTick - n) + QStringLiteral(" Seconds Before Timeout");
    } else if (n >= installingFromTick) {
        tick.statusLine = QStringLiteral("Mixers Are Installing Firmware");
    } else if (n == 1) {
        tick.statusLine = QStringLiteral("Reconnecting...");
    }
    return tick;
}

} // namespace kestrow
