/*
 * Checks the firmware update of mixers from the first button to the message after the reboot,
 * using plain values and no real devices. An install is described by three groups of mixers: those
 * it set out to update, those that took the image and those that failed. summarize() turns them
 * into an outcome, a message and the next state; FirmwareRebootVerification is then ticked with
 * the mixers connected at that moment until all are back or time runs out. Mixers are matched by
 * id throughout, so records of one mixer may differ in name and firmware.
 */
#include "viewmodel/MixerFirmwareUpdateFlow.h"
#include "viewmodel/MixerFirmwareUpdatePrompt.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using FlowState = MixerFirmwareUpdateScreenState;
using Outcome = FirmwareInstallOutcome;
using Response = FirmwareUpdateAlert::Response;
namespace flow = mixer_firmware_update;

// The image being installed and the version mixers have before it unless a test says otherwise.
// The part after the dot is a whole number, so 5.3 is older than 5.24.
const Firmware latest{5, 24};
const Firmware older{5, 3};

Mixer mixer(std::uint16_t id, const char* name, std::optional<Firmware> firmware = older)
{
    Mixer m(QString::fromLatin1(name), MixerType::KestrowMixer, id);
    m.firmware = firmware;
    return m;
}

// These must stay below `older`: objects in one file are initialized from top to bottom, and
// mixer() uses it as the default firmware. Messages list mixers by ascending id, so Bass (2) comes
// before Drums (1A2) and Keys (BEE).
const Mixer drums = mixer(0x01A2, "Drums");
const Mixer bass = mixer(0x0002, "Bass");
const Mixer keys = mixer(0x0BEE, "Keys");
// Appears only among the answers, never among the mixers an install set out to update.
const Mixer stranger = mixer(0x7777, "Stranger");

// Keeps the order of the actions, which the tests compare along with the texts.
std::vector<QString> titles(const FirmwareUpdateAlert& alert)
{
    std::vector<QString> all;
    for (const FirmwareUpdateAlert::Action& action : alert.actions)
        all.push_back(action.title);
    return all;
}

// No button is shown while rebooting. Entering readyToInstall gives no status line, which is
// nullopt and not an empty text. Ids are written in hexadecimal without leading zeros, so 0x01A2
// becomes 1A2, and a mixer's line brings its own line break.
TEST(MixerFirmwareUpdateFlow, EachStateShowsItsButtonsAndStatus)
{
    EXPECT_EQ(flow::buttonsShown(FlowState::readyToInstall), (FirmwareUpdateButtons{false, false, true, true}));
    EXPECT_EQ(flow::buttonsShown(FlowState::installing), (FirmwareUpdateButtons{true, false, false, false}));
    EXPECT_EQ(flow::buttonsShown(FlowState::readyToReboot), (FirmwareUpdateButtons{false, true, false, true}));
    EXPECT_EQ(flow::buttonsShown(FlowState::rebooting), (FirmwareUpdateButtons{false, false, false, false}));

    EXPECT_EQ(flow::statusOnEntering(FlowState::readyToInstall, latest), std::nullopt);
    EXPECT_EQ(flow::statusOnEntering(FlowState::installing, latest), "Installing Firmware v5.24");
    EXPECT_EQ(flow::statusOnEntering(FlowState::installing, older), "Installing Firmware v5.3");
    EXPECT_EQ(flow::statusOnEntering(FlowState::readyToReboot, latest), "Firmware v5.24 successfully installed");
    EXPECT_EQ(flow::statusOnEntering(FlowState::rebooting, latest), "Rebooting...");
    EXPECT_EQ(flow::installStopped(), "Firmware Install Stopped");
    EXPECT_EQ(flow::installTimedOut(), "Firmware Install Timed Out");
    EXPECT_EQ(flow::mixerLine(drums), "Drums (1A2)\n");
}

// After an install, which held the heartbeats, the next one waits until every
// mixer still counted as connected has been heard again; a clock set back
// between the two holds none out.
TEST(MixerFirmwareUpdateFlow, TheNextInstallWaitsForEveryMixerToBeHeardAgain)
{
    // Takes the mixer by value, so the shared constants keep their own time.
    const auto heardAt = [](Mixer heard, double time) {
        heard.lastResponseTime = time;
        return heard;
    };
    MixerList before;
    before.push_back(heardAt(drums, 1000));
    before.push_back(heardAt(bass, 1000));
    // Remembers when each mixer was last heard as the install ended. A later time need only differ
    // from it, not be greater, which is why 400 after 1000 counts as heard again.
    const flow::LastHeard afterInstall = flow::lastHeard(before);
    struct Case {
        const char* what;
        std::vector<Mixer> connected;
        std::optional<flow::LastHeard> afterLastInstall;
        bool refused;
    };
    // Only connected mixers are waited for: in the case with the clock set back, bass is
    // remembered but absent and holds nothing up. A mixer that was not remembered, such as keys,
    // does not either, even with the same time of 1000.
    const Case cases[] = {
        {"no install before", {heardAt(drums, 1000)}, std::nullopt, false},
        {"each heard since", {heardAt(drums, 1003), heardAt(bass, 1002)}, afterInstall, false},
        {"one not heard since", {heardAt(drums, 1003), heardAt(bass, 1000)}, afterInstall, true},
        {"heard since, the clock set back", {heardAt(drums, 400)}, afterInstall, false},
        {"new since the install", {heardAt(keys, 1000)}, afterInstall, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QString> refusal = flow::notHeardSinceLastInstall(c.connected, c.afterLastInstall);
        EXPECT_EQ(refusal.has_value(), c.refused);
    }
    EXPECT_EQ(flow::notHeardSinceLastInstall({heardAt(bass, 1000)}, afterInstall),
              QStringLiteral("Not every mixer has answered again: try again in a moment"));
}

// Percentages are cut off, not rounded: 15231 of 15232 is 99.99 percent and reads 99%, so 100%
// appears with the last packet alone. The fraction keeps its full precision, and the status line
// stays unset until that last packet.
TEST(MixerFirmwareUpdateFlow, ProgressShowsWholePercentsAndTheLastPacket)
{
    struct Case {
        std::uint16_t sequence;
        const char* percent;
        bool verifying;
    };
    const Case cases[] = {{0, "0%", false}, {7616, "50%", false}, {15231, "99%", false}, {15232, "100%", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        const FirmwareInstallProgress shown = flow::progress(c.sequence);
        EXPECT_EQ(shown.percentText, c.percent);
        EXPECT_DOUBLE_EQ(shown.fraction, c.sequence / 15232.0);
        EXPECT_EQ(shown.statusLine.has_value(), c.verifying);
    }
    EXPECT_EQ(flow::progress(15232).statusLine, "Verifying Mixers Received Firmware...");
}

// A mixer of the install counts as failed if it reported a failure or never reported success; one
// found in both groups has failed. Answers from mixers outside the install are dropped first. In
// the case of drums and a stranger succeeding, bass is silent, so the outcome is someFailed with
// 0x0002. An install without mixers has no failures and still counts as noneSucceeded.
TEST(MixerFirmwareUpdateFlow, SummaryCountsOnlyTheInstallsOwnMixers)
{
    struct Case {
        const char* what;
        // Filled in the order updating, took the image, failed.
        FirmwareInstallMixers mixers;
        Outcome outcome;
        // Ascending by id, whatever order the install listed them in: drums is given first, but
        // 0x0002 comes first here.
        std::vector<std::uint16_t> failed;
    };
    const Case cases[] = {
        {"every mixer took it", {{drums, bass}, {drums, bass}, {}}, Outcome::allSucceeded, {}},
        {"an install without mixers succeeded nowhere", {}, Outcome::noneSucceeded, {}},
        {"nobody answered", {{drums, bass}, {}, {}}, Outcome::noneSucceeded, {0x0002, 0x01A2}},
        {"every mixer failed", {{drums, bass}, {}, {drums, bass}}, Outcome::noneSucceeded, {0x0002, 0x01A2}},
        {"a silent mixer failed", {{drums, bass}, {drums}, {}}, Outcome::someFailed, {0x0002}},
        {"a stranger's success does not cover a silent mixer", {{drums, bass}, {drums, stranger}, {}},
         Outcome::someFailed, {0x0002}},
        {"a stranger's failure is ignored", {{drums}, {drums}, {stranger}}, Outcome::allSucceeded, {}},
        {"only strangers answered", {{drums}, {stranger}, {}}, Outcome::noneSucceeded, {0x01A2}},
        {"both answers count as failed", {{drums, bass}, {drums, bass}, {drums}}, Outcome::someFailed, {0x01A2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FirmwareInstallReport report = flow::summarize(c.mixers);
        EXPECT_EQ(report.outcome, c.outcome);
        std::vector<std::uint16_t> failed;
        for (const Mixer& m : report.failed)
            failed.push_back(m.id);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(report.alert.title, "Firmware Update Summary");
    }
}

// Only a full success leads on to readyToReboot. The other two outcomes go back to readyToInstall
// and offer the reboot as a choice, and only the complete failure sets a status line.
TEST(MixerFirmwareUpdateFlow, EachOutcomeHasItsMessageChoicesAndNextState)
{
    const FirmwareInstallReport all = flow::summarize({{drums}, {drums}, {}});
    EXPECT_EQ(all.nextState, FlowState::readyToReboot);
    EXPECT_EQ(all.statusLine, std::nullopt);
    EXPECT_EQ(all.alert.message, "All mixers successfully updated! Please reboot for the changes to take effect");
    EXPECT_EQ(titles(all.alert), (std::vector<QString>{"Got It!"}));
    EXPECT_EQ(all.alert.actions[0].response, Response::dismiss);

    const FirmwareInstallReport none = flow::summarize({{drums}, {}, {}});
    EXPECT_EQ(none.nextState, FlowState::readyToInstall);
    EXPECT_EQ(none.statusLine, "Firmware install failed");
    EXPECT_EQ(none.alert.message,
              "No mixers were successfully updated. Please check your network connection and try again");
    EXPECT_EQ(titles(none.alert), (std::vector<QString>{"Reboot Anyways", "Cancel"}));
    EXPECT_EQ(none.alert.actions[0].response, Response::reboot);
    EXPECT_EQ(none.alert.actions[1].response, Response::dismiss);

    // Has the id of bass but another name, so the message shows which of the two records it was
    // built from.
    Mixer renamed = bass;
    renamed.name = QStringLiteral("Bass (as reported)");
    const FirmwareInstallReport some = flow::summarize({{drums, bass, keys}, {drums}, {renamed}});
    EXPECT_EQ(some.nextState, FlowState::readyToInstall);
    EXPECT_EQ(some.statusLine, std::nullopt);
    // The reported record stands for a mixer that failed; the install's record for one that stayed silent.
    EXPECT_EQ(some.alert.message,
              "The following mixers were NOT successfully updated:\n\nBass (as reported) (2)\nKeys (BEE)\n");
    EXPECT_EQ(titles(some.alert), (std::vector<QString>{"Reboot Anyways", "Finish"}));
}

// Ticks with nobody connected up to the limit of 180. From tick 150 on, the status counts down
// what is left: 180 - 150 = 30 and 180 - 179 = 1. Each earlier tick must leave the verification
// unfinished and without an alert.
TEST(MixerFirmwareUpdateFlow, SilentNetworkCountsDownToTheTimeout)
{
    Mixer alreadyNew = keys;
    alreadyNew.firmware = latest;
    FirmwareRebootVerification verification(latest, {{drums, bass, alreadyNew}, {drums}, {}});

    struct Expected {
        int tick;
        // No value means that the tick brings no status line, as at ticks 2 and 19.
        std::optional<QString> status;
    };
    const Expected table[] = {
        {1, QStringLiteral("Reconnecting...")},
        {2, std::nullopt},
        {19, std::nullopt},
        {20, QStringLiteral("Mixers Are Installing Firmware")},
        {149, QStringLiteral("Mixers Are Installing Firmware")},
        {150, QStringLiteral("30 Seconds Before Timeout")},
        {179, QStringLiteral("1 Seconds Before Timeout")},
        {180, QStringLiteral("Could Not Verify All Mixers.")},
    };
    // Walks through the table once, so its entries must stand in ascending order of tick. The
    // check after the loop that `next` reached the end proves that no entry was passed over.
    size_t next = 0;
    for (int n = 1; n <= 180; ++n) {
        const FirmwareRebootVerification::Tick tick = verification.tick({});
        EXPECT_EQ(verification.unverifiedTicks(), n);
        EXPECT_FALSE(tick.verified);
        EXPECT_EQ(tick.finished, n == 180) << n;
        if (next < std::size(table) && table[next].tick == n) {
            EXPECT_EQ(tick.statusLine, table[next].status) << n;
            ++next;
        }
        if (n == 180) {
            ASSERT_TRUE(tick.alert);
            EXPECT_EQ(tick.alert->title, "Some Mixers Have Not Responded!");
            // Nobody came back: every mixer of the install is named, one already on the new version too.
            EXPECT_EQ(tick.alert->message, "Unable to verify the following Mixer's Firmware. Were they disconnected "
                                           "during the update?\n\nBass (2)\nDrums (1A2)\nKeys (BEE)\n");
            ASSERT_EQ(tick.alert->actions.size(), 1u);
            EXPECT_EQ(tick.alert->actions[0], (FirmwareUpdateAlert::Action{"I Understand",
                                                                           Response::returnToReadyToInstall, true}));
        } else {
            EXPECT_FALSE(tick.alert) << n;
        }
    }
    EXPECT_EQ(next, std::size(table));

    // No tick 181.
    const FirmwareRebootVerification::Tick after = verification.tick({});
    EXPECT_TRUE(after.finished);
    EXPECT_FALSE(after.statusLine);
    EXPECT_FALSE(after.alert);
    EXPECT_EQ(verification.unverifiedTicks(), 180);
}

// Runs each verification to its limit with the same mixers connected on every tick. A mixer is
// left out of the message only if it is connected and has the new version, so keys, which had that
// version before the install, is still named when it stays away.
TEST(MixerFirmwareUpdateFlow, TheTimeoutNamesOnlyMixersNotBackOnTheNewVersion)
{
    Mixer drumsBack = drums;
    drumsBack.firmware = latest;
    Mixer kitBack = drumsBack;
    kitBack.name = QStringLiteral("Kit");
    Mixer kitOld = drums;
    kitOld.name = QStringLiteral("Kit");
    Mixer keysNew = keys;
    keysNew.firmware = latest;

    struct Case {
        const char* what;
        std::vector<Mixer> connected;
        // Supplies the names for the message; where it is empty, the names recorded by the install
        // are used.
        std::vector<Mixer> session;
        const char* named;
    };
    // Bass stays away in every case, so the verification always times out.
    const Case cases[] = {
        {"one back on the new version is not named", {drumsBack, keysNew}, {}, "Bass (2)\n"},
        {"one back on the old version is named", {drums, keysNew}, {}, "Bass (2)\nDrums (1A2)\n"},
        {"a renamed one back on the new version is not named", {kitBack, keysNew}, {kitBack, bass, keysNew},
         "Bass (2)\n"},
        {"a renamed one on the old version is named as the session names it", {kitOld, keysNew},
         {kitOld, bass, keysNew}, "Bass (2)\nKit (1A2)\n"},
        {"one already on the new version before the install that stays away is named", {drumsBack}, {},
         "Bass (2)\nKeys (BEE)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FirmwareRebootVerification verification(latest, {{drums, bass, keysNew}, {drums, bass, keysNew}, {}});
        FirmwareRebootVerification::Tick tick;
        // Each tick overwrites the last, since the alert that matters comes with the tick at the
        // limit.
        for (int n = 1; n <= FirmwareRebootVerification::timeoutTick; ++n)
            tick = verification.tick(c.connected, c.session);
        ASSERT_TRUE(tick.alert);
        // Including the end of the question in front of the list makes the check strict: an extra
        // mixer named before the expected ones would fail it as well.
        const QString expected = QStringLiteral("?\n\n") + QString::fromLatin1(c.named);
        EXPECT_TRUE(tick.alert->message.endsWith(expected)) << tick.alert->message.toStdString();
    }
}

// Waits for those mixers of the install that took the image. Failed mixers and strangers are not
// waited for, but at least one mixer must be connected: with nobody to wait for, drums on its old
// version is enough, while an empty network does not verify.
TEST(MixerFirmwareUpdateFlow, VerifiedWhenEveryMixerThatTookTheImageIsBackOnIt)
{
    Mixer drumsBack = drums;
    drumsBack.firmware = latest;
    Mixer bassBack = bass;
    bassBack.firmware = latest;

    struct Case {
        const char* what;
        FirmwareInstallMixers install;
        std::vector<Mixer> connected;
        bool verified;
    };
    const Case cases[] = {
        {"both back on the new version", {{drums, bass}, {drums, bass}, {}}, {drumsBack, bassBack}, true},
        {"one still on the old version", {{drums, bass}, {drums, bass}, {}}, {drumsBack, bass}, false},
        {"one not back yet", {{drums, bass}, {drums, bass}, {}}, {drumsBack}, false},
        {"a failed mixer on the old version does not hold it up", {{drums, bass}, {drums}, {bass}},
         {drumsBack, bass}, true},
        {"a stranger's success is not waited for", {{drums}, {drums, stranger}, {}}, {drumsBack}, true},
        {"nobody took it, somebody is back", {{drums}, {}, {drums}}, {drums}, true},
        {"nobody connected", {{drums}, {}, {drums}}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FirmwareRebootVerification verification(latest, c.install);
        const FirmwareRebootVerification::Tick tick = verification.tick(c.connected);
        EXPECT_EQ(tick.verified, c.verified);
        EXPECT_EQ(tick.finished, c.verified);
        // A tick that verifies is not counted, so the first one leaves 0.
        EXPECT_EQ(verification.unverifiedTicks(), c.verified ? 0 : 1);
    }

    // Drums is connected on the old version for 25 ticks and then returns on the new one. The
    // count stays at 25, which shows that verification can still succeed late and that the
    // successful tick adds nothing.
    FirmwareRebootVerification verification(latest, {{drums}, {drums}, {}});
    for (int n = 0; n < 25; ++n)
        verification.tick({drums});
    const FirmwareRebootVerification::Tick done = verification.tick({drumsBack});
    EXPECT_TRUE(done.verified);
    EXPECT_EQ(verification.unverifiedTicks(), 25);
    EXPECT_EQ(done.statusLine, "All Mixers Updated!");
    ASSERT_TRUE(done.alert);
    EXPECT_TRUE(done.alert->title.isEmpty());
    EXPECT_EQ(done.alert->message, "All successful Mixers now have v5.24");
    EXPECT_EQ(titles(*done.alert), (std::vector<QString>{"Awesome!"}));
    EXPECT_EQ(done.alert->actions[0].response, Response::exit);
    // The alert is given once; a further tick with the same mixer brings none, so the message
    // cannot be shown twice.
    EXPECT_FALSE(verification.tick({drumsBack}).alert);
}

// closeAnswer() gives the index of the action that stands for closing a message without choosing.
// For a failed install that is Cancel or Finish, never Reboot Anyways, so closing the message does
// not start a reboot. The title and the response are both checked, because one response belongs to
// several titles.
TEST(MixerFirmwareUpdateFlow, EveryMessageClosedWithoutAChoiceTakesItsSafeWayOut)
{
    namespace prompt = mixer_firmware_update_prompt;
    const SupportContact contact{QStringLiteral("cards@example.com"), QStringLiteral("555 0100"),
                                 QStringLiteral("5550100"), QStringLiteral("12")};
    Mixer drumsBack = drums;
    drumsBack.firmware = latest;
    FirmwareRebootVerification verified(latest, {{drums}, {drums}, {}});
    FirmwareRebootVerification silent(latest, {{drums}, {drums}, {}});
    FirmwareRebootVerification::Tick timedOut;
    // Runs to the limit because only that tick carries the alert which the table below reads.
    for (int n = 1; n <= FirmwareRebootVerification::timeoutTick; ++n)
        timedOut = silent.tick({});

    struct Case {
        const char* what;
        FirmwareUpdateAlert alert;
        const char* answer;
        Response response;
    };
    // Two entries read an alert out of its optional, so both verifications must have ended by
    // then: `silent` through the loop above, and `verified` through its single tick, in which the
    // one mixer is back on the new version.
    const Case cases[] = {
        {"checking", prompt::checkingBootloaders(), "Cancel", Response::exit},
        {"connection error", prompt::connectionError(), "Okay", Response::exit},
        {"busy", prompt::bootloaderBusy(), "Okay", Response::exit},
        {"update card", prompt::updateCard(contact, true, true), "Go Back", Response::exit},
        {"update card alone", prompt::updateCard(contact, false, false), "Go Back", Response::exit},
        {"network error", prompt::networkErrorAlert(std::nullopt, std::nullopt), "Cancel", Response::exit},
        {"all succeeded", flow::summarize({{drums}, {drums}, {}}).alert, "Got It!", Response::dismiss},
        {"none succeeded", flow::summarize({{drums}, {}, {}}).alert, "Cancel", Response::dismiss},
        {"some failed", flow::summarize({{drums, bass}, {drums}, {}}).alert, "Finish", Response::dismiss},
        {"all verified", *verified.tick({drumsBack}).alert, "Awesome!", Response::exit},
        {"not verified", *timedOut.alert, "I Understand", Response::returnToReadyToInstall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::size_t> answer = c.alert.closeAnswer();
        // Stops the test when an alert has no closing action, as there would be no index to use
        // below.
        ASSERT_TRUE(answer);
        EXPECT_EQ(c.alert.actions[*answer].title, c.answer);
        EXPECT_EQ(c.alert.actions[*answer].response, c.response);
    }
}

} // namespace
} // namespace kestrow
