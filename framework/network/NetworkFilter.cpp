#include "network/NetworkFilter.h"

#include "network/NetworkLog.h"

namespace kestrow {

namespace {
std::atomic<int> filterSerial{0};
} // namespace

NetworkFilter::NetworkFilter() : NetworkFilter(Settings()) {}

NetworkFilter::NetworkFilter(Settings settings)
    : settings_(std::move(settings))
    , firmwareRequestThrottleKey_(QStringLiteral("firmwareVersionRequest-%1").arg(++filterSerial))
    , hardwareController_(std::make_shared<ControllerSlot>())
    , submixBuilder_([](LevelsRequestType, std::uint16_t) {}, settings_.submixBuildExpiry, settings_.clock)
{
    submixBuilder_.setDelegate(this);
}

NetworkFilter::~NetworkFilter()
{
    hardwareController_->set(nullptr);
}

void NetworkFilter::start()
{
    filtering_ = true;
    qCInfo(networkLog) << "UDP filter started";
}

void NetworkFilter::stop()
{
    filtering_ = false;
    qCInfo(networkLog) << "UDP filter stopped";
}

bool NetworkFilter::isAcceptingPackets() const
{
    return filtering_;
}

void NetworkFilter::setDelegate(NetworkModelUpdateDelegate* delegate)
{
    delegate_.set(delegate);
}

void NetworkFilter::setFirmwareDelegate(NetworkFirmwareResponsePacketDelegate* delegate)
{
    firmwareDelegate_.set(delegate);
}

void NetworkFilter::setHardwareController(HardwareControlHandlerProtocol* controller)
{
    hardwareController_->set(controller);
}

void NetworkFilter::processInputChannelNamesPacket(Datagram) {}
void NetworkFilter::processOldMixerLevelsResponse(Datagram) {}
void NetworkFilter::processNewMixerLevelsResponse(Datagram) {}
void NetworkFilter::processChannelMapAssignmentResponse(Datagram) {}
void NetworkFilter::processSubmixLevelsResponse(Datagram) {}
void NetworkFilter::processMixerInfoResponse(Datagram) {}
void NetworkFilter::processHubPacket(Datagram) {}
void NetworkFilter::processFirmwareResponsePacket(Datagram) {}

void NetworkFilter::finishedBuilding(const Submix& submix, std::uint16_t, int, std::optional<std::uint16_t> replacing)
{
    delegate_.call([&](NetworkModelUpdateDelegate& delegate) { delegate.receivedSubmixData(submix, replacing); });
}

} // namespace kestrow
