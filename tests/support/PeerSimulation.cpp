#include "support/PeerSimulation.h"

#include "model/Mixer.h"
#include "model/Submix.h"
#include "peer/LatestEditsFile.h"
#include "peer/PeerMessages.h"
#include "peer/SenderClock.h"
#include "persistence/AutoSaveController.h"

#include "support/DiskAtKill.h"
#include "support/ForgedStamp.h"
#include "support/ReadOnlyEpisode.h"
#include "support/SettleWatch.h"
#include "support/TestNetwork.h"
#include "support/WaitFor.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <random>
#include <sstream>

namespace kestrow::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
constexpr std::chrono::milliseconds userInteractionReset{300};
// A copy whose user has just edited takes no newcomer from a report; it takes the next.
constexpr std::chrono::milliseconds rigReportPeriod{500};
}

namespace {

std::string text(const QString& value)
{
    return value.toStdString();
}

// The submixes a schedule makes, renames and removes: one on each of two channels.
int submixChannelOf(int number)
{
    return number == PeerSimulation::submixChannel + 1 ? number : PeerSimulation::submixChannel;
}

Submix sharedSubmix(const QString& name, int number = 0)
{
    return Submix({SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, submixChannelOf(number)}, 200, 127, 255,
                              false}},
                  name);
}

std::string mixerNameThing(int id)
{
    return "mixer " + std::to_string(id) + " name";
}

std::string mixerGroupThing(int id)
{
    return "mixer " + std::to_string(id) + " group";
}

std::string submixThing(int number)
{
    return "submix " + std::to_string(submixChannelOf(number));
}

std::string channelNameThing(int channel)
{
    return "channel " + std::to_string(channel) + " name";
}

const QString removed = QStringLiteral("(removed)");

std::string roleOf(const PeerRole& role)
{
    return role.isServer() ? "server" : role.isConnectedClient() ? "client" : "searching";
}

} // namespace

PeerLinkController::Settings SimulationPeriods::peer(int copy, const QString& folder) const
{
    PeerLinkController::Settings settings;
    settings.searchPeriod = shipped(settings.searchPeriod);
    settings.publishAhead = shipped(settings.publishAhead);
    settings.resignRestartDelay = shipped(settings.resignRestartDelay);
    settings.introductionDeadline = heardWithin(settings.introductionDeadline);
    settings.refusedRecheck = shipped(settings.refusedRecheck);
    settings.silentServerGrace = shipped(settings.silentServerGrace);
    settings.seekYieldedTo = shipped(settings.seekYieldedTo);
    settings.keepAlive.heartbeat = shipped(settings.keepAlive.heartbeat);
    settings.keepAlive.silence = silence();
    settings.leavingBound = shipped(settings.leavingBound);
    settings.listenAddress = QHostAddress(QHostAddress::LocalHost);
    settings.deviceName = QStringLiteral("copy%1").arg(copy);
    settings.latestEditsFile = folder + QStringLiteral("/PeerEdits.json");
    return settings;
}

std::chrono::milliseconds SimulationPeriods::promisedAfter(SimulationStepKind kind) const
{
    using Kind = SimulationStepKind;
    // Each promise holds one peer found silent, which takes longer here than divided.
    const std::chrono::milliseconds heardLater = silence() - shipped(PeerConnection::KeepAlive().silence);
    switch (kind) {
    case Kind::becomeServer:
    case Kind::vanish:
    case Kind::suspend:
    case Kind::sleep:
    case Kind::resume:
        return shipped(std::chrono::seconds(18)) + heardLater;
    default:
        return shipped(std::chrono::seconds(12)) + heardLater;
    }
}

std::string SimulationStep::describe() const
{
    static const char* const names[] = {"start",         "quit",          "kill",           "vanish",
                                        "cut",           "heal",          "suspend",        "resume",
                                        "become-server", "rename-mixer",  "regroup",        "rename-submix",
                                        "remove-submix", "rename-channel", "hear",          "await-clients",
                                        "await-serving", "await-published", "await-one-server",
                                        "await-kept",    "await-hub-name", "hold-link-port",
                                        "release-link-port", "set-clock", "restart-computer", "name-on-hub",
                                        "lose-kept-edits", "sleep", "forge", "save-every", "read-stores",
                                        "forge-stamp",
                                        "read-only-start", "make-writable", "await-folder"};
    std::ostringstream line;
    line << names[static_cast<int>(kind)] << " copy" << copy;
    if (kind == Kind::renameMixer || kind == Kind::regroup || kind == Kind::hear || kind == Kind::awaitClients
        || kind == Kind::renameChannel || kind == Kind::awaitKept || kind == Kind::awaitHubName
        || kind == Kind::setClock || kind == Kind::nameOnHub || kind == Kind::loseKeptEdits
        || kind == Kind::saveEvery || kind == Kind::forgeStamp
        || kind == Kind::readOnlyStart)
        line << " " << number;
    if (kind == Kind::renameSubmix || kind == Kind::removeSubmix)
        line << " " << submixChannelOf(number);
    if (!text.isEmpty())
        line << " \"" << kestrow::test::text(text) << "\"";
    if (kind == Kind::forgeStamp)
        line << " stamped " << stamp;
    if (after.count() > 0)
        line << ", then " << after.count() << " ms";
    return line.str();
}

std::string SimulatedValues::describe() const
{
    std::ostringstream line;
    for (const auto& [thing, value] : things)
        line << thing << "=\"" << text(value) << "\" ";
    line << "mixers";
    for (int id : mixers)
        line << " " << id;
    return line.str();
}

// Holds a copy's peer queue while the copy is suspended.
struct SimulatedCopy::Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool held = true;   // guarded by mutex
};

// A computer's steady clock, which stops while the computer sleeps.
class SimulatedCopy::SteadyClock {
public:
    Clock::time_point now() const
    {
        std::lock_guard lock(mutex_);
        return asleepSince_.value_or(Clock::now()) - slept_;
    }
    void sleep()
    {
        std::lock_guard lock(mutex_);
        if (!asleepSince_)
            asleepSince_ = Clock::now();
    }
    void wake()
    {
        std::lock_guard lock(mutex_);
        if (asleepSince_)
            slept_ += Clock::now() - *asleepSince_;
        asleepSince_.reset();
    }

private:
    mutable std::mutex mutex_;
    std::optional<Clock::time_point> asleepSince_;   // guarded by mutex_
    Clock::duration slept_{};                        // guarded by mutex_
};

SimulatedCopy::SimulatedCopy(int index, SimulatedDnsSd& dnsSd, LinkRelays& relays, SimulationPeriods periods)
    : index_(index)
    , dnsSd_(dnsSd)
    , relays_(relays)
    , periods_(periods)
    , udpPort_(freeUdpPort())
    // Their computers started ten minutes apart.
    , steady_(std::make_shared<SteadyClock>())
    , bootedAt_(SenderClock::bootClock() - (index + 1) * 600'000)
{
}

SimulatedCopy::~SimulatedCopy()
{
    quit();
}

std::string SimulatedCopy::name() const
{
    return "copy" + std::to_string(index_);
}

bool SimulatedCopy::start()
{
    SystemSettings settings;
    settings.dataFolder = folder();
    settings.userDefaultsFile = folder_.filePath(QStringLiteral("defaults.ini"));
    settings.autoSavePeriod = savePeriod_;
    settings.coordinator.connectionWatchPeriod = 100ms;
    settings.coordinator.userInteractionReset = userInteractionReset;
    // No rig answers: the mixers heard once stay as they are.
    settings.coordinator.mixerSilenceSeconds = 3600;
    settings.coordinator.subscribedMixerSilenceSeconds = 3600;
    settings.coordinator.hubSilenceSeconds = 3600;
    settings.link.address = QHostAddress(QHostAddress::LocalHost);
    settings.link.port = udpPort_;
    settings.link.retryDelay = 100ms;
    PeerLinkController::Settings peer = periods_.peer(index_, folder());
    peer.wallClock = [offset = wallOffset_] { return QDateTime::currentMSecsSinceEpoch() + offset->load(); };
    peer.bootId = QStringLiteral("%1-boot-%2").arg(QString::fromStdString(name())).arg(boots_);
    peer.bootClock = [bootedAt = bootedAt_] { return SenderClock::bootClock() - bootedAt; };
    peer.steadyClock = [steady = steady_] { return steady->now(); };
    settings.makePeerLink = [this, peer](const SessionSource& sessions) {
        auto link = std::make_unique<PeerLinkController>(
            sessions, [this] { return dnsSd_.make(index_); }, peer);
        peers_ = link.get();
        return link;
    };
    system_ = std::make_unique<KestrowSystem>(std::move(settings));
    return waitFor([&] { return system_->hasStarted(); }, 20s);
}

QString SimulatedCopy::folder() const
{
    return view_ ? view_->path() : folder_.path();
}

bool SimulatedCopy::startReadOnlyOn(const SimulatedCopy& other)
{
    if (system_)
        return false;
    const QString folder = other.folder_.path();
    view_ = std::make_unique<ReadOnlyView>(folder, folder + "-seen-by-" + QString::fromStdString(name()));
    if (!view_->made()) {
        view_.reset();
        return false;
    }
    return start();
}

bool SimulatedCopy::storesAll(std::chrono::milliseconds within)
{
    // A save written: the folder is held, and the take-over's own save is done.
    return system_ && waitFor([&] { return system_->workspace().saveSession(1s); }, within);
}

void SimulatedCopy::quit()
{
    resume();
    if (system_)
        system_->coordinator().applicationWillTerminate();
    system_.reset();
    peers_ = nullptr;
    view_.reset();
}

bool SimulatedCopy::kill()
{
    if (!system_)
        return true;
    const DiskAtKill disk(folder());
    resume();
    system_.reset();
    peers_ = nullptr;
    disk.putBack();
    view_.reset();
    return disk.isWhole();
}

std::optional<SimulatedValues> SimulatedCopy::readAlone(const std::function<bool(const SimulatedValues&)>& holds,
                                                        std::chrono::milliseconds within)
{
    if (system_)
        return std::nullopt;
    const DiskAtKill disk(folder_.path());
    if (!disk.isWhole())
        return std::nullopt;
    std::optional<SimulatedValues> read;
    if (start() && waitFor([&] { return system_->network().isSocketOpen(); }, 30s)) {
        peers_->inOrder([] {});
        waitFor([&] { return holds(values()); }, within);
        read = values();
    }
    system_.reset();
    peers_ = nullptr;
    disk.putBack();
    return read;
}

qint64 SimulatedCopy::wallClock() const
{
    return QDateTime::currentMSecsSinceEpoch() + wallOffset_->load();
}

void SimulatedCopy::loseKeptEdits(bool damaged)
{
    QFile file(folder_.filePath(QStringLiteral("PeerEdits.json")));
    if (!damaged) {
        file.remove();
        return;
    }
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write("[{\"thing\": ");
}

void SimulatedCopy::restartComputer()
{
    quit();
    ++boots_;
    bootedAt_ = SenderClock::bootClock();
}

// Bound without sharing: the link's own bind, which shares, is refused.
void SimulatedCopy::holdLinkPort(bool held)
{
    if (!held) {
        portHolder_.reset();
        return;
    }
    if (portHolder_)
        return;
    portHolder_ = std::make_unique<QUdpSocket>();
    if (!portHolder_->bind(QHostAddress::AnyIPv4, udpPort_, QUdpSocket::DontShareAddress))
        portHolder_.reset();
}

void SimulatedCopy::suspend()
{
    if (!system_ || suspended_)
        return;
    auto gate = std::make_shared<Gate>();
    suspended_ = gate;
    dnsSd_.runOnPeerQueue(index_, [gate] {
        std::unique_lock lock(gate->mutex);
        gate->opened.wait(lock, [&] { return !gate->held; });
    });
}

void SimulatedCopy::sleep()
{
    if (!system_ || suspended_)
        return;
    steady_->sleep();
    suspend();
}

void SimulatedCopy::resume()
{
    steady_->wake();
    if (!suspended_)
        return;
    {
        std::lock_guard lock(suspended_->mutex);
        suspended_->held = false;
    }
    suspended_->opened.notify_all();
    suspended_.reset();
}

PeerRole SimulatedCopy::role() const
{
    return peers_ ? peers_->state() : PeerRole::client(false);
}

SimulatedValues SimulatedCopy::values() const
{
    SimulatedValues values;
    if (!system_)
        return values;
    const std::shared_ptr<const Session> session = system_->workspace().sessionSnapshot();
    for (const Mixer& mixer : session->mixers) {
        values.mixers.insert(mixer.id);
        values.things[mixerNameThing(mixer.id)] = mixer.name;
        values.things[mixerGroupThing(mixer.id)] = QString::number(mixer.group);
    }
    for (const int channel : {PeerSimulation::submixChannel, PeerSimulation::submixChannel + 1}) {
        const Submix* submix = session->submix(sharedSubmix(QString(), channel).hashValue());
        values.things[submixThing(channel)] = submix ? submix->name : removed;
    }
    for (const InputChannel& channel : session->inputChannels) {
        if (channel.channelNumber >= PeerSimulation::firstChannel
            && channel.channelNumber < PeerSimulation::firstChannel + PeerSimulation::channelCount)
            values.things[channelNameThing(static_cast<int>(channel.channelNumber))] = channel.name.value_or(QString());
    }
    return values;
}

std::set<QString> SimulatedCopy::keptThings() const
{
    QFile file(folder() + QStringLiteral("/PeerEdits.json"));
    std::set<QString> things;
    if (!file.open(QIODevice::ReadOnly))
        return things;
    for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array())
        things.insert(entry.toObject().value(LatestEditsFile::thingKey).toString());
    return things;
}

PeerSimulation::PeerSimulation(int copies, SimulationPeriods periods)
    : periods_(periods)
    , dnsSd_(periods.recordLife(), periods.nameCheck(), periods.probing(),
             [this](int from, int to, std::uint16_t port) { return relays_.route(from, to, port); })
{
    ticks_.setInterval(20ms);
    QObject::connect(&ticks_, &QTimer::timeout, [this] { dnsSd_.tick(); });
    ticks_.start();
    rig_.setInterval(rigReportPeriod);
    QObject::connect(&rig_, &QTimer::timeout, [this] { reportAgain(); });
    rig_.start();
    for (int index = 0; index < copies; ++index)
        copies_.push_back(std::make_unique<SimulatedCopy>(index, dnsSd_, relays_, periods));
}

PeerSimulation::~PeerSimulation()
{
    rig_.stop();
    copies_.clear();
}

void PeerSimulation::note(const std::string& line)
{
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began_).count();
    log_.push_back(std::to_string(at) + " ms: " + line);
}

void PeerSimulation::prepare()
{
    for (auto& copy : copies_) {
        dnsSd_.setSide(copy->index(), copy->index() + 1);
        relays_.setSide(copy->index(), copy->index() + 1);
        if (!copy->start()) {
            faults_.push_back(copy->name() + " never read its store");
            continue;
        }
        for (int id = firstMixer; id < firstMixer + mixerCount; ++id)
            hear(*copy, id);
    }
    for (int id = firstMixer; id < firstMixer + mixerCount; ++id) {
        heard_.insert(id);
        rigSides_[id] = 0;
    }
    for (auto& copy : copies_) {
        waitFor([&] { return copy->values().mixers.size() >= mixerCount; });
        stop(*copy);
        dnsSd_.setSide(copy->index(), 0);
        relays_.setSide(copy->index(), 0);
    }
    note("prepared " + std::to_string(copies_.size()) + " copies, each holding the rig's mixers");
}

// A mixer reports what it holds: a copy that holds it already hears its own record.
void PeerSimulation::hear(SimulatedCopy& copy, int id)
{
    const auto mixerID = static_cast<std::uint16_t>(id);
    const Session session = copy.system().workspace().session();
    const Mixer* held = session.mixer(mixerID);
    Mixer reported = held ? *held : Mixer(QStringLiteral("Mixer"), MixerType::KestrowMixer, mixerID);
    if (const auto group = rigGroups_.find(id); group != rigGroups_.end())
        reported.group = group->second;
    copy.system().coordinator().receivedMixerData(reported);
}

int PeerSimulation::sideOf(int copy) const
{
    if (alone_.count(copy))
        return -1 - copy;
    return apart_.count(copy) ? copy + 1 : 0;
}

// Only to the copies on its side that lack the mixer or hold another group:
// a report of what a copy holds changes nothing.
void PeerSimulation::reportAgain()
{
    for (const auto& [id, side] : rigSides_) {
        const auto group = rigGroups_.find(id);
        for (auto& copy : copies_) {
            if (!copy->isRunning() || copy->isSuspended() || !copy->system().hasStarted() || sideOf(copy->index()) != side)
                continue;
            const SimulatedValues held = copy->values();
            if (!held.mixers.count(id)
                || (group != rigGroups_.end() && held.things.at(mixerGroupThing(id)) != QString::number(group->second)))
                hear(*copy, id);
        }
    }
    if (hubReports_)
        reportHubNames();
}

// The hub, on the main side, reports the names it holds to the servers there
// and then takes the names a server holds, as that server sends them: what
// it reports is a report behind.
void PeerSimulation::reportHubNames()
{
    for (auto& copy : copies_) {
        if (!copy->isRunning() || copy->isSuspended() || !copy->system().hasStarted() || sideOf(copy->index()) != 0
            || !copy->role().isServer())
            continue;
        for (const auto& [channel, name] : hubNames_)
            copy->system().coordinator().receivedInputChannelNames(channel, 1, {name});
        const SimulatedValues held = copy->values();
        for (int channel = firstChannel; channel < firstChannel + channelCount; ++channel) {
            if (const auto named = held.things.find(channelNameThing(channel)); named != held.things.end())
                hubNames_[channel] = named->second;
        }
        return;
    }
}

// A copy that takes a folder it read takes in what the owner stored of each
// thing unless its own session changed that thing since it read it: then its
// own stays, whenever the owner's was made. Every other copy's edit of such a
// thing made while it ran there may be lost, every copy and store alike.
// Its own session counts changed where it shows another value than it or the
// owner showed as it started (its start may lay its kept edits over the read).
void PeerSimulation::noteTakenIn(SimulatedCopy& copy)
{
    const auto run = readOnly_.find(copy.index());
    if (run == readOnly_.end() || run->second.tookFolder)
        return;
    run->second.tookFolder = true;
    // The owner's PeerEdits.json is written now by a copy of another boot,
    // which cannot tell when the owner's entries were made: as after a
    // restart of the owner's computer, they are ordered by their stamps.
    booted_[run->second.owner] = Clock::now();
    const SimulatedValues now = copy.values();
    for (auto& [thing, made] : edits_) {
        const auto shown = now.things.find(thing);
        const auto read = run->second.read.things.find(thing);
        const auto stored = run->second.stored.things.find(thing);
        const bool changed = shown != now.things.end()
                             && ((read != run->second.read.things.end() && read->second != shown->second)
                                 || (stored != run->second.stored.things.end() && stored->second != shown->second)
                                 || std::any_of(made.begin(), made.end(), [&](const Edit& edit) {
                                        return edit.copy == copy.index() && edit.madeAt >= run->second.since;
                                    }));
        for (Edit& edit : made) {
            if (changed && edit.copy != copy.index() && edit.madeAt >= run->second.since)
                edit.keptNowhere = true;
        }
    }
}

void PeerSimulation::stop(SimulatedCopy& copy, bool saving)
{
    // Another copy's folder: its own PeerEdits.json stays as it was.
    const bool away = copy.isOnAnotherFolder();
    // It wrote its owner's PeerEdits.json too, last.
    if (const auto run = readOnly_.find(copy.index()); run != readOnly_.end()) {
        keptAtStop_.erase(run->second.owner);
        readOnly_.erase(run);
    }
    const std::set<QString> before = keptAtStop_[copy.index()];
    if (!saving) {
        noteEditsKeptNowhere(copy);
        keptAtKill_[copy.index()] = keptOwnEdits(copy);
    } else {
        keptAtKill_.erase(copy.index());
    }
    if (std::vector<HeldSpan>& spans = held_[copy.index()]; !spans.empty() && !spans.back().to)
        spans.back().to = Clock::now();
    stamps_.stopped(copy.index());
    if (saving)
        copy.quit();
    else if (!copy.kill())
        faults_.push_back(copy.name() + "'s store could not be read at its kill");
    if (away)
        return;
    const std::set<QString> kept = copy.keptThings();
    for (const QString& thing : before) {
        if (!kept.count(thing))
            faults_.push_back(copy.name() + "'s PeerEdits.json lost its edit of " + text(thing) + " at a stop");
    }
    keptAtStop_[copy.index()] = kept;
}

Clock::duration PeerSimulation::ranBetween(int copy, Clock::time_point since, Clock::time_point until) const
{
    Clock::duration ran = until - since;
    if (const auto spans = held_.find(copy); spans != held_.end()) {
        for (const HeldSpan& span : spans->second) {
            const Clock::time_point from = std::max(span.from, since);
            const Clock::time_point to = std::min(span.to.value_or(until), until);
            if (to > from)
                ran -= to - from;
        }
    }
    return ran;
}

// Its peer thread writes the kept edits file once a period: an edit made
// less than that before the kill, the time its peer thread was held left
// out, may be missing from it, and with it from every copy but one that had
// heard it.
void PeerSimulation::noteEditsKeptNowhere(SimulatedCopy& copy)
{
    const Clock::time_point now = Clock::now();
    for (auto& [thing, made] : edits_) {
        for (Edit& edit : made) {
            if (edit.copy != copy.index() || edit.keptNowhere
                || ranBetween(edit.copy, edit.madeAt, now) >= PeerLinkController::latestEditsPeriod)
                continue;
            // Heard: another copy shows it now, and showed another value as it was made.
            edit.keptNowhere = std::none_of(copies_.begin(), copies_.end(), [&](const auto& other) {
                if (other.get() == &copy || !other->isRunning())
                    return false;
                const SimulatedValues held = other->values();
                const auto shown = held.things.find(thing);
                const auto before = edit.shownElsewhere.find(other->index());
                return shown != held.things.end() && shown->second == edit.value
                    && (before == edit.shownElsewhere.end() || before->second != edit.value);
            });
        }
    }
}

// The kept edits file is written once a period: an edit made on the copy at
// least that long before the kill, its peer thread's held time left out, is
// in it or in the store, and its start lays it over what the store read.
// Shown at the kill, it is the copy's latest of its thing. A removal may
// repeat another's, so only names count.
std::map<std::string, QString> PeerSimulation::keptOwnEdits(const SimulatedCopy& copy) const
{
    std::map<std::string, QString> kept;
    const Clock::time_point now = Clock::now();
    const SimulatedValues shown = copy.values();
    for (const auto& [thing, made] : edits_) {
        const auto value = shown.things.find(thing);
        if (value == shown.things.end() || value->second == removed)
            continue;
        const auto latest =
            std::find_if(made.rbegin(), made.rend(), [&](const Edit& edit) { return edit.value == value->second; });
        if (latest != made.rend() && latest->copy == copy.index() && !latest->forged
            && ranBetween(copy.index(), latest->madeAt, now) >= PeerLinkController::latestEditsPeriod)
            kept[thing] = value->second;
    }
    return kept;
}

namespace {

// Of `kept`, what `read` lacks, one a line. A mixer's name waits for the
// mixer, which the store may lack if it was heard since its last save: the
// rig reports it again.
std::vector<std::string> lostOf(const std::map<std::string, QString>& kept, const SimulatedValues& read)
{
    std::vector<std::string> lost;
    for (const auto& [thing, value] : kept) {
        const auto got = read.things.find(thing);
        if (got == read.things.end() && thing.rfind("mixer ", 0) == 0)
            continue;
        if (got == read.things.end() || got->second != value)
            lost.push_back(thing + " \"" + text(got == read.things.end() ? QStringLiteral("(none)") : got->second)
                           + "\", not its own \"" + text(value) + "\"");
    }
    return lost;
}

} // namespace

void PeerSimulation::readStoresAlone()
{
    for (const auto& [index, kept] : keptAtKill_) {
        SimulatedCopy& copy = *copies_.at(static_cast<std::size_t>(index));
        if (copy.isRunning())
            continue;
        alone_.insert(index);
        dnsSd_.setSide(index, sideOf(index));
        relays_.setSide(index, sideOf(index));
        const std::optional<SimulatedValues> read = copy.readAlone(
            [&kept](const SimulatedValues& values) { return lostOf(kept, values).empty(); }, 5s);
        alone_.erase(index);
        dnsSd_.setSide(index, sideOf(index));
        relays_.setSide(index, sideOf(index));
        if (!read) {
            faults_.push_back(copy.name() + "'s store could not be read alone after its kill");
            continue;
        }
        for (const std::string& lost : lostOf(kept, *read))
            faults_.push_back("the store of " + copy.name() + ", read alone after its kill, holds " + lost);
    }
    keptAtKill_.clear();
}

void PeerSimulation::run(const SimulationSchedule& schedule)
{
    for (const SimulationStep& step : schedule) {
        perform(step);
        runEventsFor(step.after);
    }
}

void PeerSimulation::noteEdit(SimulatedCopy& maker, const std::string& thing, const QString& value,
                              const std::optional<StampBounds::Range>& forged)
{
    const Clock::time_point now = Clock::now();
    std::vector<Edit>& made = edits_[thing];
    const bool crosses = !made.empty()
                         && now - made.back().madeAt
                                <= (made.back().copy == maker.index() ? editResolution : periods_.crossingWindow());
    std::optional<std::size_t> over;
    const SimulatedValues showing = maker.values();
    const auto shown = showing.things.find(thing);
    for (std::size_t index = made.size(); !forged && shown != showing.things.end() && index-- > 0;) {
        if (made[index].value == shown->second) {
            over = index;
            break;
        }
    }
    std::map<int, QString> elsewhere;
    for (const auto& other : copies_) {
        if (other.get() != &maker && other->isRunning())
            elsewhere[other->index()] = other->values().things[thing];
    }
    const qint64 wall = maker.wallClock();
    const StampBounds::Range stamp =
        forged ? *forged
               : stamps_.made(maker.index(), thing, wall, over ? std::optional(made[*over].stamp) : std::nullopt);
    made.push_back(Edit{value, now, wall, maker.index(), crosses, over,
                        shown != showing.things.end() ? shown->second : QString(), std::move(elsewhere), false,
                        stamp, forged.has_value()});
}

// Sent as a client's live edit, which its server takes and passes on to
// every client, the forger's own copy too: on the copy's connection, or where
// it serves, on one of its clients'. A stamp too large for the edits made
// over it to go past on the wire is none: the server stamps the edit by its
// clock.
bool PeerSimulation::forgeStamp(const SimulationStep& step)
{
    const auto linked = [&](const SimulatedCopy& copy) {
        return copy.isRunning() && !copy.isSuspended() && sideOf(copy.index()) == sideOf(step.copy);
    };
    for (auto& server : copies_) {
        if (!linked(*server) || !server->role().isServer())
            continue;
        std::vector<SimulatedCopy*> clients;
        for (auto& client : copies_) {
            if (linked(*client) && client->role().isConnectedClient())
                clients.insert(client->index() == step.copy ? clients.begin() : clients.end(), client.get());
        }
        const std::string thing = channelNameThing(step.number);
        const qint64 wall = server->wallClock();
        for (SimulatedCopy* client : clients) {
            if (!relays_.inject(client->index(), server->index(),
                                forged_stamp::rename(step.number, step.text, step.stamp, wall)))
                continue;
            noteEdit(*server, thing, step.text,
                     step.stamp < peer_messages::stampsBelow
                         ? stamps_.heard(thing, step.stamp, step.stamp)
                         : stamps_.heard(thing, wall, wall + StampBounds::readingSlack));
            return true;
        }
    }
    return false;
}

void PeerSimulation::perform(const SimulationStep& step)
{
    using Kind = SimulationStep::Kind;
    SimulatedCopy& copy = *copies_.at(static_cast<std::size_t>(step.copy));
    std::string line = step.describe();
    const auto edit = [&](const std::string& thing, const QString& value) { noteEdit(copy, thing, value, std::nullopt); };
    const bool ran = copy.isRunning();
    const bool acting = step.kind != Kind::start && step.kind != Kind::resume && step.kind != Kind::heal
                        && step.kind != Kind::cut && step.kind != Kind::awaitClients
                        && step.kind != Kind::awaitServing && step.kind != Kind::awaitPublished
                        && step.kind != Kind::awaitOneServer && step.kind != Kind::awaitKept
                        && step.kind != Kind::awaitHubName && step.kind != Kind::holdLinkPort
                        && step.kind != Kind::releaseLinkPort && step.kind != Kind::setClock
                        && step.kind != Kind::restartComputer && step.kind != Kind::nameOnHub
                        && step.kind != Kind::loseKeptEdits && step.kind != Kind::forge
                        && step.kind != Kind::saveEvery && step.kind != Kind::readStores
                        && step.kind != Kind::readOnlyStart && step.kind != Kind::makeWritable;
    // A held copy is killed as a stopped process is; it does nothing else.
    if (acting && (!copy.isRunning() || (copy.isSuspended() && step.kind != Kind::kill))) {
        note(line + " (skipped: not running)");
        return;
    }
    switch (step.kind) {
    case Kind::start:
        if (copy.isRunning())
            break;
        relays_.setVanished(step.copy, false);
        keptAtKill_.erase(step.copy);
        if (!copy.start())
            faults_.push_back(copy.name() + " never read its store at a start");
        for (auto& [reader, run] : readOnly_) {
            if (run.owner == step.copy)
                run.stored = copy.values();
        }
        break;
    case Kind::quit:
        stop(copy);
        break;
    case Kind::kill:
        relays_.reset(step.copy);
        stop(copy, false);
        break;
    case Kind::vanish:
        dnsSd_.vanishNext(step.copy);
        relays_.setVanished(step.copy, true);
        stop(copy, false);
        break;
    case Kind::cut:
    case Kind::heal: {
        const int side = step.kind == Kind::cut ? step.copy + 1 : 0;
        if (step.kind == Kind::cut)
            apart_.insert(step.copy);
        else
            apart_.erase(step.copy);
        dnsSd_.setSide(step.copy, side);
        relays_.setSide(step.copy, side);
        break;
    }
    case Kind::suspend:
        if (copy.isSuspended())
            break;
        copy.suspend();
        if (copy.isSuspended())
            held_[step.copy].push_back(HeldSpan{Clock::now(), std::nullopt});
        break;
    case Kind::sleep:
        copy.sleep();
        break;
    case Kind::forge:
        relays_.setForger(step.copy);
        break;
    case Kind::saveEvery:
        copy.setSavePeriod(std::chrono::milliseconds(step.number));
        break;
    case Kind::forgeStamp:
        if (!forgeStamp(step))
            line += " (skipped: no server)";
        break;
    case Kind::readStores:
        readStoresAlone();
        break;
    case Kind::readOnlyStart: {
        SimulatedCopy& owner = *copies_.at(static_cast<std::size_t>(step.number));
        if (copy.isRunning() || owner.isRunning())
            break;
        relays_.setVanished(step.copy, false);
        keptAtKill_.erase(step.copy);
        if (!copy.startReadOnlyOn(owner)) {
            note(line + (copy.isRunning() ? "" : " (skipped: no read-only view)"));
            if (copy.isRunning())
                faults_.push_back(copy.name() + " never read its store at a start");
            return;
        }
        // Two copies write the owner's PeerEdits.json now, and the last write stays.
        keptAtStop_.erase(step.number);
        readOnly_[step.copy] = ReadOnlyRun{step.number, Clock::now(), copy.values(), {}, false};
        break;
    }
    case Kind::makeWritable:
        copy.makeWritable();
        break;
    case Kind::awaitFolder:
        if (!copy.isOnAnotherFolder())
            break;
        if (!copy.storesAll(30s))
            faults_.push_back(copy.name() + " never took the data folder it started on read-only");
        noteTakenIn(copy);
        break;
    case Kind::resume:
        if (std::vector<HeldSpan>& spans = held_[step.copy]; copy.isSuspended() && !spans.empty())
            spans.back().to = Clock::now();
        copy.resume();
        break;
    case Kind::becomeServer:
        copy.peers().becomeServer();
        break;
    case Kind::holdLinkPort:
        copy.holdLinkPort(true);
        if (!copy.isLinkPortHeld())
            faults_.push_back("the port of " + copy.name() + "'s hardware link could not be held");
        break;
    case Kind::releaseLinkPort:
        copy.holdLinkPort(false);
        // Until the link has opened at its next try, and the peer link has
        // taken the start it was told then.
        if (copy.isRunning()) {
            if (waitFor([&] { return copy.system().network().isSocketOpen(); }, 30s))
                copy.peers().inOrder([] {});
            else
                line += " (not reached)";
        }
        break;
    case Kind::renameMixer:
    case Kind::regroup: {
        const Session session = copy.system().workspace().session();
        const Mixer* held = session.mixer(static_cast<std::uint16_t>(step.number));
        if (!held) {
            line += " (skipped: the copy holds no such mixer)";
            break;
        }
        Mixer changed = *held;
        if (step.kind == Kind::renameMixer) {
            changed.name = step.text;
            edit(mixerNameThing(step.number), step.text);
            copy.system().coordinator().mixerNameChanged(changed);
        } else {
            changed.group = step.text.toInt();
            // The mixer takes the group from a copy that reaches it, and reports it from then on.
            if (rigSides_.count(step.number) && rigSides_[step.number] == sideOf(step.copy))
                rigGroups_[step.number] = changed.group;
            if (!copy.system().coordinator().mixerGroupChanged(changed))
                faults_.push_back("a regroup was refused: " + line);
        }
        break;
    }
    case Kind::renameSubmix:
        edit(submixThing(step.number), step.text);
        copy.system().coordinator().submixNameChanged(sharedSubmix(step.text, step.number));
        break;
    case Kind::removeSubmix: {
        const Session session = copy.system().workspace().session();
        const Submix* held = session.submix(sharedSubmix(QString(), step.number).hashValue());
        if (!held) {
            line += " (skipped: the copy holds no such submix)";
            break;
        }
        edit(submixThing(step.number), removed);
        copy.system().coordinator().submixDeleted(*held);
        break;
    }
    case Kind::renameChannel:
        edit(channelNameThing(step.number), step.text);
        copy.system().coordinator().inputChannelUpdated(InputChannel{step.text, ChannelMode::mono, step.number});
        break;
    case Kind::setClock:
        copy.setClockBy(std::chrono::seconds(step.number));
        break;
    case Kind::restartComputer:
        if (copy.isRunning())
            stop(copy);
        copy.restartComputer();
        booted_[step.copy] = Clock::now();
        break;
    case Kind::nameOnHub:
        hubNames_[step.number] = step.text;
        break;
    case Kind::loseKeptEdits:
        if (copy.isRunning()) {
            line += " (skipped: running)";
            break;
        }
        copy.loseKeptEdits(step.number == 1);
        // Lost by the world, not by the copy.
        keptAtStop_.erase(step.copy);
        keptAtKill_.erase(step.copy);
        break;
    case Kind::hear:
        heard_.insert(step.number);
        rigSides_[step.number] = sideOf(step.copy);
        for (auto& other : copies_) {
            if (other->isRunning() && !other->isSuspended() && sideOf(other->index()) == sideOf(step.copy))
                hear(*other, step.number);
        }
        break;
    case Kind::awaitClients:
        // A client counts once the server has read its introduction, which
        // dates the edits it sends by their writing.
        if (!waitFor(
                [&] {
                    if (!copy.isRunning() || !copy.role().isServer())
                        return false;
                    const std::map<int, AppDevice> devices = copy.peers().devices();
                    return devices.size() == static_cast<std::size_t>(step.number) + 1
                           && std::all_of(devices.begin(), devices.end(),
                                          [](const auto& device) { return device.second.deviceName.has_value(); });
                },
                30s))
            line += " (not reached)";
        break;
    case Kind::awaitPublished:
        if (!waitFor([&] { return copy.isRunning() && copy.peers().publishedName(); }, 30s))
            line += " (not reached)";
        break;
    case Kind::awaitOneServer: {
        // The check at the end, made while nothing is started again: a copy
        // that comes back may end a fault of the others.
        const auto promisedBy = [&] {
            const Clock::time_point settleBy = settleBy_ + SimulationPeriods::machineSlack;
            return settleBy + stalls_.lengthening(settleFrom_, settleBy, Clock::now());
        };
        waitFor([&] { return !rolesFault() || Clock::now() > promisedBy(); }, 10min);
        if (const std::optional<std::string> fault = rolesFault())
            faults_.push_back("no one server by the bound of the events before it: " + *fault + " at " + line);
        break;
    }
    case Kind::awaitServing:
        if (!waitFor(
                [&] {
                    return copy.isRunning() && (copy.role().isServer() || copy.role().isConnectedClient());
                },
                30s))
            line += " (not reached)";
        break;
    case Kind::awaitKept:
        if (!waitFor([&] { return copy.isRunning() && copy.keptThings().count(EditOrder::channelThing(step.number)); }, 30s))
            line += " (not reached)";
        break;
    case Kind::awaitHubName:
        if (!waitFor(
                [&] {
                    const auto held = hubNames_.find(step.number);
                    return held != hubNames_.end() && held->second == step.text;
                },
                30s))
            line += " (not reached)";
        break;
    }
    // The rig's reports, the edits and the waits are no events of the
    // election; a link let open starts its peer link.
    if (step.kind <= Kind::becomeServer || step.kind == Kind::releaseLinkPort || step.kind == Kind::sleep
        || (step.kind == Kind::restartComputer && ran)) {
        const Clock::time_point now = Clock::now();
        lastEvent_ = now;
        // A request to serve made across a cut, or cut off as it went, may be
        // lost: the two servers then end with one as after any healed split,
        // by the heal's bound.
        if (step.kind == Kind::becomeServer) {
            lostRequest_ = lostRequest_ || !apart_.empty();
            lastHandOver_ = now;
        }
        if (step.kind == Kind::cut && now - lastHandOver_ < periods_.promisedAfter(Kind::becomeServer))
            lostRequest_ = true;
        if (const Clock::time_point promised = now + periods_.promisedAfter(step.kind); promised > settleBy_) {
            settleBy_ = promised;
            settleFrom_ = now;
        }
    }
    note(line);
}

std::string PeerSimulation::snapshot()
{
    std::ostringstream line;
    for (auto& copy : copies_) {
        line << copy->name() << ": ";
        if (!copy->isRunning()) {
            line << "stopped\n";
            continue;
        }
        line << roleOf(copy->role()) << (copy->isSuspended() ? " (suspended)" : "") << "; "
             << copy->values().describe() << "\n";
    }
    return line.str();
}

std::optional<std::string> PeerSimulation::rolesFault()
{
    std::vector<SimulatedCopy*> servers;
    std::size_t running = 0;
    for (auto& copy : copies_) {
        if (!copy->isRunning())
            continue;
        ++running;
        const PeerRole role = copy->role();
        if (role.isServer())
            servers.push_back(copy.get());
        else if (!role.isConnectedClient())
            return copy->name() + " is searching";
    }
    if (servers.size() != 1)
        return std::to_string(servers.size()) + " servers";
    std::set<QString> named;
    for (const auto& [key, device] : servers.front()->peers().devices())
        named.insert(device.deviceName.value_or(QString()));
    std::string missing;
    for (auto& copy : copies_) {
        if (copy->isRunning() && copy.get() != servers.front()
            && !named.count(QString::fromStdString(copy->name())))
            missing += " " + copy->name();
    }
    if (!missing.empty())
        return "the server names no client" + missing;
    if (named.size() != running)
        return "the server holds " + std::to_string(named.size()) + " records for " + std::to_string(running) + " copies";
    return std::nullopt;
}

SimulatedValues PeerSimulation::expected() const
{
    SimulatedValues values;
    for (const auto& [thing, made] : edits_)
        values.things[thing] = made.back().value;
    for (const auto& [id, group] : rigGroups_)
        values.things[mixerGroupThing(id)] = QString::number(group);
    values.mixers = heard_;
    return values;
}

std::vector<std::string> PeerSimulation::valueFaults(SimulatedCopy& copy, const std::string& where, bool alone)
{
    std::vector<std::string> faults;
    const SimulatedValues held = copy.values();
    for (const auto& [thing, value] : expected().things) {
        const auto found = held.things.find(thing);
        const QString got = found == held.things.end() ? QStringLiteral("(none)") : found->second;
        const auto made = edits_.find(thing);
        const std::set<QString> may = made != edits_.end() ? mayEndOn(made->second) : std::set<QString>{value};
        if (may.size() > 1) {
            if (!may.count(got)) {
                faults.push_back(where + " holds " + thing + " \"" + text(got) + "\", none of the edits that may stay");
            } else if (const auto ended = endedOn_.emplace(thing, got).first;
                       ended->second != got && !(alone && laidOverByStamps(made->second, copy.index(), got, ended->second))) {
                faults.push_back(where + " holds " + thing + " \"" + text(got) + "\", another copy \""
                                 + text(ended->second) + "\"");
            }
        } else if (!may.count(got)) {
            faults.push_back(where + " holds " + thing + " \"" + text(got) + "\", not the latest \""
                             + text(*may.begin()) + "\"");
        }
    }
    for (int id : heard_) {
        if (!held.mixers.count(id))
            faults.push_back(where + " lacks mixer " + std::to_string(id));
    }
    return faults;
}

// A copy started alone lays an edit its file kept over the value its store
// holds by their stamps once it cannot tell when that edit was made (another
// boot's, or written by a copy of another boot): its store may end on such an
// edit, unless it is certainly stamped below the later one the running
// copies kept by when each was made.
bool PeerSimulation::laidOverByStamps(const std::vector<Edit>& made, int copy, const QString& laid,
                                      const QString& kept) const
{
    const auto booted = booted_.find(copy);
    if (booted == booted_.end())
        return false;
    for (const Edit& over : made) {
        if (over.value != laid || booted->second <= over.madeAt)
            continue;
        for (const Edit& later : made) {
            if (later.value == kept && later.madeAt > over.madeAt && !over.stamp.certainlyBelow(later.stamp))
                return true;
        }
    }
    return false;
}

// An edit made on a copy that showed another edit of its thing stands over
// that one, whatever the clocks read and whichever computers started again.
// Where no computer started again since the thing's first edit, every copy
// can tell when each edit was made: the latest stays, or of edits that
// crossed on their way any one. Else of edits made apart either may stay, by
// the clocks of their copies, but never one an edit was made over.
// An edit kept nowhere may be lost: the thing may then end as if it had
// never been made.
std::set<QString> PeerSimulation::mayEndOn(const std::vector<Edit>& made) const
{
    std::set<QString> values = mayEndOn(made, std::vector<bool>(made.size(), false));
    std::vector<bool> lost(made.size(), false);
    for (std::size_t index = 0; index < made.size(); ++index)
        lost[index] = made[index].keptNowhere;
    if (std::find(lost.begin(), lost.end(), true) != lost.end())
        values.merge(mayEndOn(made, lost));
    return values;
}

std::set<QString> PeerSimulation::mayEndOn(const std::vector<Edit>& made, const std::vector<bool>& dropped) const
{
    std::vector<bool> overtaken(made.size(), false);
    for (std::size_t index = 0; index < made.size(); ++index) {
        if (dropped[index])
            continue;
        for (auto over = made[index].madeOver; over && !overtaken[*over]; over = made[*over].madeOver)
            overtaken[*over] = true;
    }
    const bool restarted = std::any_of(booted_.begin(), booted_.end(),
                                       [&](const auto& booted) { return booted.second > made.front().madeAt; });
    std::set<std::size_t> may;
    std::optional<std::size_t> last;
    for (std::size_t index = 0; index < made.size(); ++index) {
        if (dropped[index])
            continue;
        last = index;
        if (restarted && !overtaken[index] && !stampedBelowAnother(made, dropped, index))
            may.insert(index);
    }
    if (!last)
        return {made.front().shownBefore};
    if (!restarted)
        may = {*last};
    std::set<QString> values;
    for (std::size_t index : may) {
        values.insert(made[index].value);
        while (index > 0 && made[index].crossesEarlier && !overtaken[index - 1] && !dropped[index - 1])
            values.insert(made[--index].value);
    }
    return values;
}

// Of edits made apart whose time no copy can tell any more, the one stamped
// later stays: an edit certainly stamped below one made after it is gone, and
// below one made before it once every computer started again since that one
// was made, as then no copy orders the two by when they were made.
bool PeerSimulation::stampedBelowAnother(const std::vector<Edit>& made, const std::vector<bool>& dropped,
                                         std::size_t index) const
{
    const auto untold = [&](const Edit& edit) {
        return std::all_of(copies_.begin(), copies_.end(), [&](const auto& copy) {
            const auto booted = booted_.find(copy->index());
            return booted != booted_.end() && booted->second > edit.madeAt;
        });
    };
    for (std::size_t other = 0; other < made.size(); ++other) {
        if (other != index && !dropped[other] && (other > index || untold(made[other]))
            && made[index].stamp.certainlyBelow(made[other].stamp))
            return true;
    }
    return false;
}

std::vector<std::string> PeerSimulation::settleAndCheck(SettleOptions options)
{
    using Kind = SimulationStepKind;
    if (options.startStopped) {
        for (auto& copy : copies_) {
            if (copy->isSuspended())
                perform(SimulationStep{SimulationStep::Kind::resume, copy->index()});
            if (copy->isLinkPortHeld())
                perform(SimulationStep{SimulationStep::Kind::releaseLinkPort, copy->index()});
            if (apart_.count(copy->index()))
                perform(SimulationStep{SimulationStep::Kind::heal, copy->index()});
            if (!copy->isRunning())
                perform(SimulationStep{SimulationStep::Kind::start, copy->index()});
        }
        // The rig goes on reporting its mixers, to every copy now, also to
        // one that takes no newcomer while its user has just edited.
        runEventsFor(2 * userInteractionReset);
        for (const int id : heard_)
            perform(SimulationStep{SimulationStep::Kind::hear, 0, id});
    }
    endedOn_.clear();
    const Clock::time_point settleBy = settleBy_ + SimulationPeriods::machineSlack;
    // Quiet for as long as the last event may take to settle: a change after
    // that is one beyond its bound.
    const SettleWatch watch({.lastEvent = lastEvent_,
                             .settleBy = settleBy,
                             .boundFrom = settleFrom_,
                             .stalls = &stalls_,
                             .watchUntil = Clock::now(),
                             .quiet = std::max(periods_.promisedAfter(Kind::start),
                                               std::chrono::duration_cast<std::chrono::milliseconds>(settleBy - lastEvent_)),
                             .cap = lastEvent_ + 60s,
                             .step = 25ms},
                            [this](std::chrono::milliseconds time) { runEventsFor(time); },
                            [this] { return SettleWatch::Look{snapshot(), rolesFault()}; });
    note(watch.settledLine());
    std::vector<std::string> faults = faults_;
    faults_.clear();
    const std::vector<std::string> unsettled =
        watch.faults(lostRequest_ ? " (a request to serve may have been lost)" : "");
    faults.insert(faults.end(), unsettled.begin(), unsettled.end());
    for (auto& copy : copies_) {
        if (copy->isRunning()) {
            const std::vector<std::string> found = valueFaults(*copy, copy->name());
            faults.insert(faults.end(), found.begin(), found.end());
        }
    }
    if (!options.stores)
        return faults;
    // Each store alone: the copy started again on a side of its own serves
    // what it kept.
    note("each copy started again alone");
    for (auto& copy : copies_) {
        if (copy->isRunning())
            stop(*copy);
        dnsSd_.setSide(copy->index(), copy->index() + 1);
        relays_.setSide(copy->index(), copy->index() + 1);
    }
    for (auto& copy : copies_) {
        if (!copy->start())
            faults.push_back(copy->name() + " never read its store when started alone");
    }
    waitFor([&] {
        return std::all_of(copies_.begin(), copies_.end(),
                           [](const auto& copy) { return copy->isRunning() && copy->role().isServer(); });
    }, 30s);
    runEventsFor(periods_.nameCheck());
    for (auto& copy : copies_) {
        if (copy->isRunning()) {
            const std::vector<std::string> found = valueFaults(*copy, "the store of " + copy->name(), true);
            faults.insert(faults.end(), found.begin(), found.end());
        }
        stop(*copy);
        dnsSd_.setSide(copy->index(), 0);
        relays_.setSide(copy->index(), 0);
    }
    faults.insert(faults.end(), faults_.begin(), faults_.end());
    faults_.clear();
    return faults;
}

std::string PeerSimulation::report()
{
    std::ostringstream text;
    for (const std::string& line : log_)
        text << "  " << line << "\n";
    text << snapshot();
    text << "latest edits: " << expected().describe() << "\n";
    return text.str();
}

std::string PeerSimulation::failure(const std::string& what, const std::vector<std::string>& faults)
{
    std::ostringstream text;
    text << what << " fails:\n";
    for (const std::string& fault : faults)
        text << "  " << fault << "\n";
    text << "what happened:\n" << report();
    return text.str();
}

int PeerSimulation::copiesFor(std::uint32_t seed)
{
    return 3 + static_cast<int>(seed % 3);
}

// Every draw is taken from mt19937 alone, whose sequence the standard fixes,
// so a seed gives the same schedule with any library.
SimulationSchedule PeerSimulation::randomSchedule(std::uint32_t seed, int copies, SimulationPeriods periods,
                                                 ScheduleDraws draws)
{
    using Kind = SimulationStep::Kind;
    std::mt19937 draw(seed);
    const auto below = [&](int bound) { return static_cast<int>(draw() % static_cast<std::uint32_t>(bound)); };
    const std::chrono::milliseconds search = periods.peer(0, QString()).searchPeriod;
    const std::chrono::milliseconds pauses[] = {0ms, 20ms, search / 4, search / 2, search, search * 2};

    std::vector<bool> running(static_cast<std::size_t>(copies), false);
    std::vector<bool> suspended(running.size(), false);
    std::vector<bool> apart(running.size(), false);
    // A kill loses what its copy saved nothing of yet: its session every
    // 200 ms, its kept edits every second, late on a busy machine. Its last
    // edit is left that long before one.
    const std::chrono::milliseconds saved = 3000ms;
    std::vector<std::chrono::milliseconds> editedAt(running.size(), -saved);
    struct LastEdit {
        int copy;
        std::chrono::milliseconds at;
        std::size_t step;
    };
    std::map<std::string, LastEdit> lastEdits;
    std::chrono::milliseconds clock{0};
    int newMixers = 0;
    // A mixer heard on a side cut off reaches only the copies there.
    bool heardApart = false;
    SimulationSchedule schedule;

    const auto add = [&](SimulationStep step) {
        step.after = pauses[below(static_cast<int>(std::size(pauses)))];
        clock += step.after;
        schedule.push_back(std::move(step));
    };
    // Two edits of one thing on two copies stand apart by the gap, or, one
    // time in three, follow each other at once and cross on their way.
    const auto editOf = [&](const std::string& thing, int copy) {
        const auto last = lastEdits.find(thing);
        const bool crossing = below(3) == 0;
        if (last != lastEdits.end() && last->second.copy != copy && clock - last->second.at < periods.editGap()) {
            if (crossing) {
                // Right after it, when nothing came between.
                if (last->second.step + 1 == schedule.size()) {
                    schedule.back().after = std::min(schedule.back().after, std::chrono::milliseconds(below(20)));
                    clock = last->second.at + schedule.back().after;
                }
            } else {
                const std::chrono::milliseconds wait = periods.editGap() - (clock - last->second.at);
                schedule.back().after += wait;
                clock += wait;
            }
        }
        lastEdits[thing] = LastEdit{copy, clock, schedule.size()};
        editedAt[static_cast<std::size_t>(copy)] = clock;
    };

    const int first = 1 + below(copies);
    for (int copy = 0; copy < first; ++copy) {
        add(SimulationStep{Kind::start, copy});
        running[static_cast<std::size_t>(copy)] = true;
    }
    const int steps = 12 + below(16);
    for (int made = 0; made < steps;) {
        const int copy = below(copies);
        const auto at = static_cast<std::size_t>(copy);
        const bool free = running[at] && !suspended[at];
        const QString name = QStringLiteral("s%1c%2").arg(schedule.size()).arg(copy);
        SimulationStep step{Kind::start, copy};
        switch (below(18)) {
        case 0:
        case 1:
            if (running[at])
                continue;
            running[at] = true;
            break;
        case 2:
        case 3:
            if (!free)
                continue;
            step.kind = std::array{Kind::quit, Kind::kill, Kind::vanish}[static_cast<std::size_t>(below(3))];
            if (clock - editedAt[at] < saved)
                step.kind = Kind::quit;
            running[at] = false;
            break;
        case 4:
            step.kind = apart[at] ? Kind::heal : Kind::cut;
            apart[at] = !apart[at];
            break;
        case 5:
            if (!running[at])
                continue;
            step.kind = suspended[at] ? Kind::resume : Kind::suspend;
            suspended[at] = !suspended[at];
            break;
        case 6:
        case 7:
            if (!free)
                continue;
            step.kind = Kind::becomeServer;
            break;
        case 8:
        case 9:
        case 10:
            if (!free)
                continue;
            // The rig's mixers, or one heard later that only some copies may hold.
            step.kind = Kind::renameMixer;
            step.number = firstMixer + below(mixerCount + newMixers);
            if (step.number >= firstMixer + mixerCount)
                ++step.number;
            step.text = name;
            editOf(mixerNameThing(step.number), copy);
            break;
        case 11:
            if (!free)
                continue;
            step.kind = Kind::regroup;
            step.number = firstMixer + below(mixerCount);
            step.text = QString::number(1 + below(8));
            editOf(mixerGroupThing(step.number), copy);
            break;
        case 12:
        case 13:
            if (!free)
                continue;
            step.kind = below(3) == 0 ? Kind::removeSubmix : Kind::renameSubmix;
            step.number = submixChannel + below(2);
            step.text = step.kind == Kind::renameSubmix ? name : QString();
            editOf(submixThing(step.number), copy);
            break;
        case 14:
        case 15:
            if (!free)
                continue;
            step.kind = Kind::renameChannel;
            step.number = firstChannel + below(channelCount);
            step.text = name;
            editOf(channelNameThing(step.number), copy);
            break;
        default:
            if (!free || newMixers == 2)
                continue;
            step.kind = Kind::hear;
            step.number = firstMixer + mixerCount + 1 + newMixers++;
            heardApart = heardApart || apart[at];
            break;
        }
        add(std::move(step));
        ++made;
    }
    // Each copy's clock may read a few minutes fast or slow from the start (a
    // laptop weeks without a time server, a clock set by hand). Between two
    // runs of a copy its user may set its clock (an NTP step, a clock another
    // system keeps in local time), and its computer may have started again.
    // Once in three seeds the site loses its power at some step, every copy's
    // kept edits written: every running copy is killed, held or not, every
    // computer but a laptop on its battery (one in three) starts again, and
    // the copies that ran start again, one after another; first each store
    // is read alone, as the cut left it. Where asked, in one such seed of
    // two the stores save at the shipped period, so that the cut, every
    // copy's last edit kept, may fall before their next save. Drawn apart,
    // so that a seed's other events stay as they were.
    std::mt19937 clocks(seed ^ 0x5eedc10cU);
    std::mt19937 boots(seed ^ 0xb0075eedU);
    std::mt19937 offsets(seed ^ 0x0ff5e75eU);
    std::mt19937 batteries(seed ^ 0xba77e125U);
    std::mt19937 years(seed ^ 0x7ea25a11U);
    std::mt19937 losses(seed ^ 0x1057ed17U);
    std::mt19937 saves(seed ^ 0x5a7e5a7eU);
    // In one seed of three a program on a client's connection sends one of
    // the channel renames as the client's, stamped tens to hundreds of years
    // ahead, or at the largest stamp a frame can carry.
    std::mt19937 forgeries(seed ^ 0xf0a9e57aU);
    bool forges = forgeries() % 3 == 0;
    std::mt19937 views(seed ^ 0x5ee4ead0U);
    // In one seed of four a stopped copy starts on a read-only view of
    // another copy's folder, edits there, and takes the folder once it is
    // writable and its owner quits (`ReadOnlyEpisode`). Its time is taken
    // from the seed's last steps, so the seeds take no longer.
    const bool readOnly = views() % 4 == 0 && schedule.size() > static_cast<std::size_t>(first) + 8;
    if (readOnly)
        schedule.erase(schedule.end() - 5, schedule.end());
    const std::size_t readOnlyAt =
        readOnly ? static_cast<std::size_t>(first) + views() % (schedule.size() - static_cast<std::size_t>(first))
                 : schedule.size();
    std::vector<bool> held(running.size(), false);
    std::vector<bool> cutOff(running.size(), false);
    const std::size_t powerCut =
        boots() % 3 == 0 ? static_cast<std::size_t>(first) + boots() % (schedule.size() - static_cast<std::size_t>(first))
                         : schedule.size();
    std::vector<bool> ran(running.size(), false);
    std::vector<bool> runs(running.size(), false);
    std::chrono::milliseconds at{0};
    std::chrono::milliseconds lastEdit = -saved;
    SimulationSchedule drawn;
    // A mixer heard on a side cut off and lost from the store there at a kill
    // before its save would be heard by no copy again.
    if (draws.storesSaveSlowly && powerCut < schedule.size() && !heardApart && saves() % 2 == 0) {
        for (int copy = 0; copy < copies; ++copy) {
            const auto period = std::chrono::duration_cast<std::chrono::milliseconds>(AutoSaveController::defaultPeriod);
            drawn.push_back(SimulationStep{Kind::saveEvery, copy, static_cast<int>(period.count())});
        }
    }
    for (int copy = 0; copy < copies; ++copy) {
        if (offsets() % 2 == 0)
            drawn.push_back(SimulationStep{Kind::setClock, copy, static_cast<int>(offsets() % 481) - 240});
    }
    // In one seed of three a copy's clock reads one to ten years fast or
    // slow (a board without a clock battery, a year set wrong by hand):
    // beyond the day a heard stamp raises another copy's clock by, so its
    // stamps are far ahead of, or behind, every other copy's.
    if (years() % 3 == 0) {
        constexpr int year = 365 * 24 * 3600;
        const int copy = static_cast<int>(years() % static_cast<std::uint32_t>(copies));
        const int count = 1 + static_cast<int>(years() % 10);
        drawn.push_back(SimulationStep{Kind::setClock, copy, (years() % 2 == 0 ? count : -count) * year});
    }
    for (std::size_t index = 0; index < schedule.size(); ++index) {
        SimulationStep& step = schedule[index];
        if (index == powerCut) {
            if (at - lastEdit < saved) {
                drawn.back().after += saved - (at - lastEdit);
                at = lastEdit + saved;
            }
            std::vector<int> restarted;
            for (int copy = 0; copy < copies; ++copy) {
                if (runs[static_cast<std::size_t>(copy)]) {
                    drawn.push_back(SimulationStep{Kind::kill, copy});
                    restarted.push_back(copy);
                }
            }
            for (int copy = 0; copy < copies; ++copy) {
                if (batteries() % 3 != 0)
                    drawn.push_back(SimulationStep{Kind::restartComputer, copy});
            }
            drawn.push_back(SimulationStep{Kind::readStores, 0});
            std::fill(held.begin(), held.end(), false);
            for (std::size_t left = restarted.size(); left > 1; --left)
                std::swap(restarted[left - 1], restarted[boots() % left]);
            for (const int copy : restarted) {
                const std::chrono::milliseconds pause = pauses[boots() % std::size(pauses)];
                drawn.push_back(SimulationStep{Kind::start, copy, 0, {}, pause});
                at += pause;
            }
        }
        if (forges && step.kind == Kind::renameChannel && forgeries() % 2 == 0) {
            const int years = forgeries() % 3 == 0 ? 0 : 20 + static_cast<int>(forgeries() % 480);
            step.kind = Kind::forgeStamp;
            step.text = QStringLiteral("f") + step.text;
            step.stamp = forged_stamp::ahead(years, QDateTime::currentMSecsSinceEpoch());
            forges = false;
        }
        if (index == readOnlyAt && index != powerCut) {
            const std::vector<SimulationStep> episode =
                readOnlyEpisode(views, runs, held, cutOff, periods);
            for (const SimulationStep& made : episode) {
                if (made.kind == Kind::renameChannel || made.kind == Kind::renameMixer)
                    lastEdit = at;
                at += made.after;
                drawn.push_back(made);
            }
        }
        const auto copy = static_cast<std::size_t>(step.copy);
        if (step.kind == Kind::suspend || step.kind == Kind::sleep)
            held[copy] = true;
        if (step.kind == Kind::resume || step.kind == Kind::quit || step.kind == Kind::kill
            || step.kind == Kind::vanish)
            held[copy] = false;
        if (step.kind == Kind::cut || step.kind == Kind::heal)
            cutOff[copy] = step.kind == Kind::cut;
        if (step.kind == Kind::start && ran[copy] && boots() % 4 == 0)
            drawn.push_back(SimulationStep{Kind::restartComputer, step.copy});
        if (draws.keptEditsLost && step.kind == Kind::start && ran[copy] && losses() % 4 == 0)
            drawn.push_back(SimulationStep{Kind::loseKeptEdits, step.copy, static_cast<int>(losses() % 2)});
        if (step.kind == Kind::start && ran[copy] && clocks() % 2 == 0) {
            constexpr int settings[] = {-3600, -120, 300, 3600};
            drawn.push_back(SimulationStep{Kind::setClock, step.copy, settings[clocks() % std::size(settings)]});
        }
        if (step.kind == Kind::start)
            ran[copy] = runs[copy] = true;
        if (step.kind == Kind::quit || step.kind == Kind::kill || step.kind == Kind::vanish)
            runs[copy] = false;
        if (step.kind == Kind::renameMixer || step.kind == Kind::regroup || step.kind == Kind::renameSubmix
            || step.kind == Kind::removeSubmix || step.kind == Kind::renameChannel || step.kind == Kind::forgeStamp)
            lastEdit = at;
        at += step.after;
        drawn.push_back(std::move(step));
    }
    return drawn;
}

} // namespace kestrow::test
