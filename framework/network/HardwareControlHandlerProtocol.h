#pragma once

#include "model/Hub.h"
#include "model/InputChannel.h"
#include "model/Mix.h"
#include "model/Mixer.h"
#include "model/Session.h"
#include "model/SessionSource.h"
#include "model/Submix.h"
#include "network/LevelsRequestType.h"
#include "network/packets/Packet.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace kestrow {

// The one contract through which the system sends packets to the hardware. An
// adopter supplies addToQueue, the function that takes a finished packet and
// says whether it took it; every builder here builds its packet and hands it
// over `count` times. Builders run on the caller's thread and hold no state.
// Input a builder has no packet for (a negative count, a text over 43 bytes, a
// channel or knob out of range) sends nothing and is logged. A builder that
// says what it did answers true only when every packet it built was taken: an
// action that answered false never reached the network.
class HardwareControlHandlerProtocol {
public:
    // False when the packet was dropped (the link's socket closed, a full queue).
    using AddToQueue = std::function<bool(const Packet&)>;

    // `sessions` (not owned) is read by the builders that compare with the
    // session; without one they see an empty session.
    explicit HardwareControlHandlerProtocol(const SessionSource* sessions = nullptr) : sessions_(sessions) {}
    virtual ~HardwareControlHandlerProtocol() = default;

    // Empty when there is no queue: then every builder sends nothing.
    virtual AddToQueue addToQueue() = 0;

    virtual bool send(const Packet& packet, int count);
    // Settings, links, meter page and identify byte of a hub; only HUBSETTINGS
    // has a packet.
    virtual bool sendToHub(const Session& session, const Hub& hub,
                           Hub::SendablePacket::Parameters parameter = Hub::SendablePacket::Parameters::HUBSETTINGS,
                           Hub::SendablePacket::IdentifyByteType identify = Hub::SendablePacket::IdentifyByteType::IDENTIFY_OFF,
                           int count = 2);
    // All 32 names of the hub's block, six packets, each once.
    virtual void sendToHub32ChannelNames(const Session& session, const Hub& hub);
    virtual bool sendToHubInputChannelName(const Session& session, const Hub& hub, const InputChannel& channel, int count);
    // The set-parameter packet; device id 0xFFFF reaches every mixer.
    virtual bool send(std::uint8_t parameter, std::uint8_t value, std::uint16_t toID, int count);
    virtual bool sendMix(std::uint16_t toID, const Mix& mix, int count = 2);
    virtual bool new_sendMix(const Mixer& mixer, const Mix& mix, int count = 2);
    // Compares with the session's copy of the mixer: call it before storing the
    // changed mixer, or the submix packets of newly assigned knobs are not sent.
    virtual bool sendChannelMap(const Mixer& mixer, int count = 1);
    // The whole map as the mixer holds it, each submix knob's submix packets with it.
    bool sendWholeChannelMap(const Mixer& mixer, int count = 1);
    virtual void sendLevelsRequest(LevelsRequestType type, LevelsRequestResponseType responseType,
                                   std::uint16_t toID, int count = 2);
    // Nothing for an unnamed channel, and true: nothing was due.
    virtual bool sendChannelName(const InputChannel& channel, std::uint16_t toID, int count);
    // Always sent twice. False when a copy was not taken (no queue, the link
    // down, a text the packet cannot carry): the message did not go.
    virtual bool sendTextMessage(const QString& text, std::uint16_t to);

    bool sendSubmixName(const Submix& submix, int onKnob, std::uint16_t toID, int count = 2);
    bool sendMixerName(const Mixer& mixer, int count);

protected:
    // Whether every copy was taken.
    bool queue(const std::optional<Packet>& packet, int count);

private:
    std::shared_ptr<const Session> sessionSnapshot() const;
    // The map, and the submix packets of `knobs`, their submixes from `session`.
    bool sendChannelMap(const Mixer& mixer, const Session& session, const std::vector<int>& knobs, int count);

    const SessionSource* const sessions_;
};

} // namespace kestrow
