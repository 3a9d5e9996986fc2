/*
 * Checks the row that sums up the firmware of the connected mixers. redraw() chooses a state and a
 * count from the mixers, the hub's version and the version on offer, and look() turns state and
 * count into text, tone, accessory and whether the row can be touched. The last test covers the
 * names in the messages after an install, which come from the session's present mixers.
 */
#include "viewmodel/MixerFirmwareRow.h"
#include "viewmodel/MixerFirmwareUpdateFlow.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

namespace row = mixer_firmware_row;
using State = row::State;
using Tone = row::Tone;
using Accessory = row::Accessory;

Mixer mixer(std::uint16_t id, std::optional<Firmware> firmware, const char* name = "Mixer")
{
    Mixer m(QString::fromLatin1(name), MixerType::KestrowMixer, id);
    m.firmware = firmware;
    return m;
}

// The count enters the text only for updateAvailable, where 1 takes the singular. That state and
// networkError are the two that accept a touch.
TEST(MixerFirmwareRow, EachStateHasItsTextToneAccessoryAndTouch)
{
    struct Case {
        State state;
        int count;
        row::Look look;
    };
    const Case cases[] = {
        {State::searching, 0, {"Searching for firmware updates...", Tone::lightText, Accessory::none, false}},
        {State::noMixers, 0, {"No Mixers connected", Tone::lightGray, Accessory::none, false}},
        {State::noHub, 0, {"Error: No Hub Detected. Try Again.", Tone::lightGray, Accessory::none, false}},
        {State::upToDate, 0, {"Mixer firmware up to date", Tone::white, Accessory::none, false}},
        {State::updateAvailable, 1, {"Update Available for 1 Mixer", Tone::red, Accessory::disclosure, true}},
        {State::updateAvailable, 2, {"Update Available for 2 Mixers", Tone::red, Accessory::disclosure, true}},
        {State::updateAvailable, 150, {"Update Available for 150 Mixers", Tone::red, Accessory::disclosure, true}},
        {State::networkError, 0, {"Network Error!", Tone::red, Accessory::detail, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(row::look(c.state, c.count), c.look) << c.look.text.toStdString();
}

TEST(MixerFirmwareRow, CountsPerHubGeneration)
{
    // Versions 5.2, 4.8, 5.24 and unknown; the unknown one is never counted. With hub 4.9 and 4.9
    // on offer, 4.8 is below and both 5.x mixers count as well, making 3; with 4.1 on offer 4.8
    // drops out, leaving 2. With hub 5.0 and 5.24 on offer, 5.2 and 4.8 make 2.
    const std::vector<Mixer> mixers{mixer(1, Firmware{5, 2}), mixer(2, Firmware{4, 8}), mixer(3, Firmware{5, 24}),
                                    mixer(4, std::nullopt)};
    struct Case {
        std::optional<Firmware> hub;
        std::optional<Firmware> latest;
        row::Redraw expected;
    };
    const Case cases[] = {
        // Behind an old hub every new-generation mixer is out of date, whatever is on offer.
        {Firmware{4, 9}, Firmware{4, 9}, {State::updateAvailable, 3}},
        {Firmware{4, 9}, Firmware{4, 1}, {State::updateAvailable, 2}},
        // Behind a new hub only those below the version on offer.
        {Firmware{5, 0}, Firmware{5, 24}, {State::updateAvailable, 2}},
        {Firmware{5, 0}, Firmware{4, 8}, {State::upToDate, 0}},
        // Nothing on offer: no guess.
        {Firmware{5, 0}, std::nullopt, {State::upToDate, 0}},
        {std::nullopt, Firmware{5, 24}, {State::noHub, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(row::redraw(mixers, c.hub, c.latest), c.expected);
    // Having no mixers comes before having no hub, so the state is noMixers with or without one.
    EXPECT_EQ(row::redraw({}, std::nullopt, std::nullopt), (row::Redraw{State::noMixers, 0}));
    EXPECT_EQ(row::redraw({}, Firmware{5, 0}, Firmware{5, 24}), (row::Redraw{State::noMixers, 0}));

    EXPECT_EQ(row::minimumVersionFor(Firmware{4, 9}), (Firmware{0, 0}));
    EXPECT_EQ(row::minimumVersionFor(Firmware{5, 0}), (Firmware{5, 0}));
    EXPECT_EQ(row::minimumVersionFor(Firmware{5, 3}), (Firmware{5, 0}));
    EXPECT_TRUE(row::anyLacksFirmware(mixers));
    EXPECT_FALSE(row::anyLacksFirmware({mixer(1, Firmware{5, 2})}));
}

// Mixers are matched by id: 0x01A2 is now called Kit, while Bass, which the session no longer
// holds, keeps its recorded name. Bass is listed as failed although it never reported a failure,
// because it did not report success either. Keys took the image and is left out.
TEST(MixerFirmwareRow, MessagesNameMixersAsTheSessionNamesThemNow)
{
    const Mixer recorded = mixer(0x01A2, Firmware{5, 3}, "Drums");
    const Mixer gone = mixer(0x0002, Firmware{5, 3}, "Bass");
    const Mixer took = mixer(0x0BEE, Firmware{5, 3}, "Keys");
    FirmwareInstallMixers install{{recorded, gone, took}, {took}, {recorded}};
    const FirmwareInstallMixers named =
        mixer_firmware_update::withCurrentNames(install, {mixer(0x01A2, Firmware{5, 24}, "Kit")});
    ASSERT_EQ(named.failed.size(), 1u);
    EXPECT_EQ(named.failed.begin()->name, QStringLiteral("Kit"));
    // Only the name is taken: the firmware stays as recorded when the install began.
    EXPECT_EQ(named.failed.begin()->firmware, (Firmware{5, 3}));
    EXPECT_EQ(named.updating.find(gone)->name, QStringLiteral("Bass"));
    EXPECT_EQ(mixer_firmware_update::summarize(named).alert.message,
              QStringLiteral("The following mixers were NOT successfully updated:\n\nBass (2)\nKit (1A2)\n"));
}

} // namespace
} // namespace kestrow
