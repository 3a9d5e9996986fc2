#include "peer/PeerLinkController.h"

#include "network/NetworkLog.h"
#include "network/NetworkRequirement.h"
#include "peer/PeerMessages.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTcpSocket>

#include <algorithm>
#include <deque>
#include <limits>
#include <tuple>

namespace kestrow {

using PacketType = AppDevice::PacketType;
namespace messages = peer_messages;

namespace {

const char* writeLogLine(PacketType type)
{
    switch (type) {
    case PacketType::systemInfo: return "Sent device info";
    case PacketType::requestToBecomeServer: return "Sent request to become server";
    case PacketType::channelNames: return "Sent channel names";
    case PacketType::channelName: return "Sent single channel name";
    case PacketType::submixes: return "Sent submixes";
    case PacketType::submix: return "Sent single submix";
    case PacketType::mixers: return "Sent Mixer(s)";
    case PacketType::mixerName: return "Sent mixer name";
    case PacketType::heartbeat:
    case PacketType::removeSubmix: return nullptr;
    }
    return nullptr;
}

template <typename T, typename Encode>
QJsonArray jsonArray(const std::vector<T>& values, Encode encode)
{
    QJsonArray array;
    for (const T& value : values)
        array.append(encode(value));
    return array;
}

} // namespace

void PeerLinkController::ConnectionDeleter::operator()(PeerConnection* connection) const
{
    // Never destroyed inside one of its own signals.
    connection->abort();
    connection->deleteLater();
}

PeerLinkController::PeerLinkController(const SessionSource& sessions, DiscoveryFactory makeDiscovery)
    : PeerLinkController(sessions, std::move(makeDiscovery), Settings())
{
}

PeerLinkController::PeerLinkController(const SessionSource& sessions, DiscoveryFactory makeDiscovery,
                                     Settings settings)
    : sessions_(sessions)
    , settings_(std::move(settings))
    , queue_(QString::fromLatin1(NetworkRequirement::peerLinkQueueLabel))
    , order_(orderSettings(settings_))
    , judge_(order_, settings_.steadyClock)
{
    queue_.sync([this, &makeDiscovery] {
        context_ = std::make_unique<QObject>();
        serverTimer_ = std::make_unique<QTimer>();
        serverTimer_->setSingleShot(true);
        // A coarse timer may end the search up to 5 % late.
        serverTimer_->setTimerType(Qt::PreciseTimer);
        serverTimer_->setInterval(settings_.searchPeriod);
        QObject::connect(serverTimer_.get(), &QTimer::timeout, context_.get(), [this] { searchEnded(); });
        publishAheadTimer_ = std::make_unique<QTimer>();
        publishAheadTimer_->setSingleShot(true);
        publishAheadTimer_->setTimerType(Qt::PreciseTimer);
        publishAheadTimer_->setInterval(std::max(std::chrono::milliseconds(0),
                                                 settings_.searchPeriod - settings_.publishAhead));
        QObject::connect(publishAheadTimer_.get(), &QTimer::timeout, context_.get(),
                         [this] { publishAheadOfServing(); });
        pendingStart_ = std::make_unique<QTimer>();
        pendingStart_->setSingleShot(true);
        pendingStart_->setInterval(settings_.resignRestartDelay);
        QObject::connect(pendingStart_.get(), &QTimer::timeout, context_.get(), [this] { startLink(); });
        refusedRecheck_ = std::make_unique<QTimer>();
        refusedRecheck_->setSingleShot(true);
        refusedRecheck_->setInterval(settings_.refusedRecheck);
        QObject::connect(refusedRecheck_.get(), &QTimer::timeout, context_.get(), [this] { recheckRefused(); });
        partialFrames_ = std::make_unique<PartialFrameBudget>(settings_.maximumPartialFrameBytes);
        rivalRecheck_ = std::make_unique<QTimer>();
        rivalRecheck_->setSingleShot(true);
        QObject::connect(rivalRecheck_.get(), &QTimer::timeout, context_.get(), [this] { yieldToLowerServer(); });
        awaitedMixersCheck_ = std::make_unique<QTimer>();
        awaitedMixersCheck_->setInterval(std::chrono::seconds(1));
        QObject::connect(awaitedMixersCheck_.get(), &QTimer::timeout, context_.get(), [this] { takeNamesOfHeldMixers(); });
        discovery_ = makeDiscovery();
        discovery_->setObserver(this);
        if (settings_.latestEditsFile) {
            storeLatestEditsTimer_ = std::make_unique<QTimer>();
            storeLatestEditsTimer_->setInterval(latestEditsPeriod);
            QObject::connect(storeLatestEditsTimer_.get(), &QTimer::timeout, context_.get(),
                             [this] { storeLatestEdits(); });
            storeLatestEditsTimer_->start();
            // The latest of each thing, and as many stored ones waiting for the session.
            latestEditsFile_.emplace(*settings_.latestEditsFile, 2 * orderSettings(settings_).maximumLatest,
                                     settings_.steadyClock,
                                     LatestEditsFile::Boot{settings_.bootId, settings_.bootClock});
        }
        // The store is read before the link is made: what it kept orders the
        // edits that come, and goes to the next server, as do the stored
        // session's stamped values, also without the file (moved aside as
        // damaged, or never written).
        const std::optional<QJsonArray> kept = latestEditsFile_ ? latestEditsFile_->read() : std::nullopt;
        order_.restoreLatest(kept.value_or(QJsonArray()), *sessions_.sessionSnapshot());
    });
}

PeerLinkController::~PeerLinkController()
{
    queue_.sync([this] {
        storeLatestEdits();
        storeLatestEditsTimer_.reset();
        awaitedMixersCheck_.reset();
        discovery_->setObserver(nullptr);
        discovery_.reset();
        serverConnection_.reset();
        devices_.clear();
        listener_.reset();
        serverTimer_.reset();
        publishAheadTimer_.reset();
        pendingStart_.reset();
        refusedRecheck_.reset();
        rivalRecheck_.reset();
        probe_.reset();
        partialFrames_.reset();
        context_.reset();
    });
}

void PeerLinkController::setModelDelegate(PeerModelUpdateDelegate* delegate)
{
    modelDelegate_.set(delegate);
}

void PeerLinkController::setDelegate(PeerLinkDelegate* delegate)
{
    delegate_.set(delegate);
}

void PeerLinkController::start()
{
    queue_.async([this] { startLink(); });
}

void PeerLinkController::stop()
{
    queue_.async([this] { stopLink(); });
}

void PeerLinkController::becomeServer()
{
    queue_.sync([this] { becomeServerNow(); });
}

void PeerLinkController::resignServer()
{
    queue_.async([this] { resignNow(); });
}

void PeerLinkController::resignNow()
{
    if (!state().isServer())
        return;
    // What was written to the clients still reaches them, the asking copy's
    // sync among it.
    for (auto& [key, record] : devices_) {
        if (record.connection)
            record.connection.release()->leave(*context_);
    }
    // The asking copy takes no more than its sync from us: what we served
    // follows the new server's sync once we join it.
    stopLink();
    handedOverUntil_ = QDeadlineTimer(settings_.seekYieldedTo);
    pendingStart_->start();
}

PeerRole PeerLinkController::state() const
{
    std::lock_guard lock(stateMutex_);
    return state_;
}

std::optional<QString> PeerLinkController::publishedName() const
{
    std::lock_guard lock(stateMutex_);
    return publishedName_;
}

std::map<int, AppDevice> PeerLinkController::devices() const
{
    std::map<int, AppDevice> copy;
    queue_.sync([&] {
        for (const auto& [key, record] : devices_)
            copy.emplace(key, record.device);
    });
    return copy;
}

std::optional<QString> PeerLinkController::hostName()
{
    const QString name = QSysInfo::machineHostName().section(QLatin1Char('.'), 0, 0);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

int PeerLinkController::smallestFreeKey(const std::set<int>& keys)
{
    int candidate = 0;
    for (const int key : keys) {
        if (key != candidate)
            break;
        ++candidate;
    }
    return candidate;
}

// MARK: Senders

EditOrder::Settings PeerLinkController::orderSettings(const Settings& settings)
{
    EditOrder::Settings order;
    order.maximumKept = settings.maximumPendingEdits;
    order.wallClock = settings.wallClock;
    order.steadyClock = settings.steadyClock;
    order.bootClock = settings.bootClock;
    order.bootId = settings.bootId;
    return order;
}

void PeerLinkController::sendMixer(const Mixer& mixer)
{
    dispatchLocalEdit(order_.edit(PacketType::mixers, messages::mixersFrame({mixer}), std::nullopt));
}

// The record, for copies that know no other way, and the name alone, which
// is kept and may be sent again.
void PeerLinkController::sendMixerName(const Mixer& mixer)
{
    sendMixer(mixer);
    const messages::MixerName renamed{mixer.id, mixer.name};
    dispatchLocalEdit(order_.edit(PacketType::mixerName, messages::frame(PacketType::mixerName, renamed.toJson()),
                           EditOrder::mixerThing(mixer.id)));
}

void PeerLinkController::sendSubmix(const Submix& submix)
{
    dispatchLocalEdit(order_.edit(PacketType::submix, messages::frame(PacketType::submix, submix.toJson()),
                           EditOrder::submixThing(submix)));
}

void PeerLinkController::sendChannelName(const InputChannel& channel)
{
    dispatchLocalEdit(order_.edit(PacketType::channelName, messages::frame(PacketType::channelName, channel.toJson()),
                           EditOrder::channelThing(channel.channelNumber)));
}

// Ordered below every edit a user made, on any copy, and so sent as the
// oldest an edit may be. It is not kept to be sent again, as the hardware
// reports it to the next server too.
void PeerLinkController::sendReportedChannelName(const InputChannel& channel)
{
    const Edit reported = order_.edit(PacketType::channelName,
                                      messages::frame(PacketType::channelName, channel.toJson()),
                                      EditOrder::channelThing(channel.channelNumber), EditTime::reported());
    dispatchLocalEdit(reported, true);
}

bool PeerLinkController::knowsRenameOf(std::int64_t channelNumber)
{
    bool known = false;
    queue_.sync([&] { known = order_.knowsUsersEdit(EditOrder::channelThing(channelNumber)); });
    return known;
}

void PeerLinkController::removeSubmix(const Submix& submix)
{
    dispatchLocalEdit(order_.edit(PacketType::removeSubmix, messages::frame(PacketType::removeSubmix, submix.toJson()),
                           EditOrder::submixThing(submix)));
}

void PeerLinkController::inOrder(const std::function<void()>& step)
{
    queue_.sync(step);
}

// Inside inOrder() the edit goes at once, in the same step as its change.
void PeerLinkController::dispatchLocalEdit(Edit edit, bool reported)
{
    if (queue_.isCurrent())
        sendLocalEdit(std::move(edit), reported);
    else
        queue_.async([this, edit = std::move(edit), reported] { sendLocalEdit(edit, reported); });
}

// An edit made while this copy searches, or while its link is stopped,
// would be lost, and then undone by the next server's initial sync: it is
// kept and sent once connected.
void PeerLinkController::sendLocalEdit(Edit edit, bool reported)
{
    edit = order_.made(std::move(edit));
    stampSession(edit);
    const PeerRole current = state();
    if (current.isServer() || current.isConnectedClient()) {
        sendToPeers(edit, reported);
        return;
    }
    if (reported)
        return;
    if (!order_.keepUntilConnected(std::move(edit)))
        qCWarning(peerLinkLog) << "Too many edits made while searching for a server; the oldest is dropped";
}

void PeerLinkController::sendPendingEdits()
{
    const auto edits = order_.takeKept();
    if (!edits.empty())
        qCInfo(peerLinkLog) << "Sending" << edits.size() << "edits kept for the server";
    for (const Edit& kept : edits)
        sendToPeers(kept);
}

void PeerLinkController::selectedMixerChanged()
{
    queue_.async([this] {
        const PeerRole current = state();
        if (current.isServer()) {
            if (const auto own = devices_.find(0); own != devices_.end())
                own->second.device.controlledMixerID = selectedMixerID();
            reportDevices();
        } else if (current.isConnectedClient()) {
            sendSystemInfo();
        }
    });
}

// Every edit tells how long ago it was made, so that the server keeps a later
// edit of its own. A client's mixer records say that their names travel
// apart, in the order of edits.
void PeerLinkController::sendToPeers(const Edit& edit, bool reported)
{
    const QByteArray frame = order_.wireFrame(edit);
    const PeerRole current = state();
    const char* line = writeLogLine(edit.type);
    if (current.isServer()) {
        if (!reported)
            order_.served(edit);
        for (auto& [key, record] : devices_) {
            if (!record.connection)
                continue;
            record.connection->write(frame);
            if (line)
                qCInfo(peerLinkLog) << line;
        }
    } else if (current.isConnectedClient() && serverConnection_) {
        order_.sentToServer(edit);
        serverConnection_->write(edit.type == PacketType::mixers ? messages::withNamesApart(frame) : frame);
        if (line)
            qCInfo(peerLinkLog) << line;
    }
}

void PeerLinkController::restoreSentEdits()
{
    for (const Edit& own : order_.sentToServer())
        layOver(own);
}

void PeerLinkController::layOver(const Edit& edit)
{
    const auto apply = PeerMessageJudge::applyOf(edit);
    if (!apply)
        return;
    modelDelegate_.call([&](PeerModelUpdateDelegate& delegate) { apply(delegate); });
    stampSession(edit);
}

void PeerLinkController::stampSession(const Edit& edit)
{
    if (edit.thing)
        stampSession(EditStamps{{*edit.thing, EditOrder::stampOf(edit.madeAt)}});
}

void PeerLinkController::stampSession(const EditStamps& stamps)
{
    if (!stamps.empty())
        modelDelegate_.call([&](PeerModelUpdateDelegate& delegate) { delegate.stampedEdits(stamps); });
}

void PeerLinkController::tookInStored(const EditStamps& taken)
{
    queue_.async([this, taken] { order_.tookIn(*sessions_.sessionSnapshot(), taken); });
}

void PeerLinkController::sendInitialSync(PeerConnection& connection)
{
    const std::shared_ptr<const Session> session = sessions_.sessionSnapshot();
    // Each record says how long ago its latest edit was made, where that is known.
    connection.write(messages::frame(PacketType::channelNames,
                                     jsonArray(session->inputChannels, [this, &session](const InputChannel& channel) {
                                         return order_.synced(channel.toJson(),
                                                              EditOrder::channelThing(channel.channelNumber),
                                                              session->stamps);
                                     })));
    qCInfo(peerLinkLog) << writeLogLine(PacketType::channelNames);
    connection.write(
        messages::frame(PacketType::submixes, jsonArray(session->submixes, [this, &session](const Submix& submix) {
                            return order_.synced(submix.toJson(), EditOrder::submixThing(submix), session->stamps);
                        })));
    qCInfo(peerLinkLog) << writeLogLine(PacketType::submixes);
    // The first message makes the joining copy a client: it leaves now, not
    // once every page of mixers is written, which can take a while.
    connection.flush();
    // In pages a client takes: a list longer than a peer may send is refused whole.
    const std::size_t page = messages::maximumMixersPerMessage;
    for (std::size_t first = 0; first == 0 || first < session->mixers.size(); first += page) {
        const auto begin = session->mixers.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end = session->mixers.begin()
            + static_cast<std::ptrdiff_t>(std::min(first + page, session->mixers.size()));
        connection.write(messages::frame(
            PacketType::mixers, jsonArray(std::vector<Mixer>(begin, end), [this, &session](const Mixer& mixer) {
                return order_.synced(mixer.toJson(), EditOrder::mixerThing(mixer.id), session->stamps);
            })));
        connection.flush();
        qCInfo(peerLinkLog) << writeLogLine(PacketType::mixers);
    }
    // The sync adds to what the copy holds: one away as a submix was removed
    // (cut off, held, or serving apart) would keep it.
    for (const Edit& removal : order_.latestRemovals())
        connection.write(order_.wireFrame(removal));
}

void PeerLinkController::storeLatestEdits()
{
    if (!latestEditsFile_ || order_.revision() == storedRevision_)
        return;
    if (latestEditsFile_->write(order_.latestToStore()))
        storedRevision_ = order_.revision();
}

void PeerLinkController::sendSystemInfo()
{
    if (!state().isConnectedClient() || !serverConnection_)
        return;
    AppDevice device;
    device.deviceName = settings_.deviceName;
    device.controlledMixerID = selectedMixerID();
    QJsonObject info = device.toJson();
    messages::stampSent(info, settings_.bootClock());
    serverConnection_->write(messages::frame(PacketType::systemInfo, info));
    qCInfo(peerLinkLog) << writeLogLine(PacketType::systemInfo);
}

std::optional<std::uint16_t> PeerLinkController::selectedMixerID() const
{
    std::optional<std::uint16_t> id;
    delegate_.call([&](PeerLinkDelegate& delegate) { id = delegate.selectedMixerID(); });
    return id;
}

void PeerLinkController::reportDevices()
{
    std::vector<std::optional<std::uint16_t>> controlled;
    for (const auto& [key, record] : devices_)
        controlled.push_back(record.device.controlledMixerID);
    delegate_.call([&](PeerLinkDelegate& delegate) { delegate.updatedAppDevices(controlled); });
}

// MARK: Roles

// The delegate hears the new role before anything else changes.
void PeerLinkController::assign(PeerRole newState)
{
    {
        std::lock_guard lock(stateMutex_);
        state_ = newState;
        if (!newState.isServer())
            publishedName_.reset();
    }
    delegate_.call([newState](PeerLinkDelegate& delegate) { delegate.changedState(newState); });

    // What was sent to the lost server goes to the next one, before what was
    // edited since. Its sync may have undone them here: a server that refused
    // us, or died, may never have passed them back.
    if (!newState.isConnectedClient()) {
        restoreSentEdits();
        order_.serverLost();
    }

    if (newState.isServer()) {
        // A connection attempt still under way would make this server a client
        // later; its server is asked again shortly whether it answers (a hung
        // one never does) before this copy yields to it.
        // It may be a copy that published ahead and serves a moment later: it
        // is asked at once.
        if (serverConnection_ && connectingTo_ && connectingAt_) {
            markUnreachable(*connectingTo_, *connectingAt_, settings_.refusedRecheck);
            probeRival(*connectingTo_, *connectingAt_);
        }
        serverConnection_.reset();
        connectingTo_.reset();
        connectingAt_.reset();
        refusedRecheck_->stop();
        order_.startServing();
        devices_.clear();
        serverTimer_->stop();
        publishAheadTimer_->stop();
        pendingStart_->stop();
        discovery_->stopResolving();
        resolving_.reset();
        // A server goes on browsing, to meet any other server.
        if (discovery_->isAvailable() && !discovery_->isBrowsing())
            discovery_->browse();
    } else if (newState.isConnectedClient()) {
        order_.stopServing();
        serverTimer_->stop();
        publishAheadTimer_->stop();
        pendingStart_->stop();
        refusedRecheck_->stop();
        dropPublication();
    } else {
        order_.stopServing();
        serverConnection_.reset();
        connectingTo_.reset();
        connectingAt_.reset();
        serverTimer_->stop();
        publishAheadTimer_->stop();
        rivalRecheck_->stop();
        probe_.reset();
        dropPublication();
        discovery_->stopResolving();
        resolving_.reset();
        if (isStopped_) {
            discovery_->stopBrowsing();
            knownServices_.clear();
            unreachable_.clear();
            refusedRecheck_->stop();
        } else {
            startServerTimer();
            if (!discovery_->isBrowsing()) {
                if (discovery_->isAvailable())
                    discovery_->browse();
            } else {
                resolveBestService();
            }
        }
    }
}

// Without a DNS-SD daemon the service starts only once the daemon is back.
void PeerLinkController::startLink()
{
    isStopped_ = false;
    // Kept since the store last saved the session: the session takes them again.
    for (const Edit& unsaved : order_.takeUnsaved())
        layOver(unsaved);
    stampSession(order_.takeStampsOfHeldValues());
    if (discovery_->isAvailable())
        qCInfo(peerLinkLog) << "Bonjour service started";
    else
        qCWarning(peerLinkLog) << "Bonjour service not started: no DNS-SD service; it starts when one is back";
    assign(PeerRole::client(false));
}

void PeerLinkController::stopLink()
{
    for (auto& [key, record] : devices_) {
        if (record.connection)
            record.connection.reset();
    }
    isStopped_ = true;
    yieldedTo_.reset();
    handedOverUntil_ = QDeadlineTimer();
    qCInfo(peerLinkLog) << "Bonjour service stopped";
    assign(PeerRole::client(false));
}

void PeerLinkController::startServerTimer()
{
    serverTimer_->start();
    if (settings_.publishAhead.count() > 0)
        publishAheadTimer_->start();
}

void PeerLinkController::becomeServerNow()
{
    const PeerRole current = state();
    if (current.isServer())
        return;
    // Told to serve in the pause after stepping down, or while stopped, the
    // link runs again: a server left stopped would never search once it yields.
    isStopped_ = false;
    if (current.isConnectedClient() && serverConnection_) {
        // The old server steps down when the request reaches it; until then it
        // is no rival. It reads the request within the leaving bound or never:
        // beyond, its name is a server's like any other.
        steppingDown_ = connectingTo_;
        steppingDownAt_ = connectingAt_;
        steppingDownUntil_ = QDeadlineTimer(settings_.leavingBound);
        serverConnection_->write(messages::frame(PacketType::requestToBecomeServer));
        qCInfo(peerLinkLog) << writeLogLine(PacketType::requestToBecomeServer);
        // The rest of the server's sync may still be on its way: left unread,
        // it would make the system reset the connection and drop the request.
        // Taken, it gives this copy the whole session it now serves. What
        // follows it is no longer from our server: the edits it passed on
        // come again from their copies, which keep them for the next server.
        std::function<bool(const QByteArray&)> restOfSync;
        if (!serverSync_.isOver()) {
            restOfSync = [this, sync = std::make_shared<ServerSync>(serverSync_)](const QByteArray& frame) {
                if (!sync->continuesWith(frame))
                    return false;
                handleFrame(std::nullopt, frame);
                return !sync->isOver();
            };
        }
        // A request its server's system never took (the network behind
        // this copy gone) is lost: given up on within the silence bound.
        request_ = serverConnection_.release();
        request_->boundUnacknowledged(settings_.keepAlive.silence);
        request_->leave(*context_, std::move(restOfSync));
    }
    serverConnection_.reset();
    connectingTo_.reset();
    serverTimerFired();
}

// A copy that yielded to another server knows there is one: while the caches
// still give its own withdrawn record for the name, it goes on looking for
// that server instead of serving beside it. So does a server that stepped
// down for the copy that asked, while it knows of any service whose system
// may take a connection: serving, it would take the role back from that copy
// under the smaller name. A copy whose host is gone (a power cut) is not
// waited for.
void PeerLinkController::searchEnded()
{
    if (seekingYieldedTo()) {
        qCInfo(peerLinkLog).noquote() << "Still looking for" << *yieldedTo_ << ", the server this copy yielded to";
        startServerTimer();
        return;
    }
    if (seekingNewServer()) {
        qCInfo(peerLinkLog) << "Still looking for the copy this one handed the server over to";
        startServerTimer();
        return;
    }
    serverTimerFired();
}

bool PeerLinkController::seekingYieldedTo() const
{
    return yieldedTo_ && !isStopped_ && !yieldedToUntil_.hasExpired() && knownServices_.count(*yieldedTo_);
}

bool PeerLinkController::seekingNewServer() const
{
    return !isStopped_ && !handedOverUntil_.hasExpired()
        && std::any_of(knownServices_.begin(), knownServices_.end(), [this](const QString& name) {
               const auto refused = unreachable_.find(name);
               return refused == unreachable_.end() || refused->second.taken;
           });
}

void PeerLinkController::serverTimerFired()
{
    yieldedTo_.reset();
    handedOverUntil_ = QDeadlineTimer();
    serverTimer_->stop();
    publishAheadTimer_->stop();
    assign(PeerRole::server());
    if (listener_) {
        // Published ahead: the name may already stand, and copies that found
        // it wait in the listener.
        if (establishedName_)
            announceServer(*establishedName_);
        accept();
        return;
    }
    if (!openListener()) {
        restartAfterFailure();
        return;
    }
    if (!discovery_->isAvailable()) {
        qCWarning(peerLinkLog) << "No DNS-SD service: serving alone until it is back";
        return;
    }
    qCInfo(peerLinkLog) << "Publishing NetService...";
    discovery_->publish(QString::fromLatin1(NetworkRequirement::dnsSdServiceName), listener_->serverPort());
}

// Near the end of the search the listener opens and the name is probed, so
// that serving does not wait for it. Until this copy serves, connections wait
// unanswered; joining another server withdraws the publication.
void PeerLinkController::publishAheadOfServing()
{
    if (isStopped_ || state() != PeerRole::client(false) || listener_ || !discovery_->isAvailable()
        || seekingYieldedTo() || seekingNewServer())
        return;
    if (!openListener())
        return;   // the search's end tries again
    qCInfo(peerLinkLog) << "Publishing NetService...";
    discovery_->publish(QString::fromLatin1(NetworkRequirement::dnsSdServiceName), listener_->serverPort());
}

bool PeerLinkController::openListener()
{
    listener_ = std::make_unique<QTcpServer>();
    QObject::connect(listener_.get(), &QTcpServer::newConnection, context_.get(), [this] { accept(); });
    if (listener_->listen(settings_.listenAddress, 0))
        return true;
    qCCritical(peerLinkLog).noquote() << listener_->errorString();
    listener_.reset();
    return false;
}

void PeerLinkController::dropPublication()
{
    listener_.reset();
    discovery_->unpublish();
    establishedName_.reset();
    namesLost_.clear();
}

// A server nobody can reach is no server: search again shortly.
void PeerLinkController::restartAfterFailure()
{
    stopLink();
    const auto minimum = static_cast<int>(settings_.restartAfterFailureMinimum.count());
    const auto maximum = static_cast<int>(settings_.restartAfterFailureMaximum.count());
    const int delay = QRandomGenerator::global()->bounded(minimum, maximum + 1);
    QTimer::singleShot(delay, context_.get(), [this] { startLink(); });
}

// Of two servers, the one with the greater service name yields, once the
// other answers: a copy that published ahead of serving does not answer yet,
// and a hung server never does. A rival that did not answer is asked again
// when its mark ends, and so is the name of the server asked to hand over,
// which another copy may hold by now.
void PeerLinkController::yieldToLowerServer()
{
    if (!state().isServer())
        return;
    for (const QString& name : knownServices_) {
        if (!ranksBelowUs(name))
            continue;
        const auto refused = unreachable_.find(name);
        if (refused == unreachable_.end() || refused->second.until.hasExpired()) {
            recheckRival(name);
            return;
        }
        const qint64 remaining = std::max<qint64>(1, refused->second.until.remainingTime());
        if (!rivalRecheck_->isActive() || rivalRecheck_->remainingTime() > remaining)
            rivalRecheck_->start(static_cast<int>(std::min<qint64>(remaining, std::numeric_limits<int>::max())));
    }
}

bool PeerLinkController::isSteppingDown(const QString& name) const
{
    return name == steppingDown_ && !steppingDownUntil_.hasExpired();
}

bool PeerLinkController::requestOnItsWay() const
{
    return request_ && request_->isConnected();
}

// A name our publication lost is another's, and smaller than the one ours is
// renamed to, also before that is established.
bool PeerLinkController::ranksBelowUs(const QString& name) const
{
    const auto own = publishedName();
    return namesLost_.count(name) || (own && name < *own);
}

// The server asked to hand over is no rival.
bool PeerLinkController::isLowerRival(const QString& name) const
{
    return !isSteppingDown(name) && ranksBelowUs(name);
}

// The clock of the connection a frame came by; a client's record gone
// meanwhile lends a fresh one.
SenderClock& PeerLinkController::clockOf(std::optional<int> key)
{
    if (!key)
        return serverClock_;
    const auto found = devices_.find(*key);
    if (found != devices_.end())
        return found->second.clock;
    strayClock_ = SenderClock();
    return strayClock_;
}

// Our clients are let go and the search starts afresh, remembering which
// servers did not answer: a new browse reports the names this copy held itself,
// now that they are another's.
void PeerLinkController::yieldToRival(const QString& name)
{
    yieldedTo_ = name;
    yieldedToUntil_ = QDeadlineTimer(settings_.seekYieldedTo);
    devices_.clear();
    discovery_->stopBrowsing();
    knownServices_.clear();
    assign(PeerRole::client(false));
}

// A rival is looked up (its name may have moved to a live server since it
// last failed us) and asked whether it answers.
void PeerLinkController::recheckRival(const QString& name)
{
    if (probe_ || resolving_)
        return;
    resolving_ = name;
    discovery_->resolve(name);
}

// MARK: Client side

void PeerLinkController::resolveBestService()
{
    if (isStopped_ || !state().isClient() || state().isConnectedClient() || serverConnection_)
        return;
    for (const QString& name : knownServices_) {
        // The name our publication holds now is ours, whoever had it when found.
        if (isRefused(name) || name == establishedName_)
            continue;
        if (resolving_ == name)
            return;
        resolving_ = name;
        qCInfo(peerLinkLog) << "Resolving NetService...";
        discovery_->resolve(name);
        return;
    }
    if (!resolving_ && !unreachable_.empty() && !refusedRecheck_->isActive())
        refusedRecheck_->start();
}

// A rival answers when a connection to it hears anything (its sync or its
// heartbeat) within the silence bound; else its mark is renewed.
void PeerLinkController::probeRival(const QString& name, const Endpoint& at)
{
    if (probe_)
        return;
    probe_.reset(new QTcpSocket());
    QTcpSocket* probe = probe_.get();
    const auto finish = [this, name, at, probe](bool alive) {
        if (probe_.get() != probe)
            return;
        probe_.reset();
        if (alive) {
            unreachable_.erase(name);
            if (state().isServer() && isLowerRival(name)) {
                qCInfo(peerLinkLog).noquote() << "Another server" << name << "answers; joining it";
                yieldToRival(name);
                // Where it just answered: a lookup of its name may for a while
                // give our own record, lost to it without a goodbye.
                connectTo(name, at.address, at.port);
                return;
            }
        } else {
            const auto refused = unreachable_.find(name);
            markUnreachable(name, at,
                            refused != unreachable_.end() ? refused->second.grace : settings_.refusedRecheck);
        }
        yieldToLowerServer();
    };
    QObject::connect(probe, &QTcpSocket::readyRead, context_.get(), [finish] { finish(true); });
    QObject::connect(probe, &QTcpSocket::errorOccurred, context_.get(), [finish] { finish(false); });
    QTimer::singleShot(settings_.keepAlive.silence, probe, [finish] { finish(false); });
    probe->connectToHost(at.address, at.port);
}

void PeerLinkController::markUnreachable(const QString& name, const Endpoint& at, std::chrono::milliseconds grace,
                                         bool taken)
{
    unreachable_[name] = Refusal{at, grace, QDeadlineTimer(grace), taken};
}

// The server asked to hand over keeps its name until it steps down; a
// resolve that gives another listener for the name means another copy holds
// it now (one that asked as well), a rival like any other. Once the
// connection that carried the request is gone, that server has read it and
// closed its listener, or never will read it (it was lost in a cut): a
// rival too, yielded to when it answers, as it then still serves.
bool PeerLinkController::heldBySteppingDown(const QString& name, const Endpoint& at)
{
    if (!isSteppingDown(name))
        return false;
    const bool sameListener = steppingDownAt_ && steppingDownAt_->sameListenerAs(at);
    if (sameListener && requestOnItsWay())
        return true;
    if (sameListener)
        qCInfo(peerLinkLog).noquote() << "The request to" << name
                                      << "to hand over is read or lost; asking whether it still serves";
    else
        qCInfo(peerLinkLog).noquote() << name << "is another copy's now, not the server this copy asked to hand over";
    steppingDown_.reset();
    steppingDownAt_.reset();
    return false;
}

// Within its grace a service that did not answer is not tried again.
bool PeerLinkController::isRefused(const QString& name) const
{
    const auto found = unreachable_.find(name);
    return found != unreachable_.end() && !found->second.until.hasExpired();
}

// A service that refused us may since have been published anew by another
// copy under the same name: its resolve then gives another address or port.
void PeerLinkController::recheckRefused()
{
    if (isStopped_ || state() != PeerRole::client(false) || serverConnection_ || resolving_)
        return;
    for (const auto& [name, refusal] : unreachable_) {
        if (knownServices_.count(name)) {
            resolving_ = name;
            discovery_->resolve(name);
            return;
        }
    }
    // A resolve that failed (only our own withdrawn record answered) is tried again.
    resolveBestService();
}

void PeerLinkController::connectTo(const QString& serviceName, const QHostAddress& address, std::uint16_t port)
{
    auto socket = std::make_unique<QTcpSocket>();
    const std::uint64_t serial = ++connectionSerial_;
    PeerConnection::Handlers handlers;
    handlers.connected = [this, serial] {
        if (serial == serverConnectionSerial_ && serverConnection_)
            qCInfo(peerLinkLog).noquote() << QStringLiteral("Connected to %1:%2")
                                                .arg(serverConnection_->peerHost().value_or(QString()))
                                                .arg(serverConnection_->peerPort());
    };
    handlers.frame = [this, serial](const QByteArray& frame) {
        if (serial == serverConnectionSerial_) {
            serverSync_.continuesWith(frame);
            serverAnswered();
        }
        handleFrame(std::nullopt, frame);
    };
    handlers.closed = [this, serial](const QString& error) { clientClosed(serial, error); };
    QTcpSocket* raw = socket.get();
    serverConnection_.reset(new PeerConnection(std::move(socket), connectionLimits(), settings_.keepAlive,
                                               std::move(handlers)));
    serverConnectionSerial_ = serial;
    serverSync_ = ServerSync();
    serverClock_ = SenderClock();
    connectingTo_ = serviceName;
    connectingAt_ = Endpoint{address, port};
    raw->connectToHost(address, port);
}

PeerConnection::Limits PeerLinkController::connectionLimits()
{
    PeerConnection::Limits limits;
    limits.maximumFrameSize = settings_.maximumFrameSize;
    limits.maximumWriteBacklog = settings_.maximumWriteBacklog;
    limits.budget = partialFrames_.get();
    limits.maximumLeavingBytes = settings_.maximumLeavingBytes;
    limits.leavingBound = settings_.leavingBound;
    return limits;
}

// The server's first message (its sync, sent on accepting us) makes this copy
// its client. Counts only while searching: a server or a stopped copy has
// dropped its attempt.
void PeerLinkController::serverAnswered()
{
    if (!serverConnection_ || isStopped_ || state() != PeerRole::client(false))
        return;
    if (connectingTo_)
        unreachable_.erase(*connectingTo_);
    yieldedTo_.reset();
    handedOverUntil_ = QDeadlineTimer();
    assign(PeerRole::client(true));
    sendSystemInfo();
    // What we send now follows the server's sync.
    sendPendingEdits();
}

void PeerLinkController::dropAttempt()
{
    serverConnection_.reset();
    connectingTo_.reset();
    connectingAt_.reset();
}

void PeerLinkController::clientClosed(std::uint64_t serial, const QString& error)
{
    if (serial != serverConnectionSerial_ || !serverConnection_)
        return;
    const bool wasConnected = state().isConnectedClient();
    // A service that never answered, or a server that fell silent (it hangs,
    // though its system still answers for it), is left alone for a while.
    if (connectingTo_ && connectingAt_) {
        if (error == PeerConnection::silenceError())
            markUnreachable(*connectingTo_, *connectingAt_, settings_.silentServerGrace);
        else if (!wasConnected)
            markUnreachable(*connectingTo_, *connectingAt_, settings_.refusedRecheck, serverConnection_->wasTaken());
    }
    dropAttempt();
    qCInfo(peerLinkLog) << "Disconnected from Server";
    if (!error.isEmpty())
        qCCritical(peerLinkLog).noquote() << error;
    // A lost server starts a new search; a failed attempt leaves the search,
    // and its period, running, so that retries cannot put off the server role.
    if (wasConnected)
        assign(PeerRole::client(false));
    else if (state().isClient())
        resolveBestService();
}

// MARK: Server side

// Connections that come while this copy searches (published ahead) wait
// until it serves.
void PeerLinkController::accept()
{
    if (!state().isServer())
        return;
    while (listener_ && listener_->hasPendingConnections()) {
        std::unique_ptr<QTcpSocket> socket(listener_->nextPendingConnection());
        makeRoomForStranger();
        std::set<int> keys{0};   // this copy's own, also before it is published
        for (const auto& [key, record] : devices_)
            keys.insert(key);
        const int key = smallestFreeKey(keys);
        const std::uint64_t serial = ++connectionSerial_;
        PeerConnection::Handlers handlers;
        handlers.frame = [this, key](const QByteArray& frame) { handleFrame(key, frame); };
        handlers.closed = [this, key, serial](const QString& error) { clientLeft(key, serial, error); };
        Record record;
        record.connection.reset(
            new PeerConnection(std::move(socket), connectionLimits(), settings_.keepAlive, std::move(handlers)));
        record.serial = serial;
        record.device.deviceIP = record.connection->peerHost();
        record.device.devicePort = record.connection->peerPort();
        qCInfo(peerLinkLog).noquote() << QStringLiteral("New client connected: %1:%2")
                                            .arg(record.device.deviceIP.value_or(QStringLiteral("???.???.???.???")))
                                            .arg(record.connection->peerPort());
        PeerConnection& connection = *record.connection;
        devices_[key] = std::move(record);
        QTimer::singleShot(settings_.introductionDeadline, &connection,
                           [this, key, serial] { strangerDeadline(key, serial); });
        sendInitialSync(connection);
    }
}

// Strangers cannot keep copies out: they are bounded apart from the clients,
// and the oldest goes first.
void PeerLinkController::makeRoomForStranger()
{
    int strangers = 0;
    auto oldest = devices_.end();
    for (auto entry = devices_.begin(); entry != devices_.end(); ++entry) {
        if (!entry->second.connection || entry->second.introduced)
            continue;
        ++strangers;
        if (oldest == devices_.end() || entry->second.serial < oldest->second.serial)
            oldest = entry;
    }
    if (strangers < settings_.maximumStrangers || oldest == devices_.end())
        return;
    qCWarning(peerLinkLog).noquote() << "Dropped a peer connection from" << oldest->second.device.deviceIP.value_or(QString())
                                    << "that has not introduced itself: already" << settings_.maximumStrangers
                                    << "such connections";
    devices_.erase(oldest);
}

// Introducing itself costs a stranger nothing, so a client that has sent
// nothing else holds its place only until a newcomer needs it: one of the
// address holding the most places gives way, the newcomer's own first, then
// the youngest, so that one address cannot keep the others out. A newcomer
// of the one address holding the most places is refused instead: its older
// clients, and copies that joined before them, keep their places.
bool PeerLinkController::makeRoomForClient(const std::optional<QString>& newcomerAddress)
{
    std::map<std::optional<QString>, int> places{{newcomerAddress, 1}};
    int clients = 0;
    for (const auto& [key, record] : devices_) {
        if (record.connection && record.introduced) {
            ++clients;
            ++places[record.device.deviceIP];
        }
    }
    if (clients < settings_.maximumClients)
        return true;
    const int newcomersPlaces = places[newcomerAddress];
    if (std::all_of(places.begin(), places.end(), [&](const auto& held) {
            return held.first == newcomerAddress || held.second < newcomersPlaces;
        }))
        return false;
    auto idlest = devices_.end();
    const auto ranks = [&](const Record& record) {
        return std::tuple(places[record.device.deviceIP], record.device.deviceIP == newcomerAddress, record.serial);
    };
    for (auto entry = devices_.begin(); entry != devices_.end(); ++entry) {
        const Record& record = entry->second;
        if (record.connection && record.introduced && !record.spoke
            && (idlest == devices_.end() || ranks(record) > ranks(idlest->second)))
            idlest = entry;
    }
    if (idlest == devices_.end())
        return false;
    qCWarning(peerLinkLog).noquote() << "Dropped client" << idlest->second.device.deviceIP.value_or(QString())
                                    << "that has sent nothing but its introduction: a newcomer needs its place";
    devices_.erase(idlest);
    return true;
}

// A client whose change was taken keeps its place.
void PeerLinkController::noteSpoke(std::optional<int> key)
{
    if (const auto found = key ? devices_.find(*key) : devices_.end(); found != devices_.end())
        found->second.spoke = true;
}

void PeerLinkController::strangerDeadline(int key, std::uint64_t serial)
{
    const auto found = devices_.find(key);
    if (found == devices_.end() || found->second.serial != serial || found->second.introduced)
        return;
    qCWarning(peerLinkLog).noquote() << "Peer" << found->second.device.deviceIP.value_or(QString())
                                    << "has not introduced itself in time; disconnecting it";
    devices_.erase(found);
}

void PeerLinkController::clientLeft(int key, std::uint64_t serial, const QString& error)
{
    const auto found = devices_.find(key);
    if (found == devices_.end() || found->second.serial != serial)
        return;
    if (found->second.device.deviceName)
        qCInfo(peerLinkLog).noquote() << "Client disconnected:" << *found->second.device.deviceName;
    devices_.erase(found);
    if (!error.isEmpty())
        qCCritical(peerLinkLog).noquote() << error;
}

// MARK: Discovery events

void PeerLinkController::discoveryAvailabilityChanged(bool available)
{
    if (!available) {
        qCWarning(peerLinkLog) << "DNS-SD service gone: this copy cannot find or be found until it is back";
        knownServices_.clear();
        resolving_.reset();
        establishedName_.reset();
        std::lock_guard lock(stateMutex_);
        publishedName_.reset();
        return;
    }
    qCInfo(peerLinkLog) << "DNS-SD service available";
    if (isStopped_)
        return;
    qCInfo(peerLinkLog) << "Bonjour service started";
    if (!discovery_->isBrowsing())
        discovery_->browse();
    if (listener_) {
        qCInfo(peerLinkLog) << "Publishing NetService...";
        discovery_->publish(QString::fromLatin1(NetworkRequirement::dnsSdServiceName), listener_->serverPort());
    }
}

void PeerLinkController::serviceFound(const QString& name)
{
    qCInfo(peerLinkLog).noquote() << "NetServiceBrowser found service:" << name;
    knownServices_.insert(name);
    if (state().isServer())
        yieldToLowerServer();
    else
        resolveBestService();
}

void PeerLinkController::serviceRemoved(const QString& name)
{
    qCInfo(peerLinkLog).noquote() << "NetServiceBrowser removed service:" << name;
    knownServices_.erase(name);
    unreachable_.erase(name);
    if (steppingDown_ == name) {
        steppingDown_.reset();
        steppingDownAt_.reset();
    }
    if (resolving_ == name) {
        discovery_->stopResolving();
        resolving_.reset();
        resolveBestService();
    }
    // Only the loss of our own server, or of the one we are reaching, matters to a client.
    if (connectingTo_ == name) {
        if (state().isConnectedClient()) {
            dropAttempt();
            assign(PeerRole::client(false));
        } else if (serverConnection_) {
            dropAttempt();
            resolveBestService();
        }
    }
}

void PeerLinkController::serviceResolved(const ServiceDiscovery::ResolvedService& service)
{
    if (resolving_ != service.name || isStopped_ || state().isConnectedClient())
        return;
    resolving_.reset();
    if (!service.addresses) {
        qCInfo(peerLinkLog) << "NetService did resolve address (but no address provided)";
        if (state().isServer())
            rivalStillUnanswered(service.name);
        return;
    }
    for (const QHostAddress& address : *service.addresses)
        qCInfo(peerLinkLog).noquote() << "NetService did resolve address:" << address.toString();
    const std::optional<QHostAddress> chosen = reachableAddress(service);
    if (state().isServer()) {
        if (!chosen) {
            rivalStillUnanswered(service.name);
        } else if (heldBySteppingDown(service.name, Endpoint{*chosen, service.port})) {
            markUnreachable(service.name, Endpoint{*chosen, service.port}, settings_.refusedRecheck);
            yieldToLowerServer();
        } else {
            probeRival(service.name, Endpoint{*chosen, service.port});
        }
        return;
    }
    if (serverConnection_) {
        qCDebug(peerLinkLog) << "socket already connected";
        return;
    }
    if (service.name == establishedName_) {
        resolveBestService();
        return;
    }
    if (chosen) {
        if (const auto refused = unreachable_.find(service.name); refused != unreachable_.end()) {
            if (!refused->second.at.sameListenerAs(Endpoint{*chosen, service.port})) {
                qCInfo(peerLinkLog).noquote() << service.name << "now answers at another address; trying it";
                unreachable_.erase(refused);
            } else if (!refused->second.until.hasExpired()) {
                resolveBestService();
                return;
            }
        }
        connectTo(service.name, *chosen, service.port);
        return;
    }
    qCInfo(peerLinkLog) << "Unable to connect to any resolved address";
    becomeServerNow();
}

// IPv4 first; an IPv6 answer (a link-local one carries its interface) is
// tried when there is no other, as a dual-stack LAN may give only that.
std::optional<QHostAddress> PeerLinkController::reachableAddress(const ServiceDiscovery::ResolvedService& service) const
{
    std::optional<QHostAddress> chosen;
    for (const QHostAddress& address : service.addresses.value_or(std::vector<QHostAddress>())) {
        const bool usable = !address.isNull() && address != QHostAddress(QHostAddress::AnyIPv4)
            && address != QHostAddress(QHostAddress::AnyIPv6);
        if (usable && (!chosen || (address.protocol() == QAbstractSocket::IPv4Protocol
                                   && chosen->protocol() != QAbstractSocket::IPv4Protocol)))
            chosen = address;
    }
    return chosen;
}

void PeerLinkController::resolveFailed(const QString& name, const QString& error)
{
    qCCritical(peerLinkLog).noquote() << "NetService did not resolve." << name << ":" << error;
    if (resolving_ != name)
        return;
    resolving_.reset();
    if (state().isServer()) {
        rivalStillUnanswered(name);
        return;
    }
    // No host answers for it: a copy that lost its link, not one that is busy.
    const auto refused = unreachable_.find(name);
    markUnreachable(name, refused != unreachable_.end() ? refused->second.at : Endpoint{}, settings_.refusedRecheck,
                    false);
    if (!refusedRecheck_->isActive())
        refusedRecheck_->start();
}

// A rival that could not be looked up or reached is marked, or keeps its mark a while longer.
void PeerLinkController::rivalStillUnanswered(const QString& name)
{
    if (const auto refused = unreachable_.find(name); refused != unreachable_.end())
        markUnreachable(name, refused->second.at, refused->second.grace);
    else
        markUnreachable(name, Endpoint{}, settings_.refusedRecheck);
    yieldToLowerServer();
}

void PeerLinkController::published(const QString& name)
{
    if (!listener_)
        return;
    establishedName_ = name;
    if (!state().isServer()) {
        qCInfo(peerLinkLog).noquote() << "Bonjour Service published ahead of serving as" << name;
        return;
    }
    announceServer(name);
}

void PeerLinkController::announceServer(const QString& name)
{
    qCInfo(peerLinkLog).noquote() << "Bonjour Service published as" << name;
    {
        std::lock_guard lock(stateMutex_);
        publishedName_ = name;
    }
    Record own;
    own.device.deviceName = settings_.deviceName;
    own.device.deviceIP = listener_->serverAddress().toString();
    own.device.devicePort = listener_->serverPort();
    own.device.controlledMixerID = selectedMixerID();
    devices_[0] = std::move(own);
    reportDevices();
    yieldToLowerServer();
}

// Another server holds our name: ours becomes a greater one, so we yield.
// Later, outside the discovery's own callback.
void PeerLinkController::publicationCollided(const QString& name)
{
    if (listener_)
        namesLost_.insert(name);
    // A server that did not answer us (a hung one) still holds its name; it is
    // yielded to only once it answers, or once its mark has run out. The one
    // asked to hand over holds it until it has stepped down.
    const bool yield = state().isServer() && !isRefused(name) && !isSteppingDown(name);
    if (yield)
        qCInfo(peerLinkLog).noquote() << "Another server publishes" << name << "; joining it";
    QTimer::singleShot(0, context_.get(), [this, yield, name] {
        if (!yield)
            browseAfresh();
        else if (state().isServer())
            yieldToRival(name);
    });
}

// Two servers that published one name while the network was split: the one
// that ranks later joins the other, and its edits follow that one's sync.
// The server this copy asked to hand over is passed over only while the
// request may still reach it: one lost in the split never does.
void PeerLinkController::publicationRivalled(const QString& name, bool rivalRanksFirst)
{
    if (!rivalRanksFirst || !state().isServer() || (isSteppingDown(name) && requestOnItsWay()))
        return;
    qCInfo(peerLinkLog).noquote() << "Another server publishes" << name << "from another host; joining it";
    QTimer::singleShot(0, context_.get(), [this, name] {
        if (state().isServer())
            yieldToRival(name);
    });
}

// The daemon reports a service that carries the name ours has at that moment
// as our own, and so it was left out: once ours is renamed, a new browse
// reports it.
void PeerLinkController::browseAfresh()
{
    if (isStopped_ || !discovery_->isBrowsing())
        return;
    discovery_->stopBrowsing();
    knownServices_.clear();
    discovery_->browse();
}

void PeerLinkController::publishFailed(const QString& error)
{
    qCWarning(peerLinkLog).noquote() << "Failed to publish Bonjour Service:" << error;
    if (state().isServer())
        restartAfterFailure();
    else
        dropPublication();   // the search's end tries again
}

// MARK: Reader

void PeerLinkController::handleFrame(std::optional<int> key, const QByteArray& frame)
{
    const auto message = messages::split(frame);
    if (!message) {
        qCWarning(peerLinkLog) << "Dropped a peer frame of unknown type"
                              << (frame.isEmpty() ? -1 : static_cast<int>(static_cast<std::uint8_t>(frame.front())));
        return;
    }
    switch (message->type) {
    case PacketType::heartbeat: return;
    case PacketType::systemInfo: return handleSystemInfo(key, message->payload);
    case PacketType::requestToBecomeServer: return resignNow();
    case PacketType::channelNames: return follow(key, judge_.channels(sender(key), message->payload));
    case PacketType::channelName:
        return follow(key, judge_.channel(sender(key), message->payload, *sessions_.sessionSnapshot(), state()));
    case PacketType::submixes: return follow(key, judge_.submixes(sender(key), message->payload));
    case PacketType::submix:
    case PacketType::removeSubmix:
        return follow(key, judge_.submix(sender(key), message->type, message->payload, *sessions_.sessionSnapshot(),
                                         state()));
    case PacketType::mixers:
        return follow(key, judge_.mixers(sender(key), message->payload, *sessions_.sessionSnapshot(), state()));
    case PacketType::mixerName:
        return follow(key, judge_.mixerName(sender(key), message->payload, *sessions_.sessionSnapshot(), state()));
    }
}

void PeerLinkController::handleSystemInfo(std::optional<int> key, const QByteArray& payload)
{
    const auto decoded = messages::decodeDevice(payload);
    if (!decoded.value) {
        qCCritical(peerLinkLog).noquote() << "Could not receive device info:" << decoded.error;
        return;
    }
    if (key) {
        const auto found = devices_.find(*key);
        if (found == devices_.end() || !found->second.connection)
            return;
        if (!found->second.introduced) {
            if (!makeRoomForClient(found->second.device.deviceIP)) {
                qCWarning(peerLinkLog).noquote() << "Refused a peer connection from"
                                                << found->second.device.deviceIP.value_or(QString()) << ": already"
                                                << settings_.maximumClients << "clients";
                devices_.erase(found);
                return;
            }
            found->second.introduced = true;
        }
        // Its first edit may come next: what it says of its sending is known
        // quickest before that edit is read late.
        if (const auto sent = messages::sentUptime(QJsonDocument::fromJson(payload).object()))
            found->second.clock.read(*sent, settings_.bootClock());
        found->second.device.deviceName = decoded.value->deviceName;
        found->second.device.controlledMixerID = decoded.value->controlledMixerID;
    }
    const auto& controlled = decoded.value->controlledMixerID;
    qCInfo(peerLinkLog).noquote() << QStringLiteral("Read data from client:\t%1 -- %2")
                                        .arg(decoded.value->deviceName.value_or(QStringLiteral("no name")),
                                             controlled ? QStringLiteral("controlling mixer ")
                                                     + messages::hexIdentifier(*controlled)
                                                        : QStringLiteral("not controlling a mixer"));
    reportDevices();
}

PeerMessageJudge::Sender PeerLinkController::sender(std::optional<int> key)
{
    return PeerMessageJudge::Sender{key, isClient(key), clockOf(key)};
}

bool PeerLinkController::isClient(std::optional<int> key) const
{
    const auto found = key ? devices_.find(*key) : devices_.end();
    return found != devices_.end() && found->second.introduced;
}

// What the judge ruled, done in its order.
void PeerLinkController::follow(std::optional<int> key, const PeerMessageJudge::Ruling& ruling)
{
    if (ruling.answer) {
        const auto found = key ? devices_.find(*key) : devices_.end();
        if (found != devices_.end() && found->second.connection)
            found->second.connection->write(*ruling.answer);
    }
    if (ruling.spoke)
        noteSpoke(key);
    for (const Edit& edit : ruling.relay)
        sendToPeers(edit);
    if (ruling.apply)
        modelDelegate_.call(ruling.apply);
    stampSession(ruling.stamps);
    if (ruling.awaitsMixers && !awaitedMixersCheck_->isActive())
        awaitedMixersCheck_->start();
}

void PeerLinkController::takeNamesOfHeldMixers()
{
    if (state().isServer()) {
        for (const PeerMessageJudge::Ruling& ruling : judge_.namesOfHeldMixers(*sessions_.sessionSnapshot()))
            follow(std::nullopt, ruling);
    }
    if (!order_.awaitsMixers())
        awaitedMixersCheck_->stop();
}

} // namespace kestrow
