#include "coordinator/Coordinator.h"

#include "coordinator/CoordinatorLog.h"
#include "coordinator/IntentSteps.h"
#include "coordinator/PeerMessageSender.h"
#include "coordinator/SessionBound.h"
#include "coordinator/SessionSets.h"
#include "coordinator/StoredTakeIn.h"
#include "coordinator/UserDefaults.h"
#include "network/HardwareHeartbeats.h"
#include "network/packets/HubPackets.h"

#include <QCoreApplication>

#include <algorithm>
#include <set>
#include <type_traits>
#include <variant>

namespace kestrow {

namespace {

template <typename... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang before 17).
template <typename... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

// Leading and trailing NULs first (the hub pads its fields), then blanks.
QString trimmedChannelName(QString name)
{
    while (name.startsWith(QChar(u'\0')))
        name.remove(0, 1);
    while (name.endsWith(QChar(u'\0')))
        name.chop(1);
    return name.trimmed();
}

// The names a report gives of the channels that travel in one name packet
// with `channel`, its own among them; its own alone when no hub of the
// session carries it.
QString reportedNamesAround(const Session& session, std::int64_t channel, int first, const QStringList& names)
{
    const std::optional<Hub> hub = session.hubContainingChannel(channel);
    if (!hub || !HubPackets::nameBlockHolds(*hub, channel))
        return trimmedChannelName(names[static_cast<qsizetype>(channel - first)]);
    const HubPackets::NamePacketChannels around = HubPackets::namePacketAround(*hub, channel);
    QStringList reported;
    for (std::int64_t position = std::max<std::int64_t>(around.first, first);
         position < std::min<std::int64_t>(around.end, first + names.size()); ++position)
        reported << trimmedChannelName(names[static_cast<qsizetype>(position - first)]);
    return reported.join(QChar(u'\0'));
}

} // namespace

Coordinator::Coordinator(WorkspaceController& workspace, NetworkControllerProtocol* network,
                                       std::function<void(bool)> switchAutoSave, Timing timing)
    : workspace_(workspace),
      network_(network),
      switchAutoSave_(std::move(switchAutoSave)),
      timing_(std::move(timing)),
      watchQueue_(QStringLiteral("kestrow.ConnectionWatch")),
      continuousUpdateQueue_(QStringLiteral("kestrow.ContinuousUpdate"))
{
    continuousUpdateQueue_.thread()->setPriority(QThread::HighestPriority);
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &Coordinator::applicationWillTerminate);

    workspace_.setDelegate(this);
    if (network_) {
        network_->setDelegate(&networkEvents_);
        network_->setModelUpdateDelegate(this);
        network_->setPeerModelDelegate(this);
        hardwareController_ = network_->hardwareScheduler();
        followUpController_ = network_->followUpScheduler();
    }
    // The system reads the store before it makes the coordinator; a workspace
    // without a store fills at once.
    if (workspace_.isSessionPopulated())
        startDisconnectTimer();
    else
        workspace_.loadSession();
}

Coordinator::~Coordinator()
{
    workspace_.setDelegate(nullptr);
    if (network_) {
        network_->setModelUpdateDelegate(nullptr);
        network_->setPeerModelDelegate(nullptr);
        network_->setDelegate(nullptr);
    }
    {
        std::lock_guard lock(continuousUpdateLock_);
        continuousUpdateTimer_.reset();
    }
    watchQueue_.sync([this] { disconnectTimer_.reset(); });
}

PeerMessageSender* Coordinator::peerMessages() const
{
    return network_ ? network_->peerMessages() : nullptr;
}

void Coordinator::setUserInteractionDebounceActive(bool active)
{
    userInteractionDebounceActive_ = active;
    if (!active) {
        emit userInteractionEnded();
        return;
    }
    pendingWork_.debounce(timing_.userInteractionReset, QString::fromLatin1(userInteractionResetWork),
                          [this] { setUserInteractionDebounceActive(false); }, this);
}

void Coordinator::userInterfaceContinuousUpdate(bool shouldCompleteImmediately, std::function<void()> update,
                                                       std::optional<std::chrono::milliseconds> interval,
                                                       QObject* queue)
{
    if (shouldCompleteImmediately) {
        std::unique_ptr<TickTimer> finished;
        {
            std::lock_guard lock(continuousUpdateLock_);
            finished.swap(continuousUpdateTimer_);
        }
        if (finished)
            finished->suspend();
        // Waits for a tick in flight, so the final value goes out last.
        finished.reset();
        update();
        return;
    }

    std::lock_guard lock(continuousUpdateLock_);
    TickTimer::Handler handler = [update = std::move(update)](TickTimer&) { update(); };
    if (continuousUpdateTimer_) {
        continuousUpdateTimer_->rescheduleHandler(std::move(handler));
        return;
    }
    continuousUpdateTimer_ = TickTimer::repeaticTimer(interval.value_or(timing_.continuousUpdateInterval),
                                                      std::move(handler),
                                                      queue ? queue : continuousUpdateQueue_.context());
    continuousUpdateTimer_->start();
    continuousUpdateTimer_->fire();
}

void Coordinator::notify(const DataChangeType& change)
{
    std::visit(Overloaded{
                   [this](const MixerUpdated& mixer) { emit mixerDataChanged(mixer); },
                   [this](const HubUpdated& hub) { emit hubDataChanged(hub); },
                   [this](const InputChannelUpdated& channel) { emit inputChannelChanged(channel); },
                   [this](const SubmixUpdated& submix) { emit submixChanged(submix); },
                   [this](const DeviceRoleChanged& role) { emit deviceRoleChanged(role); },
                   [](const SessionUpdated&) { qFatal("ChangeType not yet implemented!"); },
               },
               change);
}

void Coordinator::applicationWillTerminate()
{
    workspace_.saveSession(std::chrono::milliseconds::zero());
}

// MARK: Workspace

void Coordinator::didLoadGlobalSettings(const AppSettingsModel& settings)
{
    if (PlatformHost* application = platformHost_)
        application->setIdleTimerDisabled(settings.keepScreenFromDimming);
}

void Coordinator::didPopulateSessionData()
{
    startDisconnectTimer();
}

void Coordinator::didTakeInStoredWork(const StoredTakeIn& takenIn)
{
    for (const std::uint16_t id : takenIn.mixers())
        notify(MixerUpdated{id});
    for (const int channel : takenIn.inputChannels())
        notify(InputChannelUpdated{channel});
    for (const std::uint16_t hash : takenIn.submixes())
        notify(SubmixUpdated{hash});
    if (PeerMessageSender* peers = peerMessages(); peers && !takenIn.stamps().empty())
        peers->tookInStored(takenIn.stamps());
    // The host hears of Keep Screen Awake again, on the main thread.
    if (takenIn.settingsTaken())
        QMetaObject::invokeMethod(this, [this] { setPlatformHost(platformHost_); }, Qt::QueuedConnection);
}

void Coordinator::setPlatformHost(PlatformHost* host)
{
    platformHost_ = host;
    if (const std::optional<AppSettingsModel> settings = workspace_.globalSettings(); host && settings)
        host->setIdleTimerDisabled(settings->keepScreenFromDimming);
}

// MARK: Connection watch

void Coordinator::startDisconnectTimer()
{
    watchQueue_.async([this] {
        disconnectTimer_ = TickTimer::repeaticTimer(
            timing_.connectionWatchPeriod, [this](TickTimer&) { checkConnectionTimeouts(); }, watchQueue_.context());
        disconnectTimer_->start();
    });
}

void Coordinator::checkConnectionTimeouts()
{
    // The rig answers as it is polled, by this copy or by the server: whoever
    // polls subscribes as soon as every connected mixer can, and a heartbeat
    // that subscribed keeps doing so until its next tick.
    const bool subscribing = network_ && network_->heartbeatType() == LevelsRequestResponseType::slowSubscription;
    const bool subscribed =
        subscribing || HardwareHeartbeats::allConnectedMixersSupportSubscription(*workspace_.sessionSnapshot());
    const double mixerLimit = subscribed ? timing_.subscribedMixerSilenceSeconds : timing_.mixerSilenceSeconds;
    const double now = timing_.clock();

    struct Outcome {
        bool anyConnected = false;   // before this tick's changes
        std::vector<std::uint16_t> silentMixers;
        std::vector<std::uint16_t> silentHubs;
    };
    // Marks the silent devices of a session being changed; on a snapshot it
    // only finds them.
    const auto examine = [&]<typename SessionValue>(SessionValue& session) {
        constexpr bool mark = !std::is_const_v<SessionValue>;
        Outcome result;
        for (std::size_t i = 0; i < session.mixers.size(); ++i) {
            const Mixer& mixer = session.mixers[i];
            if (mixer.connection() != HardwareConnection::connected)
                continue;
            result.anyConnected = true;
            if (now - mixer.lastResponseTime > mixerLimit) {
                result.silentMixers.push_back(mixer.id);
                if constexpr (mark)
                    session.mixers.modify(i, [](Mixer& silent) { silent.setConnection(HardwareConnection::disconnected); });
            }
        }
        const std::vector<Hub> hubs = session.hubs;
        for (const Hub& hub : hubs) {
            if (hub.connection() != HardwareConnection::connected)
                continue;
            result.anyConnected = true;
            if (now - hub.lastResponseTime <= timing_.hubSilenceSeconds)
                continue;
            if (hub.positionInHubChain >= session.hubs.size())
                continue;
            if constexpr (mark) {
                Hub silent = hub;
                silent.setConnection(HardwareConnection::disconnected);
                session.hubs[silent.positionInHubChain] = silent;
            }
            result.silentHubs.push_back(hub.id);
        }
        return result;
    };
    Outcome outcome = examine(*workspace_.sessionSnapshot());
    // Marked inside one change, looked at afresh, so a report that arrived
    // meanwhile is never overwritten with an older record.
    if (!outcome.silentMixers.empty() || !outcome.silentHubs.empty())
        outcome = workspace_.modifySession([&](Session& session) { return examine(session); });

    for (const std::uint16_t id : outcome.silentMixers) {
        qCDebug(coordinatorLog) << "Mixer" << id << "went silent";
        notify(MixerUpdated{id});
    }
    for (const std::uint16_t id : outcome.silentHubs) {
        qCDebug(coordinatorLog) << "Hub" << id << "went silent";
        notify(HubUpdated{id});
    }

    const std::optional<PeerRole> role = network_ ? network_->peerState() : std::nullopt;
    const bool lostServer = role && role->isClient() && !role->isConnectedClient();
    if (switchAutoSave_)
        switchAutoSave_(outcome.anyConnected && !lostServer);
}

// MARK: Network controller

void Coordinator::NetworkEvents::hardwareCommunicationStarted()
{
    // On the link's thread, its socket open: the screens' sends are made on the coordinator's.
    QMetaObject::invokeMethod(&owner_, [owner = &owner_] { owner->payWhatHardwareIsOwed(); });
}

void Coordinator::NetworkEvents::hardwareCommunicationStopped()
{
    // On the watch's queue: the autosave switch is thrown from one thread only.
    owner_.watchQueue_.async([owner = &owner_] {
        if (owner->switchAutoSave_)
            owner->switchAutoSave_(false);
    });
}

void Coordinator::NetworkEvents::deviceRoleChanged(PeerRole state)
{
    owner_.roleChanged(state);
}

void Coordinator::roleChanged(PeerRole state)
{
    notify(DeviceRoleChanged{state});
    if (!state.isServer())
        return;
    for (const Hub& hub : session().hubs) {
        if (hub.storesChannelNames() && hub.connection() == HardwareConnection::connected)
            channelNamesDue(hub);
    }
}

void Coordinator::channelNamesDue(const Hub& hub)
{
    // The one-time pull counts as done only once a server has really asked.
    if (handleChannelNames(hub))
        workspace_.userDefaults().setBool(QString::fromLatin1(handledV53UpdateKey), true);
}

bool Coordinator::handleChannelNames(const Hub& hub)
{
    // Asked for by a hub's report, not by the user: a forged report must not put them ahead of a knob turn.
    HardwareControlHandlerProtocol* hardware = followUpController_;
    const bool handled = workspace_.userDefaults().boolValue(QString::fromLatin1(handledV53UpdateKey));
    const AppSettingsModel settings = workspace_.globalSettings().value_or(AppSettingsModel());
    if (handled && !settings.getNamesFromDevices) {
        if (hardware)
            hardware->sendToHub32ChannelNames(session(), hub);
        return false;
    }
    qCInfo(coordinatorLog) << "Requesting Channel Names";
    if (!hardware)
        return false;
    {
        std::lock_guard lock(answeredSinceNamesAskedLock_);
        answeredSinceNamesAsked_.clear();
    }
    hardware->sendToHub(session(), hub, Hub::SendablePacket::Parameters::HUBSETTINGS,
                        Hub::SendablePacket::IdentifyByteType::CHANNEL_NAMES_REQUEST, 1);
    return true;
}

// MARK: Hardware data intake

void Coordinator::receivedMixerData(const Mixer& mixer)
{
    const bool interacting = userInteractionDebounceActive_;
    std::vector<std::uint16_t> gaveWay;
    const bool stored = workspace_.modifySession([&](Session& session) {
        if (!interacting) {
            // No report carries a name or a user's touch: the record was decoded
            // from an earlier session, whose name and mark a load or the user may
            // have changed since.
            const Mixer* held = session.mixer(mixer.id);
            if (!held) {
                // A newcomer joins in the place of silent mixers nobody touched, if need be.
                std::optional<std::vector<std::uint16_t>> left =
                    session_bound::makeRoomForOneMore(session, session_bound::untouchedMixers());
                if (!left)
                    return false;
                gaveWay = std::move(*left);
            }
            // Nor does it carry what the user gave that never reached the mixer.
            const OwedToHardware::Kept kept = held ? owedToMixers_.kept(mixer.id) : OwedToHardware::Kept{};
            if (held && (held->name != mixer.name || held->touched != mixer.touched || kept.any())) {
                Mixer heard = mixer;
                heard.name = held->name;
                heard.touched = held->touched;
                kept.keep(*held, heard);
                session_sets::updateWith(session.mixers, heard);
            } else {
                session_sets::updateWith(session.mixers, mixer);
            }
            return true;
        }
        // The user's edits stand; only the liveness is taken.
        return session.modifyMixer(mixer.id, [&](Mixer& held) {
            held.lastResponseTime = mixer.lastResponseTime;
            held.setConnection(HardwareConnection::connected);
        });
    });
    if (!gaveWay.empty()) {
        qCDebug(coordinatorLog).noquote() << QStringLiteral("%1 silent mixers nobody touched gave way to mixer 0x%2")
                                                 .arg(gaveWay.size())
                                                 .arg(mixer.id, 0, 16);
    }
    for (const std::uint16_t id : gaveWay)
        notify(MixerUpdated{id});
    if (stored)
        notify(MixerUpdated{mixer.id});
}

void Coordinator::receivedSubmixData(const Submix& submix, std::optional<std::uint16_t> replacing)
{
    const std::vector<int> changed = workspace_.modifySession([&](Session& session) {
        std::vector<int> hashes;
        Submix built = submix;
        if (replacing) {
            if (const Submix* old = session.submix(*replacing)) {
                // A rebuilt submix keeps the name the user gave it.
                built.name = old->name;
                hashes.push_back(static_cast<int>(old->slotID()));
                session_sets::remove(session.submixes, Submix(*old));
            }
        }
        session_sets::insert(session.submixes, built);
        hashes.push_back(static_cast<int>(built.slotID()));
        return hashes;
    });
    for (const int slotID : changed)
        notify(SubmixUpdated{slotID});
}

void Coordinator::receivedHubData(const Hub& hub)
{
    const std::size_t position = hub.positionInHubChain;
    if (position >= static_cast<std::size_t>(Session::defaultHubCount))
        return;

    const bool reconnected = workspace_.modifySession([&](Session& session) {
        // A loaded session may hold fewer hubs than the chain has positions.
        if (session.hubs.size() <= position)
            session.hubs.resize(position + 1);
        const bool wasDisconnected = session.hubs[position].connection() == HardwareConnection::disconnected;
        session.hubs[position] = hub;
        return hub.storesChannelNames() && wasDisconnected && hub.connection() == HardwareConnection::connected;
    });
    if (reconnected) {
        const std::optional<PeerRole> role = network_ ? network_->peerState() : std::nullopt;
        if (role && role->isServer())
            channelNamesDue(hub);
    }
    notify(HubUpdated{hub.id});

    if (userInteractionDebounceActive_ || !hub.firmware || *hub.firmware < Hub::v5_FW_MIN_VERSION)
        return;
    applyStereoLinks(hub);
}

void Coordinator::applyStereoLinks(const Hub& hub)
{
    const std::vector<int> changed = workspace_.modifySession([&](Session& session) {
        std::vector<int> pairs;
        std::size_t index = 0;
        for (std::size_t position = 0; position < hub.positionInHubChain && position < session.hubs.size(); ++position)
            index += static_cast<std::size_t>(rawValue(session.hubs[position].channelCount));
        const int linkBytes = rawValue(hub.channelCount) / 16;
        for (int byte = 0; byte < linkBytes && byte < static_cast<int>(hub.channelLinks.size()); ++byte) {
            for (int bit = 0; bit < 8; ++bit, index += 2) {
                // Links past the session's table belong to no channel it holds.
                if (index + 1 >= session.inputChannels.size())
                    return pairs;
                const ChannelMode mode = channelModeFromFlag(((hub.channelLinks[byte] >> bit) & 1u) != 0);
                if (session.inputChannels[index].mode == mode)
                    continue;
                session.inputChannels[index].mode = mode;
                session.inputChannels[index + 1].mode = mode;
                pairs.push_back(static_cast<int>(index));
            }
        }
        return pairs;
    });
    for (const int index : changed)
        notify(InputChannelUpdated{index});
}

// The name blocks copies send a hub reach every copy as the hub's own answers
// do, in an order of their own on each: a connected client takes names from
// its server alone, and the server passes on what it takes, in the peers' order.
// A rename a user made, here or on another copy, which the peers' order
// knows, is later than the hub's name, which may never have had it (sent
// just before a quit, or overtaken by an older block on its way), or had it
// from another program since: the hub gets ours again, so the hub and the
// screen hold one name. Once for each names packet it reports between two
// asks, or since the channel was last renamed, that holds another name of
// it: an answer carries its neighbours' names as they were, and may reach
// the hub after a later packet that renamed one of them (another program
// renaming neighbours back to back), so a report of that new name gets our
// answer again, with it.
void Coordinator::receivedInputChannelNames(int first, int count, const QStringList& names)
{
    const auto role = [this] { return network_ ? network_->peerState() : std::nullopt; };
    if (const std::optional<PeerRole> now = role(); now && now->isConnectedClient())
        return;
    std::vector<InputChannel> changed;
    std::vector<InputChannel> laterHere;
    intent_steps::inPeerOrder(*this, [&] {
        PeerMessageSender* peers = peerMessages();
        std::set<std::int64_t> renamed;
        for (int offset = 0; peers && offset < count && offset < names.size(); ++offset) {
            if (peers->knowsRenameOf(first + offset))
                renamed.insert(first + offset);
        }
        changed = workspace_.modifySession([&](Session& session) {
            std::lock_guard lock(answeredSinceNamesAskedLock_);
            std::vector<InputChannel> taken;
            for (int offset = 0; offset < count && offset < names.size(); ++offset) {
                const int index = first + offset;
                if (index < 0 || index >= static_cast<int>(session.inputChannels.size()))
                    continue;
                InputChannel& channel = session.inputChannels[static_cast<std::size_t>(index)];
                const QString name = trimmedChannelName(names[offset]);
                if (channel.name == name)
                    continue;
                // The second channel of a stereo pair keeps its own name.
                if (channel.mode == ChannelMode::stereo && index % 2 == 1)
                    continue;
                if (renamed.contains(index)) {
                    std::set<QString>& answered = answeredSinceNamesAsked_[index];
                    if (answered.size() < maximumNamesAnswered
                        && answered.insert(reportedNamesAround(session, index, first, names)).second)
                        laterHere.push_back(channel);
                    continue;
                }
                channel.name = name;
                workspace_.channelNameHeard(static_cast<std::size_t>(index), name);
                taken.push_back(channel);
            }
            return taken;
        });
        const std::optional<PeerRole> now = role();
        if (peers && now && now->isServer()) {
            for (const InputChannel& channel : changed)
                peers->sendReportedChannelName(channel);
        }
    });
    for (const InputChannel& channel : changed)
        notify(InputChannelUpdated{static_cast<int>(channel.channelNumber)});
    if (!laterHere.empty())
        resendChannelNamesToHub(laterHere);
}

void Coordinator::renamedAfresh(std::int64_t channelNumber)
{
    workspace_.channelRenamed(static_cast<std::size_t>(channelNumber));
    std::lock_guard lock(answeredSinceNamesAskedLock_);
    answeredSinceNamesAsked_.erase(channelNumber);
}

// In the follow-up lane: a hub's report, which anyone can forge, sends them.
void Coordinator::resendChannelNamesToHub(const std::vector<InputChannel>& channels)
{
    HardwareControlHandlerProtocol* hardware = followUpController_;
    if (!hardware)
        return;
    const Session current = session();
    for (const InputChannel& channel : channels) {
        const std::optional<Hub> hub = current.hubContainingChannel(channel.channelNumber);
        if (!hub || !hub->storesChannelNames() || !HubPackets::nameBlockHolds(*hub, channel.channelNumber))
            continue;
        hardware->sendToHubInputChannelName(current, *hub, channel, 1);
    }
}

// MARK: Peer data intake

void Coordinator::receivedInputChannel(const InputChannel& channel)
{
    const bool stored = workspace_.modifySession([&](Session& session) {
        if (channel.channelNumber < 0 || channel.channelNumber >= static_cast<std::int64_t>(session.inputChannels.size()))
            return false;
        InputChannel& held = session.inputChannels[static_cast<std::size_t>(channel.channelNumber)];
        const bool newHubs = !session.hubs.empty() && session.hubs.front().firmware
            && *session.hubs.front().firmware >= Hub::v5_FW_MIN_VERSION;
        // New hubs keep the stereo links themselves; only the name travels.
        if (newHubs)
            held.name = channel.name;
        else
            held = channel;
        return true;
    });
    if (!stored) {
        qCWarning(coordinatorLog) << "Dropped a peer's channel" << channel.channelNumber << "that the session does not hold";
        return;
    }
    renamedAfresh(channel.channelNumber);
    notify(InputChannelUpdated{static_cast<int>(channel.channelNumber)});
}

// The table is taken entry by entry, so a short list never shortens ours; as
// when the list arrived whole, nothing is announced.
void Coordinator::receivedChannelNames(const std::vector<InputChannel>& channels)
{
    workspace_.modifySession([&](Session& session) {
        for (const InputChannel& channel : channels) {
            if (channel.channelNumber < 0)
                continue;
            const auto index = static_cast<std::size_t>(channel.channelNumber);
            for (std::size_t gap = session.inputChannels.size(); gap <= index; ++gap)
                session.inputChannels.push_back(InputChannel{std::nullopt, ChannelMode::mono, static_cast<std::int64_t>(gap)});
            session.inputChannels[index] = channel;
        }
    });
}

void Coordinator::receivedSubmixes(const std::vector<Submix>& submixes)
{
    workspace_.modifySession([&](Session& session) {
        for (const Submix& submix : submixes)
            session_sets::updateWith(session.submixes, submix);
    });
}

void Coordinator::receivedSubmix(const Submix& submix)
{
    workspace_.modifySession([&](Session& session) { session_sets::updateWith(session.submixes, submix); });
    notify(SubmixUpdated{static_cast<int>(submix.slotID())});
}

void Coordinator::receivedSubmixToRemove(const Submix& submix)
{
    workspace_.modifySession([&](Session& session) { session_sets::remove(session.submixes, submix); });
    notify(SubmixUpdated{static_cast<int>(submix.slotID())});
}

// One change for the whole list: a change copies the session.
void Coordinator::receivedMixers(const std::vector<Mixer>& mixers)
{
    if (mixers.empty())
        return;
    setUserInteractionDebounceActive(true);
    // A time ahead of this copy's clock would keep the mixer from ever falling silent here.
    const double now = timing_.clock();
    workspace_.modifySession([&](Session& session) {
        for (const Mixer& received : mixers) {
            Mixer mixer = received;
            mixer.lastResponseTime = std::min(mixer.lastResponseTime, now);
            // The surface's controls, brightness, partition and model never travel.
            // Whether a mixer answers is this copy's own hearing: a peer's record
            // may bring a mixer back, never silence one that answers here.
            const bool held = session.modifyMixer(mixer.id, [&](Mixer& held) {
                if (held.connection() == HardwareConnection::disconnected) {
                    held.lastResponseTime = mixer.lastResponseTime;
                    held.setConnection(mixer.connection());
                }
                held.name = mixer.name;
                held.group = mixer.group;
                held.firmware = mixer.firmware;
                held.bootloaderFirmware = mixer.bootloaderFirmware;
                held.state = mixer.state;
                held.lockout = mixer.lockout;
                held.mix = mixer.mix;
                // A touch on any copy counts on every copy; none is undone.
                held.touched = held.touched || mixer.touched;
            });
            if (!held)
                session.mixers.push_back(mixer);
        }
    });
    for (const Mixer& mixer : mixers)
        notify(MixerUpdated{mixer.id});
}

void Coordinator::stampedEdits(const EditStamps& stamps)
{
    workspace_.modifySession([&](Session& session) {
        for (const auto& [thing, stamp] : stamps)
            session.stamps[thing] = stamp;
    });
}

void Coordinator::receivedMixerName(std::uint16_t id, const QString& name)
{
    // A user on another copy renamed it.
    const bool held = workspace_.modifySession([&](Session& session) {
        return session.modifyMixer(id, [&](Mixer& mixer) {
            mixer.name = name;
            mixer.touched = true;
        });
    });
    if (held)
        notify(MixerUpdated{id});
}

// MARK: Firmware installation

void Coordinator::stateChanged(MixerFirmwareUpdateScreenState state)
{
    switch (state) {
    case MixerFirmwareUpdateScreenState::readyToInstall:
        if (network_) {
            network_->becomeServer();
            network_->startScheduler();
            network_->startFocusedHeartbeat();
            network_->startHeartbeat();
        }
        break;
    case MixerFirmwareUpdateScreenState::installing:
        // Nothing of ours may reach the mixers while the image streams.
        if (network_) {
            network_->stopHeartbeat();
            network_->stopFocusedHeartbeat();
            network_->stopScheduler();
        }
        break;
    case MixerFirmwareUpdateScreenState::readyToReboot:
        if (network_) {
            network_->startScheduler();
            network_->startFocusedHeartbeat();
            network_->startHeartbeat();
        }
        break;
    case MixerFirmwareUpdateScreenState::rebooting:
        if (HardwareControlHandlerProtocol* hardware = hardwareController_)
            hardware->send(Mixer::SendablePacket::Parameters::ACTIONBYTE, Mixer::SendablePacket::ActionBytes::MIXER_REBOOT,
                           0xFFFF, 2);
        break;
    }
}

} // namespace kestrow
