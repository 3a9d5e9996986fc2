/*
 * Drives a peer link through start, a change of selection and stop, with a delegate that records
 * what it is told. The link reads the selected mixer back from that delegate when it reports
 * devices, so the test sets the selection before each step that should report it.
 */
#include "network/StandalonePeerLink.h"

#include "network/PeerLinkDelegate.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using Ids = std::vector<std::optional<std::uint16_t>>;

struct RecordingDelegate final : PeerLinkDelegate {
    void changedState(PeerRole state) override { states.push_back(state); }
    void updatedAppDevices(const Ids& controlledMixerIDs) override { devices.push_back(controlledMixerIDs); }
    std::optional<std::uint16_t> selectedMixerID() const override { return selected; }

    std::vector<PeerRole> states;
    std::vector<Ids> devices;
    std::optional<std::uint16_t> selected;
};

TEST(StandalonePeerLink, ServesWhileStartedAndReportsItsOwnOpenMixer)
{
    // Declared before the link so that it is destroyed after it; the link calls back through this
    // pointer.
    RecordingDelegate delegate;
    delegate.selected = 0x012C;
    StandalonePeerLink link;
    link.setDelegate(&delegate);
    EXPECT_EQ(link.state(), PeerRole::client(false));

    link.selectedMixerChanged(); // not the server yet: nobody to tell
    EXPECT_TRUE(delegate.devices.empty());

    link.start();
    EXPECT_EQ(link.state(), PeerRole::server());
    ASSERT_EQ(delegate.states.size(), 1u);
    EXPECT_EQ(delegate.states[0], PeerRole::server());
    ASSERT_EQ(delegate.devices.size(), 1u);
    // start() reports the selection by itself, without another selectedMixerChanged().
    EXPECT_EQ(delegate.devices[0], Ids{0x012C});

    delegate.selected.reset();
    link.selectedMixerChanged();
    ASSERT_EQ(delegate.devices.size(), 2u);
    // No open mixer is still reported, as a list holding one empty entry, not as an empty list.
    EXPECT_EQ(delegate.devices[1], Ids{std::nullopt});

    link.stop();
    EXPECT_EQ(link.state(), PeerRole::client(false));
    ASSERT_EQ(delegate.states.size(), 2u);
    EXPECT_EQ(delegate.states[1], PeerRole::client(false));
}

} // namespace
} // namespace kestrow
