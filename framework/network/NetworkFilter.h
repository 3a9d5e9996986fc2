#pragma once

#include "network/HardwareResponseHandlerProtocol.h"
#include "network/NetworkFirmwareResponsePacketDelegate.h"
#include "network/NetworkModelUpdateDelegate.h"
#include "network/PeriodBudget.h"
#include "network/RefusalLog.h"
#include "network/SubmixBuilder.h"
#include "network/SubmixBuilderDelegate.h"
#include "network/UnconfirmedMixers.h"
#include "network/packets/Packet.h"
#include "model/SessionSource.h"
#include "runtime/DelegateSlot.h"
#include "runtime/PendingWork.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace kestrow {

class HardwareControlHandlerProtocol;
struct Session;
namespace decoders {
struct Frame;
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
        // The most mixers that joined the session in this run and are still
        // connected: far above any real rig and as many as the largest one we
        // simulate (four hubs, 1024 mixers). A mixer joins only once it
        // answers a request this copy sent (UnconfirmedMixers); stored mixers
        // do not count, nor do ids that joined and fell silent. The session
        // holds at most as many mixers nobody touched (session_bound): beyond,
        // the silent ones give way. Ids that answer like mixers and keep
        // talking cannot be told from a rig: as many as this take every place,
        // and a real mixer joins only once some of them fall silent.
        std::size_t maximumMixers = 1024;
        // The most mixers held apart while they have not answered: a newer one
        // takes the place of one silent or one that has talked the shortest,
        // so ever-new forged ids cannot keep a real mixer that talks on from
        // being held and asked.
        std::size_t maximumUnconfirmedMixers = 1024;
        // An unconfirmed mixer silent this long is given up.
        std::chrono::milliseconds unconfirmedMixerLifetime{30000};
        // Heard again within this, an id talks on: a real mixer answers every
        // heartbeat and the throttled request to every mixer.
        std::chrono::milliseconds unconfirmedRepeatWindow{5000};
        // While at most this many mixers are unconfirmed, each is asked for its
        // versions by its own id as soon as it is heard. Beyond (a flood of
        // forged ids, a large rig heard at once), the throttled request to
        // every mixer is sent and each deadline check asks `mixersAskedPerCheck`
        // of those that have talked for `minimumTalk`, longest talkers first:
        // a forger's ever-new ids fall silent sooner and are asked nothing.
        std::size_t maximumMixersAskedByID = 64;
        std::size_t mixersAskedPerCheck = 4;
        std::chrono::milliseconds minimumTalk{2000};
        // However they are asked, at most `maximumMixersAskedByID` versions
        // requests by id leave per this period: a forger that talks like a
        // mixer and answers every request it sees joins by them at that pace
        // at most.
        std::chrono::milliseconds askBudgetPeriod{5000};
        // A session mixer that lacks its versions or is back from silence is
        // asked by its own id from the same budget, but leaves this many of
        // it to new ids; beyond, the throttled request to every mixer asks
        // it. Thousands of stored mixers heard again at once cannot keep a
        // new mixer's request waiting behind theirs.
        std::size_t askedByIDKeptForNewMixers = 32;
        // A mixer that has talked for `minimumTalk` joins by answering the
        // request to every mixer, so a whole rig starting at once joins as
        // fast as it answers; at most `mixersJoinedByAll` a period join so.
        std::size_t mixersJoinedByAll = 1024;
        std::chrono::milliseconds joinByAllPeriod{600000};
        // A mixer asked that has not answered is asked again after this.
        std::chrono::milliseconds confirmationRetry{2000};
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
    void setPollsHardware(bool polls) { pollsHardware_ = polls; }

    void processInputChannelNamesPacket(Datagram datagram) override;
    void processOldMixerLevelsResponse(Datagram datagram) override;
    void processNewMixerLevelsResponse(Datagram datagram) override;
    void processChannelMapAssignmentResponse(Datagram datagram) override;
    void processSubmixLevelsResponse(Datagram datagram) override;
    void processMixerInfoResponse(Datagram datagram) override;
    void processHubPacket(Datagram datagram) override;
    void processFirmwareResponsePacket(Datagram datagram) override;

    // A versions request this copy sent has left the socket: a held mixer's
    // answer counts only when decoded after this, so the caller hands it over
    // behind every datagram received before the request left.
    void sent(const Packet& packet);

    // The mixers heard that have not answered yet, kept apart from the session.
    const UnconfirmedMixers& unconfirmedMixers() const { return unconfirmed_; }

    // Lets the submix builder act on the deadlines that have passed: its owner
    // calls this on a clock (NetworkController: every `deadlineCheckPeriod`),
    // not per datagram, so a silent link keeps them and a busy one pays nothing.
    void checkDeadlines();
    static constexpr std::chrono::milliseconds deadlineCheckPeriod{250};
    // Whether checkDeadlines() has anything to watch: a read-back under way,
    // one given up and backing off, a knob map due, or a mixer held apart.
    bool hasDeadlines();

private:
    using ControllerSlot = DelegateSlot<HardwareControlHandlerProtocol>;

    void finishedBuilding(const Submix& submix, std::uint16_t forMixerID, int onKnob,
                          std::optional<std::uint16_t> replacing) override;
    std::unique_lock<std::mutex> beginDecoding();
    // False, and logged, for an id no mixer can have (0x0000, 0xFFFF, a hub's).
    bool mayBeMixer(std::uint16_t deviceID, const Session& session);
    // The levels of a mixer the session lacks: held apart, and it is asked to
    // confirm itself.
    void holdApart(std::uint16_t mixerID, Datagram levels);
    // A held mixer's record decoded from its last levels; none when they do not decode.
    std::optional<Mixer> heldRecord(Datagram levels, const Session& session) const;
    // Asks an unconfirmed mixer for its versions by its own id, within the
    // budget; false when it is spent.
    bool askToConfirm(std::uint16_t mixerID);
    // Asks a mixer of the session for its versions again: by its own id
    // within what the budget spares, else with the request to every mixer.
    void refreshFirmwareVersionsOf(std::uint16_t mixerID);
    // An answer to what this copy asked, with the levels held for it: the
    // mixer joins the session, unless that would pass the cap, and is asked
    // for its knob map.
    void confirmMixer(const decoders::Frame& answer, const UnconfirmedMixers::Levels& levels, const Session& session);
    // How many mixers that joined in this run `session` holds connected.
    std::size_t connectedJoined(const Session& session) const;
    // Asks a mixer for its knob map, through the follow-up lane.
    void askForKnobMap(std::uint16_t mixerID);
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
    // Whether this copy polls the rig: only then does a mixer first heard in this run get asked for its knob map.
    std::atomic<bool> pollsHardware_{true};
    UnconfirmedMixers unconfirmed_;
    // Guarded by decodeMutex_: the mixers that joined the session in this
    // run, and the budgets of versions requests by id and of joins by the
    // request to every mixer.
    std::set<std::uint16_t> joined_;
    PeriodBudget asks_;
    PeriodBudget joinsByAll_;
    // When the last request to every mixer for its versions left (set on the link thread).
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr TimePoint::rep noneLeft = std::numeric_limits<TimePoint::rep>::min();
    std::atomic<TimePoint::rep> askedAllLeft_{noneLeft};
    // Mixers this copy has asked for their knob maps in this run; guarded by decodeMutex_.
    std::set<std::uint16_t> mapsAsked_;
};

} // namespace kestrow
