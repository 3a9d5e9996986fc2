#pragma once

#include "network/HardwareResponseHandlerProtocol.h"
#include "network/NetworkFirmwareResponsePacketDelegate.h"
#include "network/NetworkModelUpdateDelegate.h"
#include "network/RefusalLog.h"
#include "network/SubmixBuilder.h"
#include "network/SubmixBuilderDelegate.h"
#include "network/UnconfirmedMixers.h"
#include "model/SessionSource.h"
#include "runtime/DelegateSlot.h"
#include "runtime/PendingWork.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace kestrow {

class HardwareControlHandlerProtocol;
struct Session;
namespace decoders {
struct MixerLevels;
}

// The receive side of the hardware link: every decoder of a received datagram.
// A decoder reads the session through the session source it was given, builds a complete
// record and hands it to the model-update delegate (or the firmware delegate);
// it never writes the session. The network controller runs filter() on its
// UDP filter thread; decoding is one datagram at a time whatever the caller.
//
// Delegates and the hardware controller are not owned; each owner clears its
// pointer before it goes, from any thread (see DelegateSlot).
class NetworkFilter final : public HardwareResponseHandlerProtocol, private SubmixBuilderDelegate {
public:
    struct Settings {
        // The old levels format asks every mixer for its firmware at most this often.
        std::chrono::milliseconds firmwareRequestThrottle{3000};
        // A submix read-back that hears nothing for this long is given up.
        std::chrono::milliseconds submixBuildExpiry = SubmixBuilder::defaultExpiry;
        // The most confirmed mixers the session holds: far above any real rig
        // and as many as the largest one we simulate (four hubs, 1024
        // mixers), yet a bound, so the session and its store stay bounded.
        // Only a mixer that answered what we sent it counts (UnconfirmedMixers).
        std::size_t maximumMixers = 1024;
        // The most unconfirmed mixers held besides: a newer one takes the place
        // of the one heard longest ago, so forged ids can never lock a real
        // mixer out.
        std::size_t maximumUnconfirmedMixers = 1024;
        // An unconfirmed mixer is dropped this long after it was first heard;
        // a real one answers the next firmware request and stays.
        std::chrono::milliseconds unconfirmedMixerLifetime{30000};
        // While at most this many mixers are unconfirmed, each is asked for its
        // versions by its own id through the follow-up lane; beyond (a flood of
        // forged ids, a large rig heard at once) the throttled request to every
        // mixer asks them all with one packet. So forged ids put at most this
        // many requests in the lane per lifetime.
        std::size_t maximumMixersAskedByID = 64;
        SubmixBuilder::Clock clock = &std::chrono::steady_clock::now;
    };

    // `sessions` (not owned) is read by every decoder and must outlive the filter.
    explicit NetworkFilter(const SessionSource& sessions);
    NetworkFilter(const SessionSource& sessions, Settings settings);
    ~NetworkFilter() override;

    NetworkFilter(const NetworkFilter&) = delete;
    NetworkFilter& operator=(const NetworkFilter&) = delete;

    // Accept datagrams from now on / no longer. Any number of times, any order.
    void start();
    void stop();
    bool isAcceptingPackets() const override;

    void setDelegate(NetworkModelUpdateDelegate* delegate);
    void setFirmwareDelegate(NetworkFirmwareResponsePacketDelegate* delegate);
    // The send queue for the requests decoding makes (firmware versions, knob
    // maps, submix read-back, stereo links); without one they are skipped.
    void setHardwareController(HardwareControlHandlerProtocol* controller);

    void processInputChannelNamesPacket(Datagram datagram) override;
    void processOldMixerLevelsResponse(Datagram datagram) override;
    void processNewMixerLevelsResponse(Datagram datagram) override;
    void processChannelMapAssignmentResponse(Datagram datagram) override;
    void processSubmixLevelsResponse(Datagram datagram) override;
    void processMixerInfoResponse(Datagram datagram) override;
    void processHubPacket(Datagram datagram) override;
    void processFirmwareResponsePacket(Datagram datagram) override;

    // Whether this copy polls the hardware (the server, or a copy without a
    // peer link): only then does it ask a newly heard mixer to confirm itself.
    // Any thread; on by default.
    void setPollsHardware(bool polls) { pollsHardware_ = polls; }

    // The mixers not to store yet; read from any thread, kept as long as it is held.
    std::shared_ptr<const UnconfirmedMixers> unconfirmedMixers() const { return unconfirmedShared_; }

    // Lets the submix builder act on the deadlines that have passed: its owner
    // calls this on a clock (NetworkController: every `deadlineCheckPeriod`),
    // not per datagram, so a silent link keeps them and a busy one pays nothing.
    void checkDeadlines();
    static constexpr std::chrono::milliseconds deadlineCheckPeriod{250};

private:
    using ControllerSlot = DelegateSlot<HardwareControlHandlerProtocol>;

    void finishedBuilding(const Submix& submix, std::uint16_t forMixerID, int onKnob,
                          std::optional<std::uint16_t> replacing) override;
    std::unique_lock<std::mutex> beginDecoding();
    // False, and logged, for a mixer the session lacks and may not gain:
    // an id no mixer can have (0x0000, 0xFFFF, a hub's), or one past the cap
    // of confirmed mixers. Makes room among the unconfirmed ones.
    bool mayHoldMixer(std::uint16_t deviceID, const Session& session);
    // Whether one more mixer may become confirmed.
    bool mayConfirmMixer(const Session& session) const;
    // Notes a mixer the levels decoders made; answers whether it is unconfirmed.
    // One whose record already holds its versions was confirmed by a peer.
    bool heardNewMixer(const decoders::MixerLevels& levels, const Session& session);
    // Asks an unconfirmed mixer for its versions, when this copy polls.
    void askToConfirm(std::uint16_t mixerID);
    // Confirms it unless that would pass the cap; then asks it for its knob map when this copy polls.
    void confirmMixer(std::uint16_t mixerID, const Session& session);
    void askForKnobMap(std::uint16_t mixerID);
    void dropUnconfirmedMixer(std::uint16_t mixerID);
    // False, and logged, for a status from a hub the session lacks whose id no
    // hub can have (0x0000, 0xFFFF, a mixer's) or whose chain position is
    // outside 0-3 (it would replace the hub at another place).
    bool mayBeHub(std::uint16_t deviceID, std::uint8_t position, const Session& session);
    void reportMixer(const Mixer& mixer);
    void sendToHardware(const std::function<void(HardwareControlHandlerProtocol&)>& send);
    void requestFirmwareVersions();
    void requestFirmwareVersionsOf(std::uint16_t mixerID);

    const Settings settings_;
    const SessionSource& sessions_;
    PendingWork pendingWork_;   // the filter's own throttle
    std::atomic<bool> filtering_{false};
    DelegateSlot<NetworkModelUpdateDelegate> delegate_;
    DelegateSlot<NetworkFirmwareResponsePacketDelegate> firmwareDelegate_;
    // Shared with throttled requests that may run after the filter is gone.
    const std::shared_ptr<ControllerSlot> hardwareController_;
    // Serialises decoding; guards submixBuilder_ and refusals_.
    std::mutex decodeMutex_;
    SubmixBuilder submixBuilder_;
    RefusalLog refusals_;
    std::atomic<bool> pollsHardware_{true};
    const std::shared_ptr<UnconfirmedMixers> unconfirmedShared_ = std::make_shared<UnconfirmedMixers>();
    UnconfirmedMixers& unconfirmed_ = *unconfirmedShared_;
    // Confirmed mixers this copy has asked for their knob maps; guarded by decodeMutex_.
    std::set<std::uint16_t> mapsAsked_;
};

} // namespace kestrow
