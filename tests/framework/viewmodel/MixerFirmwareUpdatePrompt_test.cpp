/*
 * Checks the texts, verdicts, alerts and support links of the mixer firmware update prompt by
 * calling its free functions with literal input. Bootloader verdicts come from a table of mixers
 * and hub versions, while the alert and link tests share one support contact, so the card and the
 * links are held to the same data. Nothing here needs an event loop or a coordinator.
 */
#include "viewmodel/MixerFirmwareUpdatePrompt.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

namespace prompt = mixer_firmware_update_prompt;
using PromptOutcome = BootloaderCheckOutcome;
using Response = FirmwareUpdateAlert::Response;

// Only the id and the bootloader vary between test mixers. An empty optional means the bootloader
// version is unknown, which the rules treat differently from a reported 0.0.
Mixer withBootloader(std::uint16_t id, std::optional<Firmware> bootloader)
{
    Mixer mixer(QStringLiteral("M"), MixerType::KestrowMixer, id);
    mixer.bootloaderFirmware = bootloader;
    return mixer;
}

// Filled by position: mail address, number as displayed, number as dialled, extension. The card
// shows the second string and the tel link uses the third, so swapping them breaks both tests.
const SupportContact contact{QStringLiteral("cards@example.com"), QStringLiteral("+1 (800) 555-1234"),
                             QStringLiteral("18005551234"), QStringLiteral("42")};

TEST(MixerFirmwareUpdatePrompt, StatusTexts)
{
    EXPECT_EQ(prompt::versionText({5, 4}), "Version 5.4");
    // The minor number is printed without padding, so 5.4 and 5.24 stay distinct versions.
    EXPECT_EQ(prompt::versionText({5, 24}), "Version 5.24");
    EXPECT_EQ(prompt::downloading(0.5f), "Downloading:  50%");
    EXPECT_EQ(prompt::downloading(1.0f), "Downloading:  100%");
    EXPECT_EQ(prompt::downloading(1.5f), "Downloading:  150%");   // not clamped
    // 0.004 is 0.4 percent, which gives 0 whether the function rounds or truncates.
    EXPECT_EQ(prompt::downloading(0.004f), "Downloading:  0%");
    EXPECT_EQ(prompt::findingFirmware(), "Finding Firmware");
    EXPECT_EQ(prompt::readyToDownload(), "Ready to Download");
    EXPECT_EQ(prompt::fetchingFirmwareFile(), "Fetching firmware file");
    EXPECT_EQ(prompt::readyToInstall(), "Ready to Install");
    EXPECT_EQ(prompt::networkError(), "Network Error!");
}

TEST(MixerFirmwareUpdatePrompt, BootloaderRulesInTheirOrder)
{
    // These two hubs pick different minimums: with 4.9 a bootloader needs 2.17, with 5.0 it needs
    // 2.24.
    const Firmware oldHub{4, 9};
    const Firmware newHub{5, 0};
    struct Case {
        const char* what;
        std::vector<Mixer> mixers;
        std::optional<Firmware> hub;
        PromptOutcome expected;
    };
    // The order of the rules matters: a 0.0 bootloader means busy and wins even when the hub is
    // unknown and another mixer is too old. Versions compare by major number first, so 1.30 fails
    // against 2.17 despite its larger minor, and 3.0 passes against 2.24. One mixer that is too
    // old decides the result for the whole list.
    const Case cases[] = {
        {"no mixer, known hub", {}, newHub, PromptOutcome::compatible},
        {"no mixer, unknown hub", {}, std::nullopt, PromptOutcome::unknownHubFirmware},
        {"busy beats an unknown hub and a too old one", {withBootloader(1, Firmware{0, 0}), withBootloader(2, Firmware{1, 30})},
         std::nullopt, PromptOutcome::busy},
        {"old hub: 2.17 passes", {withBootloader(1, Firmware{2, 17})}, oldHub, PromptOutcome::compatible},
        {"old hub: 2.16 fails", {withBootloader(1, Firmware{2, 17}), withBootloader(2, Firmware{2, 16})}, oldHub,
         PromptOutcome::tooOld},
        {"new hub: 2.24 passes", {withBootloader(1, Firmware{2, 24})}, newHub, PromptOutcome::compatible},
        {"new hub: 2.23 fails", {withBootloader(1, Firmware{2, 23})}, newHub, PromptOutcome::tooOld},
        {"1.30 fails an old hub", {withBootloader(1, Firmware{1, 30})}, oldHub, PromptOutcome::tooOld},
        {"3.0 passes a new hub", {withBootloader(1, Firmware{3, 0})}, newHub, PromptOutcome::compatible},
        {"an unknown bootloader is not held against it", {withBootloader(1, std::nullopt)}, newHub,
         PromptOutcome::compatible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(prompt::evaluateBootloaders(c.mixers, c.hub), c.expected);
    }

    // Only the mixer with no version counts as lacking one; 0.0 is an answer, if a busy one, so
    // ids 1 and 3 are left out.
    const std::vector<Mixer> lacking = prompt::mixersLackingBootloader(
        {withBootloader(1, Firmware{2, 24}), withBootloader(2, std::nullopt), withBootloader(3, Firmware{0, 0})});
    // Stops the test here on a wrong size, since reading lacking[0] from an empty vector would be
    // undefined.
    ASSERT_EQ(lacking.size(), 1u);
    EXPECT_EQ(lacking[0].id, 2);
}

TEST(MixerFirmwareUpdatePrompt, MessagesCloseThePrompt)
{
    const FirmwareUpdateAlert busy = prompt::bootloaderBusy();
    EXPECT_EQ(busy.title, "Bootloader Busy");
    EXPECT_EQ(busy.message, "One or more Mixers is busy. Try again in a minute.");
    EXPECT_EQ(busy.actions, (std::vector<FirmwareUpdateAlert::Action>{{"Okay", Response::exit, true}}));
    EXPECT_EQ(prompt::connectionError().message,
              "Could not get bootloader firmware from the mixers.\nCheck connection and try again.");
    EXPECT_EQ(prompt::checkingBootloaders().message, "Checking Bootloaders...");
    EXPECT_TRUE(prompt::checkingBootloaders().title.isEmpty());

    // With neither argument given the alert falls back to a fixed text; a given second argument
    // becomes the message word for word.
    const FirmwareUpdateAlert unknown = prompt::networkErrorAlert(std::nullopt, std::nullopt);
    EXPECT_EQ(unknown.title, "Network Error");
    EXPECT_EQ(unknown.message, "An unknown error has occurred");
    EXPECT_EQ(prompt::networkErrorAlert(std::nullopt, QStringLiteral("timed out")).message, "timed out");

    // The two flags govern the Email and Call buttons: three actions with both set, two with one,
    // and a single one with neither.
    const FirmwareUpdateAlert card = prompt::updateCard(contact, true, true);
    EXPECT_EQ(card.title, "Incompatible Bootloader Firmware");
    EXPECT_TRUE(card.message.endsWith("Quenvar.\n\nTel: +1 (800) 555-1234 ext 42\nEmail: cards@example.com"));
    EXPECT_EQ(card.actions,
              (std::vector<FirmwareUpdateAlert::Action>{{"Go Back", Response::exit, true},
                                                        {"Email", Response::emailSupport, false},
                                                        {"Call", Response::callSupport, false}}));
    EXPECT_EQ(prompt::updateCard(contact, false, true).actions.size(), 2u);
    EXPECT_EQ(prompt::updateCard(contact, false, false).actions.size(), 1u);
}

TEST(MixerFirmwareUpdatePrompt, SupportLinksAreEncodedInOnePass)
{
    // Spaces become %20 and line breaks %0A, but the & before body must stay bare, or the body
    // would be read as part of the subject. A second encoding pass would turn %20 into %2520 and
    // fail here.
    const QString mail = prompt::emailLink(contact);
    EXPECT_TRUE(mail.startsWith("mailto:cards@example.com?subject=Request%20for%20Mixer%20Bootloader%20Update%20Card"
                                "&body=Dear%20Quenvar,%0AI%20would"));
    EXPECT_TRUE(mail.endsWith("my%20mixers%20with%20Kestrow.%0A%0AThanks!"));
    // The comma sets the extension apart from the number; diallers commonly take it as a pause.
    EXPECT_EQ(prompt::callLink(contact), "tel:18005551234,42");
}

} // namespace
} // namespace kestrow
