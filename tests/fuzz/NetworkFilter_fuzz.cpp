// libFuzzer target over the receive filter and every decoder.
//
// An input is a run of datagrams, each preceded by one length byte (a length
// past the end of the input takes what is left). The filter's clock is the
// input's own: each datagram moves it on a millisecond, and an empty one moves
// it past the submix read-back's expiry, so expired read-backs are reached. Each input starts from the
// same small session (a mixer 0x0101 with firmware, a hub 0x0A0A, one stored
// submix) that the decoders' reports are merged into, so a run can walk from
// a knob map through a submix read-back to the finished submix. Every
// datagram goes through the receive filter, and straight to the decoder its
// type byte names whatever its length.
#include "support/InMemorySessionSource.h"
#include "support/MergingModelDelegate.h"

#include "network/HardwareControlHandlerProtocol.h"
#include "network/NetworkFilter.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

using namespace kestrow;
using Datagram = HardwareResponseHandlerProtocol::Datagram;

// Builds every packet the decoders ask for, and sends none.
class DiscardingHardware final : public HardwareControlHandlerProtocol {
public:
    AddToQueue addToQueue() override
    {
        return [](const Packet& packet) {
            (void)packet;
            return true;
        };
    }
};

class FirmwareSink final : public NetworkFirmwareResponsePacketDelegate {
public:
    void mixerCompletedFirmwareUpdate(bool, const Mixer&) override {}
    void mixerMissedSequence(std::uint16_t, const Mixer&) override {}
};

Session startingSession()
{
    Session session;
    Mixer mixer(QStringLiteral("Fuzz"), MixerType::KestrowMixer, 0x0101);
    mixer.firmware = Firmware{5, 24};
    mixer.bootloaderFirmware = Firmware{2, 1};
    session.mixers.push_back(mixer);
    session.hubs[0].id = 0x0A0A;
    std::vector<std::optional<Submix::Slot>> slotList(Submix::maxNumSlots);
    slotList[0] = Submix::Slot{session.inputChannels[1], 200, 127, 255, false};
    session.submixes.emplace_back(slotList);
    return session;
}

void decodeDirectly(NetworkFilter& filter, Datagram datagram)
{
    if (datagram.size() <= 2)
        return;
    switch (datagram[2]) {
    case 0x63: filter.processInputChannelNamesPacket(datagram); break;
    case 0x71: filter.processOldMixerLevelsResponse(datagram); break;
    case 0x72: filter.processMixerInfoResponse(datagram); break;
    case 0x73: filter.processNewMixerLevelsResponse(datagram); break;
    case 0x75: filter.processChannelMapAssignmentResponse(datagram); break;
    case 0x76: filter.processFirmwareResponsePacket(datagram); break;
    case 0x77: filter.processSubmixLevelsResponse(datagram); break;
    case 0xFF: filter.processHubPacket(datagram); break;
    default: break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Throttled requests are delivered through the application's event loop.
    static QCoreApplication application(*argc, *argv);
    // Nearly every input is refused with a log line; the fuzzer's own report must stay readable.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    test::InMemorySessionSource source(startingSession());
    test::MergingModelDelegate delegate(&source);
    FirmwareSink firmware;
    DiscardingHardware hardware;
    std::chrono::steady_clock::time_point now{};
    NetworkFilter::Settings settings;
    settings.firmwareRequestThrottle = std::chrono::milliseconds(0);
    settings.clock = [&now] { return now; };
    NetworkFilter filter(source, settings);
    filter.setDelegate(&delegate);
    filter.setFirmwareDelegate(&firmware);
    filter.setHardwareController(&hardware);
    filter.start();

    std::span<const std::uint8_t> input(data, size);
    while (!input.empty()) {
        const std::size_t length = std::min<std::size_t>(input[0], input.size() - 1);
        const Datagram datagram = input.subspan(1, length);
        filter.filter(datagram);
        decodeDirectly(filter, datagram);
        input = input.subspan(1 + length);
        // An empty datagram stands for a silence long enough for every deadline.
        if (datagram.empty()) {
            now += settings.submixBuildExpiry + std::chrono::milliseconds(1);
            filter.checkDeadlines();
        } else {
            now += std::chrono::milliseconds(1);
        }
    }
    filter.setHardwareController(nullptr);
    QCoreApplication::processEvents();
    return 0;
}
