// The hub screen's commands: identify lights and the meters' channel page.

#include "coordinator/Coordinator.h"

#include <algorithm>

namespace kestrow {

namespace {

using HubParameters = Hub::SendablePacket::Parameters;
using Identify = Hub::SendablePacket::IdentifyByteType;

constexpr std::int64_t channelsPerMeterPage = 16;

} // namespace

bool Coordinator::identifyingHub(const Hub& hub, bool on)
{
    HardwareControlHandlerProtocol* hardware = hardwareController();
    return hardware
        && hardware->sendToHub(session(), hub, HubParameters::HUBSETTINGS,
                               on ? Identify::IDENTIFY_ON : Identify::IDENTIFY_OFF, 2);
}

void Coordinator::metersPageChanged(int page)
{
    const Session current = session();
    const std::int64_t firstChannel = std::int64_t(page) * channelsPerMeterPage;
    std::optional<Hub> hub = current.hubContainingChannel(firstChannel);
    if (!hub)
        return;
    // The page counts from the session's first channel number; an unnumbered
    // one (-1) counts as 0, which keeps the divisor from being zero.
    const std::int64_t firstNumber =
        current.inputChannels.empty() ? 0 : std::max<std::int64_t>(current.inputChannels.front().channelNumber, 0);
    const std::int64_t meterPage = ((firstChannel + 1) / (firstNumber + 1) - 1) / channelsPerMeterPage;
    // The session's hub is left alone: the hub's next status reports the page.
    hub->selectedMeters = static_cast<std::uint8_t>(meterPage);
    setUserInteractionDebounceActive(true);
    if (HardwareControlHandlerProtocol* hardware = hardwareController())
        hardware->sendToHub(current, *hub, HubParameters::HUBSETTINGS, Identify::IDENTIFY_OFF, 2);
}

} // namespace kestrow
