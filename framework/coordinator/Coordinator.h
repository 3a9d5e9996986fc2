#pragma once

#include "coordinator/PlatformHost.h"
#include "coordinator/DataChangeType.h"
#include "coordinator/DeviceInterfaceControllerDelegate.h"
#include "coordinator/DeviceListControllerDelegate.h"
#include "coordinator/HubInfoControllerDelegate.h"
#include "coordinator/InputChannelsControllerDelegate.h"
#include "coordinator/MixerFirmwareUpdateScreenDelegate.h"
#include "coordinator/MixerLockoutsControllerDelegate.h"
#include "coordinator/MixerSettingsControllerDelegate.h"
#include "coordinator/NetworkControllerProtocol.h"
#include "coordinator/OwedToHardware.h"
#include "coordinator/PeerModelUpdateDelegate.h"
#include "coordinator/RenamesMixerDelegate.h"
#include "coordinator/RenamesSubmixDelegate.h"
#include "coordinator/WorkspaceController.h"
#include "coordinator/WorkspaceControllerDelegate.h"
#include "model/Mixer.h"
#include "model/Session.h"
#include "network/HardwareControlHandlerProtocol.h"
#include "persistence/StoreError.h"
#include "network/NetworkControllerDelegate.h"
#include "network/NetworkModelUpdateDelegate.h"
#include "runtime/PendingWork.h"
#include "runtime/SerialQueue.h"
#include "runtime/TickTimer.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <map>
#include <set>

namespace kestrow {

class PeerMessageSender;

// The coordinator's periods and clock; tests shorten them.
struct CoordinatorTiming {
    // The connection watch: how often it looks, and how much silence it allows.
    std::chrono::milliseconds connectionWatchPeriod{1000};
    double mixerSilenceSeconds = 6;
    double subscribedMixerSilenceSeconds = 26;   // while the heartbeat subscribes slowly
    double hubSilenceSeconds = 6;
    // The user-is-interacting flag falls back this long after it was last set.
    std::chrono::milliseconds userInteractionReset{1000};
    // The coalescer's period for continuous controls.
    std::chrono::milliseconds continuousUpdateInterval{200};
    // How long after a lockout or setting the mixer is asked what it now holds.
    std::chrono::milliseconds mixerInfoRequestDelay{1000};
    // Seconds since 1970, the clock of lastResponseTime.
    std::function<double()> clock = &Mixer::currentEpochTime;
};

// The coordinator: stands between the workspace, the hardware link, the peer
// link, the periodic save and the screens. It merges what the hardware and the
// peers report into the session, announces every model change as a signal,
// turns the screens' intents into packets, and watches the devices' silence.
//
// Signals are emitted on the thread that made the change; screens connect
// with Qt::QueuedConnection to the GUI thread.
class Coordinator final : public QObject,
                                 public WorkspaceControllerDelegate,
                                 public NetworkModelUpdateDelegate,
                                 public PeerModelUpdateDelegate,
                                 public MixerFirmwareUpdateScreenDelegate,
                                 public DeviceInterfaceControllerDelegate,
                                 public DeviceListControllerDelegate,
                                 public RenamesMixerDelegate,
                                 public RenamesSubmixDelegate,
                                 public InputChannelsControllerDelegate,
                                 public HubInfoControllerDelegate,
                                 public MixerLockoutsControllerDelegate,
                                 public MixerSettingsControllerDelegate {
    Q_OBJECT

public:
    using Timing = CoordinatorTiming;

    // Makes itself the delegate of the workspace and of the link (when given),
    // takes the link's send queue as its hardware controller and asks the
    // workspace to load the session. `switchAutoSave` turns periodic saving on
    // or off; it is called from one thread at a time.
    Coordinator(WorkspaceController& workspace, NetworkControllerProtocol* network,
                       std::function<void(bool)> switchAutoSave, Timing timing = Timing());
    ~Coordinator() override;

    Coordinator(const Coordinator&) = delete;
    Coordinator& operator=(const Coordinator&) = delete;

    // Non-owning; set by the application at launch.
    PlatformHost* platformHost() const { return platformHost_; }
    // Told the stored Keep Screen Awake at once, and every change after.
    void setPlatformHost(PlatformHost* host);

    // Where every outgoing hardware packet is handed over; nullptr skips the send.
    HardwareControlHandlerProtocol* hardwareController() const { return hardwareController_; }
    // Sends both lanes' packets to `controller` from now on.
    void setHardwareController(HardwareControlHandlerProtocol* controller)
    {
        hardwareController_ = controller;
        followUpController_ = controller;
    }

    WorkspaceController& workspace() const { return workspace_; }
    NetworkControllerProtocol* network() const { return network_; }
    // Where changes for the other copies go; nullptr without a peer link.
    PeerMessageSender* peerMessages() const;

    // A copy of the workspace's session.
    Session session() const { return workspace_.session(); }
    // One atomic read-modify-write of the workspace's session; announce after it returns.
    template <typename Change>
    auto modifySession(Change&& change)
    {
        return workspace_.modifySession(std::forward<Change>(change));
    }

    // True while the user operates a control: incoming mixer data then only
    // refreshes liveness. Setting true (re)arms the reset to false.
    bool userInteractionDebounceActive() const { return userInteractionDebounceActive_; }
    void setUserInteractionDebounceActive(bool active);
    // The identifier of that reset among the coordinator's pending work.
    static constexpr const char* userInteractionResetWork = "userInteraction";
    // The coordinator's debounced and throttled work, to look at only.
    const PendingWork& pendingWork() const { return pendingWork_; }

    // The one coalescer of continuous controls. The first call of a gesture runs
    // `update` at once and starts a repeating timer on `queue` (the
    // coordinator's own by default) that runs the latest update every
    // interval; later calls only replace that update; a call with
    // `shouldCompleteImmediately` stops the timer and runs its update at once.
    void userInterfaceContinuousUpdate(bool shouldCompleteImmediately, std::function<void()> update,
                                       std::optional<std::chrono::milliseconds> interval = std::nullopt,
                                       QObject* queue = nullptr);

    // Emits the change's signal on the calling thread.
    void notify(const DataChangeType& change);

    // What the session holds of the mixer (its name, group, knobs' sources or
    // a whole mix) never reached it: the link was down. Sent once the link is back, and announced as a change of the
    // mixer both when owed and when paid. Any thread.
    bool notYetOnMixer(std::uint16_t mixerID) const { return owedToMixers_.owesAnything(mixerID); }
    // Every mixer follows the session's stereo links of the first sixteen
    // channels, and refreshes its lights when `refreshLights`; what the
    // network did not take is sent once the link is back.
    void syncMixerLinks(bool refreshLights);
    // Which control of a mixer's surface a setting is the latest of: a
    // level's is its parameter byte; the button modes and the brightness's
    // save have these.
    struct ControlSlot {
        static constexpr unsigned knobMode = 0x100;   // volume, pan or width
        static constexpr unsigned auxMode = 0x101;
        static constexpr unsigned intercom = 0x102;
        static constexpr unsigned brightnessSaved = 0x103;
        static constexpr unsigned identify = 0x104;     // its stop only
    };
    // Hands a control's setting to the link; one it did not take is owed to
    // the mixer in the place of what `slot` owed, and sent once the link is
    // back. Whether it was taken. Any thread.
    bool sendControlOwingIt(std::uint16_t mixerID, unsigned slot, const OwedToHardware::Setting& setting);
    // What the user set last of a control the mixer has not taken stands in
    // the session's mixer: `hold` writes it there, and the mixer is announced.
    void holdOwedControl(std::uint16_t mixerID, const std::function<void(Mixer&)>& hold);

    // The network controller's events, delivered to the coordinator.
    NetworkControllerDelegate& networkControllerDelegate() { return networkEvents_; }

    // WorkspaceControllerDelegate.
    void didLoadGlobalSettings(const AppSettingsModel& settings) override;
    void didPopulateSessionData() override;
    void didTakeInStoredWork(const StoredTakeIn& takenIn) override;

    // NetworkModelUpdateDelegate: on the decoder's thread.
    void receivedMixerData(const Mixer& mixer) override;
    void receivedSubmixData(const Submix& submix, std::optional<std::uint16_t> replacing) override;
    void receivedHubData(const Hub& hub) override;
    void receivedInputChannelNames(int first, int count, const QStringList& names) override;

    // PeerModelUpdateDelegate: on the peer link's thread.
    void receivedInputChannel(const InputChannel& channel) override;
    void receivedSubmix(const Submix& submix) override;
    void receivedSubmixToRemove(const Submix& submix) override;
    void receivedChannelNames(const std::vector<InputChannel>& channels) override;
    void receivedSubmixes(const std::vector<Submix>& submixes) override;
    void receivedMixers(const std::vector<Mixer>& mixers) override;
    void receivedMixerName(std::uint16_t id, const QString& name) override;
    void stampedEdits(const EditStamps& stamps) override;

    // MixerFirmwareUpdateScreenDelegate.
    void stateChanged(MixerFirmwareUpdateScreenState state) override;

    // DeviceInterfaceControllerDelegate: the control surface, on the main thread.
    void channelKnobChanged(const Mixer::Controls::ChannelKnob& knob, int index, bool finished,
                            std::uint16_t mixerID) override;
    void masterKnobChanged(const Mixer::Controls::MasterKnob& knob, bool finished, std::uint16_t mixerID) override;
    void volumeModeSelected(const Mixer& mixer) override;
    void panModeSelected(const Mixer& mixer) override;
    void widthModeSelected(const Mixer& mixer) override;
    void auxModeSelected(const Mixer& mixer) override;
    void auxModeDeselected(const Mixer& mixer) override;
    bool savePreset(int preset, std::uint16_t mixerID) override;
    bool recallPreset(int preset, std::uint16_t mixerID) override;
    void intercomTxStarted(const Mixer& mixer) override;
    void intercomTxEnded(const Mixer& mixer) override;
    void wholeMixChanged(const Mixer& mixer) override;
    void mixerChannelSourcesChanged(const Mixer& mixer) override;

    // DeviceListControllerDelegate: the device list, on the main thread.
    void mixerSelected(const std::optional<Mixer>& mixer) override;
    [[nodiscard]] bool mixerGroupChanged(const Mixer& mixer) override;
    bool sendMix(const Mix& mix, std::uint16_t toMixerID) override;
    bool identifyMixer(const Mixer& mixer, bool on) override;
    bool zeroOutMix(const Mixer& mixer) override;

    // The rename screens, the hub's channel table and the hub screen, on the main thread.
    void mixerNameChanged(const Mixer& mixer) override;
    void submixNameChanged(const Submix& submix) override;
    // The user deleted a stored submix: it leaves the session and every copy.
    void submixDeleted(const Submix& submix) override;
    // A submix made from a mix joins the session (replacing one of its hash)
    // and the store. The completion gets the store's error, none on success
    // or without a store, on the store's thread; nothing is announced.
    void storeNewSubmix(const Submix& submix, std::function<void(std::optional<StoreError>)> completion);
    void inputChannelUpdated(const InputChannel& channel) override;
    bool identifyingHub(const Hub& hub, bool on) override;
    void metersPageChanged(int page) override;

    // MixerLockoutsControllerDelegate: the lockouts screen, on the main thread.
    bool panButtonLockout(const Mixer& mixer, bool locked) override;
    bool auxButtonLockout(const Mixer& mixer, bool locked) override;
    bool presetButtonLockout(const Mixer& mixer, bool locked) override;
    bool intercomButtonLockout(const Mixer& mixer, bool locked) override;
    bool presetWriteProtect(const Mixer& mixer, int preset, bool writeProtected) override;
    bool channelKnobsLockout(const Mixer& mixer, bool locked) override;
    bool masterKnobLockout(const Mixer& mixer, bool locked) override;
    bool advancedFunctionsLockout(const Mixer& mixer, bool locked) override;

    // MixerSettingsControllerDelegate: the mixer settings screen, on the main thread.
    bool intercomFunctionEnabled(const Mixer& mixer, bool enabled) override;
    bool footswitchFunctionEnabled(const Mixer& mixer, bool enabled) override;
    void brightnessLevelChanged(const Mixer& mixer, bool saveToFlash) override;
    bool masterVolGroupSyncChanged(const Mixer& mixer, bool synced) override;
    bool auxVolGroupSyncChanged(const Mixer& mixer, bool synced) override;

    // Asks the mixer for its information (firmware, brightness, lockouts)
    // after the delay, whether or not a hardware controller is set now.
    void scheduleMixerInfoRequest(const Mixer& mixer);

    // Saves the session before the process ends (also connected to the
    // application's aboutToQuit). It does not wait for the save: the store
    // finishes its saves as the system goes, within a bound.
    void applicationWillTerminate();

    // The user-default flag of the one-time pull of a hub's channel names.
    static constexpr const char* handledV53UpdateKey = "hasHandledV5.3Update";

signals:
    void mixerDataChanged(kestrow::MixerUpdated change);
    void hubDataChanged(kestrow::HubUpdated change);
    void inputChannelChanged(kestrow::InputChannelUpdated change);
    void submixChanged(kestrow::SubmixUpdated change);
    void deviceRoleChanged(kestrow::DeviceRoleChanged change);
    // Declared; nothing announces it.
    void sessionDataChanged();
    // The user-is-interacting flag has fallen back to false.
    void userInteractionEnded();

private:
    class NetworkEvents final : public NetworkControllerDelegate {
    public:
        explicit NetworkEvents(Coordinator& owner) : owner_(owner) {}
        void hardwareCommunicationStarted() override;
        void hardwareCommunicationStopped() override;
        void deviceRoleChanged(PeerRole state) override;

    private:
        Coordinator& owner_;
    };

    void startDisconnectTimer();
    void checkConnectionTimeouts();
    void roleChanged(PeerRole state);
    // The server's turn with a hub's channel names.
    void channelNamesDue(const Hub& hub);
    // Requests the hub's channel names or sends it ours; true when the one-time
    // request was queued.
    bool handleChannelNames(const Hub& hub);
    // Names the hub answered with older ones than ours: ours go to it again.
    void resendChannelNamesToHub(const std::vector<InputChannel>& channels);
    // A user renamed the channel, here or on another copy: every name the
    // hub reports of it is answered afresh.
    void renamedAfresh(std::int64_t channelNumber);
    void applyStereoLinks(const Hub& hub);
    // Hand the mixer's name, or its group, to the link, and note it owed when
    // the link did not take it, paid when it did.
    void sendNameOwingIt(const Mixer& mixer);
    void sendGroupOwingIt(const Mixer& mixer);
    // The session's whole map of the mixer, its mix too when `items` owe one.
    void sendMixOwed(const Mixer& mixer, unsigned items);
    // The controls' settings owed to the mixer, each once.
    void sendControlsOwed(std::uint16_t mixerID);
    // Sends what the hardware is owed; on the coordinator's thread, once the link is up.
    void payWhatHardwareIsOwed();
    // The channel of that number as the hardware takes it: a stereo pair's
    // second channel carries the first one's name. None outside the session.
    static std::optional<InputChannel> channelAsSent(const Session& session, std::int64_t number);
    // The channel's name and link to its hub, or to the mixers; whether the
    // network took every packet (true with nothing to send).
    bool sendChannelToHardware(const Session& current, const InputChannel& outgoing);
    // Behind a hub older than 5.0 with link sync on, the mixers keep the
    // links of the first sixteen channels: such a channel goes to them as
    // all sixteen links.
    bool mixersTakeChannel(const Session& current, std::int64_t number);
    // The session's first sixteen links to every mixer; whether the network took them.
    bool sendMixerLinks(const Session& current, bool refreshLights);
    // A discrete mixer command, sent twice, confirmed by an information
    // request; whether the network took it.
    bool sendConfirmedAction(const Mixer& mixer, std::uint8_t action);

    WorkspaceController& workspace_;
    NetworkControllerProtocol* const network_;
    const std::function<void(bool)> switchAutoSave_;
    const Timing timing_;
    NetworkEvents networkEvents_{*this};

    // Set at launch and at start-up, read from any thread.
    std::atomic<PlatformHost*> platformHost_{nullptr};
    std::atomic<HardwareControlHandlerProtocol*> hardwareController_{nullptr};
    // What the hardware's own reports make us send (a hub's names), behind the user's packets.
    std::atomic<HardwareControlHandlerProtocol*> followUpController_{nullptr};
    std::atomic<bool> userInteractionDebounceActive_{false};
    PendingWork pendingWork_;

    // Declared before the timers that tick on them, so they outlive them.
    SerialQueue watchQueue_;
    SerialQueue continuousUpdateQueue_;

    // Owned by watchQueue_: made, ticked and dropped there.
    std::unique_ptr<TickTimer> disconnectTimer_;

    // The names the hub reported of each channel whose rename it got from us
    // again since it was last asked for its names, or the channel was renamed
    // since, with the names reported in the same packet: each is answered
    // once, so that two servers apart, each knowing another rename, end
    // their exchange.
    // Noted and read inside session changes.
    static constexpr std::size_t maximumNamesAnswered = 16;   // of a channel
    std::mutex answeredSinceNamesAskedLock_;
    std::map<std::int64_t, std::set<QString>> answeredSinceNamesAsked_;   // guarded by answeredSinceNamesAskedLock_

    // Hubs whose names waited for the store: which side's names win is the
    // stored switch's to say, and ours are the stored ones. Chain positions.

    OwedToHardware owedToMixers_;    // by mixer id
    OwedToHardware owedChannels_;    // by input channel number

    std::mutex continuousUpdateLock_;   // guards continuousUpdateTimer_
    std::unique_ptr<TickTimer> continuousUpdateTimer_;
};

} // namespace kestrow
