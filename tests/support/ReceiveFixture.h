#pragma once

#include "support/PacketBytes.h"
#include "support/RecordingHandler.h"

#include "network/NetworkFilter.h"
#include "support/InMemorySessionSource.h"
#include "support/MergingModelDelegate.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>
#include <vector>

namespace kestrow::test {

// A datagram as the hardware sends it: device id, type byte, then a payload
// that is zero unless a test sets bytes by payload index.
class DatagramBytes {
public:
    DatagramBytes(std::uint16_t deviceID, std::uint8_t type, std::size_t length)
        : bytes_(length, 0)
    {
        const std::uint8_t header[] = {static_cast<std::uint8_t>(deviceID >> 8),
                                       static_cast<std::uint8_t>(deviceID & 0xFF), type};
        for (std::size_t i = 0; i < 3 && i < length; ++i)
            bytes_[i] = header[i];
    }

    DatagramBytes& payload(int offset, std::initializer_list<std::uint8_t> values)
    {
        std::size_t at = 3 + static_cast<std::size_t>(offset);
        for (const std::uint8_t value : values)
            bytes_.at(at++) = value;
        return *this;
    }

    // The bytes of `text` from payload index `offset`; what follows stays zero.
    DatagramBytes& text(int offset, std::string_view text)
    {
        std::size_t at = 3 + static_cast<std::size_t>(offset);
        for (const char c : text)
            bytes_.at(at++) = static_cast<std::uint8_t>(c);
        return *this;
    }

    QByteArray toByteArray() const
    {
        return QByteArray(reinterpret_cast<const char*>(bytes_.data()), static_cast<qsizetype>(bytes_.size()));
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// A levels request to one mixer, answered at once, behind a hub older than 5.0.
inline Packet levelsRequest(std::uint16_t deviceID, std::uint8_t selector)
{
    Packet packet = bytes({static_cast<std::uint8_t>(deviceID >> 8), static_cast<std::uint8_t>(deviceID & 0xFF),
                           0x70,  // levels request
                           0x00,  // hub older than 5.0
                           0x00}, // answer at once
                          48);
    packet.back() = selector; // the last byte says what is asked for
    return packet;
}

class FirmwareRecorder final : public NetworkFirmwareResponsePacketDelegate {
public:
    struct Completion {
        bool success;
        std::uint16_t mixerID;
    };
    void mixerCompletedFirmwareUpdate(bool success, const Mixer& mixer) override
    {
        completions.push_back({success, mixer.id});
    }
    void mixerMissedSequence(std::uint16_t sequence, const Mixer&) override { missed.push_back(sequence); }

    std::vector<Completion> completions;
    std::vector<std::uint16_t> missed;
};

// A known mixer with everything set that the decoders must pass through.
inline Mixer knownMixer(std::uint16_t id, const Session& session = Session())
{
    std::vector<MixerChannel> channels(Mixer::knobCount);
    for (std::size_t i = 0; i < channels.size(); ++i)
        channels[i] = MixerChannel(MapsToKnob(session.inputChannels[i + 20]));
    Mixer mixer(QStringLiteral("Drums"), MixerType::KestrowMixer, id, Mix(channels, 0.5f, 0.25f, 0.75f, 0x00), 3,
                1000.0);
    mixer.firmware = Firmware{5, 24};
    mixer.bootloaderFirmware = Firmware{2, 1};
    mixer.brightnessLevel = 0x80;
    return mixer;
}

// A started filter in front of an in-memory session, a delegate that merges
// into it, a firmware recorder and a hardware controller that keeps every
// packet the decoders send.
class ReceiveTest : public ::testing::Test {
protected:
    explicit ReceiveTest(NetworkFilter::Settings settings = NetworkFilter::Settings())
        : filter(source, std::move(settings))
    {
        filter.setDelegate(&delegate);
        filter.setFirmwareDelegate(&firmware);
        filter.setHardwareController(&hardware);
        filter.start();
    }

    void addMixer(const Mixer& mixer)
    {
        Session session = source.session();
        session.mixers.push_back(mixer);
        source.setSession(std::move(session));
    }

    bool feed(const DatagramBytes& datagram) { return filter.filter(datagram.toByteArray()); }
    // Every packet recorded so far leaves, as the socket would send it.
    void requestsLeave()
    {
        for (const Packet& packet : hardware.packets())
            filter.sent(packet);
    }
    // The mixer answers the request for its versions once that has left.
    void answerVersions(std::uint16_t mixerID)
    {
        requestsLeave();
        feed(DatagramBytes(mixerID, 0x72, 48));
    }

    InMemorySessionSource source;
    MergingModelDelegate delegate{&source};
    FirmwareRecorder firmware;
    RecordingHandler hardware;
    NetworkFilter filter;
};

} // namespace kestrow::test
