/*
 * Decodes the datagrams of mixers and hubs against a snapshot of the session and hands the
 * resulting records to a delegate, under one lock shared with the deadline checks. A mixer the
 * session does not know is not reported: its levels are held in unconfirmed_ while it is asked for
 * its firmware versions, and its answer in processMixerInfoResponse() lets confirmMixer() report
 * it. sent() has to be told of the packets that leave, because an answer is matched to a request
 * that really went out. checkDeadlines() has to be called repeatedly: it asks waiting mixers
 * again, gives up silent ones and moves unfinished submix builds along.
 */
#include "network/NetworkFilter.h"

#include "model/Session.h"
#include "model/SessionSource.h"
#include "network/HardwareControlHandlerProtocol.h"
#include "network/NetworkLog.h"
#include "network/RecordDecoders.h"
#include "network/UDPPacket.h"
#include "network/packets/MixerCommandPackets.h"
#include "network/firmware/MixerFirmwareUpdateDataModel.h"

#include <algorithm>

namespace kestrow {

namespace {

using Parameters = Mixer::SendablePacket::Parameters;
using ActionBytes = Mixer::SendablePacket::ActionBytes;
using decoders::Frame;
using decoders::MinimumLength;

// The id that addresses all mixers at once. It is valid only as a destination: mayBeMixer() and
// mayBeHub() refuse it as a sender, and sent() tells the broadcast request from one by id with it.
constexpr std::uint16_t allMixers = 0xFFFF;

// The frame of a datagram long enough for its decoder; a shorter one is logged and dropped.
std::optional<Frame> frameOf(HardwareResponseHandlerProtocol::Datagram datagram, std::size_t minimum)
{
    // The qualified name matters: an unqualified call with these arguments would find this
    // function itself and recurse.
    std::optional<Frame> frame = decoders::frameOf(datagram, minimum);
    if (!frame) {
        // The -1 makes both branches an int, so the type byte is logged as a number, and it marks
        // a datagram too short to have a type byte at all.
        qCDebug(networkLog) << "Dropped a" << datagram.size() << "byte datagram of type"
                            << (datagram.size() > UDPPacket::PACKET_TYPE_INDEX ? datagram[UDPPacket::PACKET_TYPE_INDEX]
                                                                               : -1)
                            << ": it needs" << minimum;
    }
    return frame;
}

// Neither pads nor adds a prefix: 0x00AB gives "AB", and callers write the "0x" themselves.
QString hex(std::uint16_t value)
{
    return QString::number(value, 16).toUpper();
}

// An old-format levels answer: the links it should carry and the mixer's record.
struct OldMix {
    decoders::OldMixLinks links;
    decoders::MixerLevels levels;
};

// Shared by live answers and by heldRecord(), so a mixer held apart is decoded like a known one.
// The links come first because the levels are decoded with the links the mixer should carry, not
// with those it reported.
OldMix decodeOldMix(const Frame& frame, const Session& session, const SessionSource& sessions, double heardAt)
{
    const auto settings = sessions.globalSettings();
    // Without global settings the links are not synced with the sources.
    const decoders::OldMixLinks links =
        decoders::oldMixLinks(frame, session, settings && settings->syncMixerLinksWithSources);
    return {links, decoders::oldMixerLevels(frame, session, links.links, heardAt)};
}

} // namespace

NetworkFilter::NetworkFilter(const SessionSource& sessions) : NetworkFilter(sessions, Settings()) {}

// The later initializers read settings_ and not the parameter, which has been moved from by then.
// Members are initialized in the order of their declaration, so settings_ and hardwareController_
// must stay declared ahead of the members built from them. The builder's callback holds the
// controller slot and not this filter, so a controller set later is reached too.
NetworkFilter::NetworkFilter(const SessionSource& sessions, Settings settings)
    : settings_(std::move(settings))
    , sessions_(sessions)
    , hardwareController_(std::make_shared<ControllerSlot>())
    , submixBuilder_(
          [slot = hardwareController_](LevelsRequestType type, std::uint16_t mixerID) {
              slot->call([&](HardwareControlHandlerProtocol& controller) {
                  controller.sendLevelsRequest(type, LevelsRequestResponseType::immediate, mixerID, 2);
              });
          },
          settings_.submixBuildExpiry, settings_.clock)
    , refusals_(&networkLog, settings_.clock)
    , unconfirmed_(settings_.maximumUnconfirmedMixers, settings_.unconfirmedRepeatWindow)
    , asks_(settings_.maximumMixersAskedByID, settings_.askBudgetPeriod)
    , joinsByAll_(settings_.mixersJoinedByAll, settings_.joinByAllPeriod)
{
    // Finished submixes come back through finishedBuilding(), which passes them on to the model
    // delegate.
    submixBuilder_.setDelegate(this);
}

NetworkFilter::~NetworkFilter()
{
    // A throttled request may still hold the slot; it must not reach a controller after us.
    hardwareController_->set(nullptr);
}

// Sets only the flag that isAcceptingPackets() returns. The process methods do not read it, so
// whoever hands over datagrams has to ask first; one passed in after stop() is still decoded.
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

// One call changes the controller for direct sends, the submix builder and a throttled request
// still pending, since all of them go through this shared slot.
void NetworkFilter::setHardwareController(HardwareControlHandlerProtocol* controller)
{
    hardwareController_->set(controller);
}

void NetworkFilter::processInputChannelNamesPacket(Datagram datagram)
{
    const std::optional<Frame> frame = frameOf(datagram, MinimumLength::channelNames);
    if (!frame)
        return;
    const auto lock = beginDecoding();
    const std::optional<decoders::ChannelNames> names = decoders::channelNames(*frame, *sessions_.sessionSnapshot());
    if (!names)
        return;
    delegate_.call([&](NetworkModelUpdateDelegate& delegate) {
        delegate.receivedInputChannelNames(names->first, static_cast<int>(names->names.size()), names->names);
    });
}

// The sender is checked before the status is decoded, so a refused hub never reaches the delegate.
void NetworkFilter::processHubPacket(Datagram datagram)
{
    const std::optional<Frame> frame = frameOf(datagram, MinimumLength::hubStatus);
    if (!frame)
        return;
    const auto lock = beginDecoding();
    const auto session = sessions_.sessionSnapshot();
    if (!mayBeHub(frame->deviceID, decoders::hubChainPosition(*frame), *session))
        return;
    const Hub hub = decoders::hubStatus(*frame, *session, Mixer::currentEpochTime());
    delegate_.call([&](NetworkModelUpdateDelegate& delegate) { delegate.receivedHubData(hub); });
}

// For a known mixer this may send as well as report: links that differ from the wanted ones are
// written back to the mixer, while the reported record was already decoded with the wanted ones.
void NetworkFilter::processOldMixerLevelsResponse(Datagram datagram)
{
    const std::optional<Frame> frame = frameOf(datagram, MinimumLength::oldMix);
    if (!frame)
        return;
    const auto lock = beginDecoding();
    const auto session = sessions_.sessionSnapshot();
    if (!mayBeMixer(frame->deviceID, *session))
        return;
    // A mixer is synced once it has answered: until then it is only asked to confirm itself.
    if (!session->mixer(frame->deviceID)) {
        holdApart(frame->deviceID, datagram);
        return;
    }
    // The session knows the mixer by now, so nothing is left to confirm; an entry left behind
    // would keep hasDeadlines() true and have the mixer asked again.
    unconfirmed_.remove(frame->deviceID);
    const OldMix decoded = decodeOldMix(*frame, *session, sessions_, Mixer::currentEpochTime());
    if (decoded.links.differsFromTheMixer) {
        sendToHardware([&](HardwareControlHandlerProtocol& controller) {
            controller.send(Parameters::LINK, decoded.links.links, frame->deviceID, 2);
        });
    }
    // Goes through the throttled broadcast, so a mixer that lacks its versions in every answer
    // does not cause a request each time.
    if (decoded.levels.lacksFirmware || decoded.levels.bootloaderBusy)
        requestFirmwareVersions();
    reportMixer(decoded.levels.mixer);
}

// Differs from the old format in three ways: levels of another bank do not make an unknown mixer
// wait for confirmation, missing versions are asked for by id while the budget lasts, and the knob
// map may be requested again.
void NetworkFilter::processNewMixerLevelsResponse(Datagram datagram)
{
    const std::optional<Frame> frame = frameOf(datagram, MinimumLength::newMix);
    if (!frame)
        return;
    const auto lock = beginDecoding();
    const auto session = sessions_.sessionSnapshot();
    if (!mayBeMixer(frame->deviceID, *session))
        return;
    const std::uint16_t deviceID = frame->deviceID;
    if (!session->mixer(deviceID)) {
        // Another bank's levels say nothing of a mixer we do not know.
        if (!decoders::isOtherBank(*frame))
            holdApart(deviceID, datagram);
        return;
    }
    unconfirmed_.remove(deviceID);
    const std::optional<decoders::MixerLevels> levels =
        decoders::newMixerLevels(*frame, *session, Mixer::currentEpochTime());
    if (!levels)
        return;
    if (levels->lacksFirmware)
        refreshFirmwareVersionsOf(deviceID);
    else if (levels->bootloaderBusy)
        requestFirmwareVersions();
    // Back from silence, or first heard since this copy polls: its knobs may
    // have changed meanwhile, unless it is busy editing a submix.
    if (!levels->mixer.state.page2.contains(Mixer::State::Page2::submixEditMode)) {
        // The order of the operands matters: while this copy does not poll, the id is not entered,
        // so the map is still asked for once polling begins. The insert stands apart from the test
        // below so that a mixer back from silence is entered too and is not asked a second time on
        // its next levels.
        const bool mapNeverAsked = pollsHardware_ && mapsAsked_.insert(deviceID).second;
        if (levels->wasSilent || mapNeverAsked)
            askForKnobMap(deviceID);
    }
    reportMixer(levels->mixer);
}

// One packet type carries two things, told apart by associatedSlot: 0 is the mixer's knob map, 1
// to 16 the channels of the submix on that knob. A knob map is reported only if none of its
// missing submixes is being read back.
void NetworkFilter::processChannelMapAssignmentResponse(Datagram datagram)
{
    const std::optional<Frame> frame = frameOf(datagram, MinimumLength::channelMap);
    if (!frame)
        return;
    const auto lock = beginDecoding();
    const auto session = sessions_.sessionSnapshot();
    const std::optional<decoders::ChannelMap> map = decoders::channelMap(*frame, *session);
    if (!map)
        return;
    if (map->associatedSlot != 0) {
        // 1-16: the contents of the submix on a knob, for the builder; above: nothing we know.
        if (map->associatedSlot <= Submix::maxNumSlots)
            submixBuilder_.receiveSubmixChannels(frame->payload, frame->deviceID, *session);
        return;
    }

    for (const Submix* submix : map->heldSubmixes) {
        if (submix)
            qCDebug(networkLog).noquote() << "Workspace has submix 0x" + hex(submix->hashValue());
    }
    bool waitingForSubmixes = false;
    for (const decoders::ChannelMap::Missing& entry : map->missing) {
        qCDebug(networkLog).noquote() << QStringLiteral("Workspace does not have submix 0x%1 (knob %2 of mixer 0x%3)")
                                             .arg(hex(entry.hash))
                                             .arg(entry.knob + 1)
                                             .arg(hex(frame->deviceID));
        // The call stands left of the || so that it runs for each missing submix; the other way
        // round, the first success would skip the rest. If the first entry gives true and the
        // second false, the second round yields false || true, and the map still waits.
        waitingForSubmixes =
            submixBuilder_.insertUnfinished(entry.hash, frame->deviceID, entry.knob) || waitingForSubmixes;
    }
    // While a submix is being read back the map waits for it; one that cannot be
    // read keeps its stored source, and the rest of the map goes through.
    if (!waitingForSubmixes)
        reportMixer(decoders::mappedMixer(*frame, *session, *map));
}

// Needs no session: the levels only complete what the builder has already begun, and the result
// arrives in finishedBuilding().
void NetworkFilter::processSubmixLevelsResponse(Datagram datagram)
{
    const std::optional<Frame> frame = frameOf(datagram, MinimumLength::submixLevels);
    if (!frame)
        return;
    const auto lock = beginDecoding();
    submixBuilder_.receiveSubmixLevels(frame->payload, frame->deviceID);
}

// Tries three cases in order: a mixer of the session is simply updated, one that was asked by id
// is confirmed, and one that answered the broadcast joins only within the time window, the joining
// budget and the minimum talk time.
void NetworkFilter::processMixerInfoResponse(Datagram datagram)
{
    const std::optional<Frame> frame = frameOf(datagram, MinimumLength::mixerInfo);
    if (!frame)
        return;
    const auto lock = beginDecoding();
    const auto session = sessions_.sessionSnapshot();
    if (const std::optional<Mixer> mixer = decoders::mixerInfo(*frame, *session)) {
        reportMixer(*mixer);
        return;
    }
    // A mixer held apart joins only by answering what this copy asked it:
    // by its own id, or, once it has talked long enough, the request to every mixer.
    const std::uint16_t mixerID = frame->deviceID;
    if (const std::optional<UnconfirmedMixers::Levels> levels = unconfirmed_.takeAnswered(mixerID)) {
        confirmMixer(*frame, *levels, *session);
        return;
    }
    const auto now = settings_.clock();
    // sent() stores the moment as a bare tick count of the same clock, so it is turned back into a
    // time point here. With a throttle of 5 s and a broadcast that left at 10 s, an answer at 15 s
    // still counts and one at 16 s does not; before any broadcast has left, none counts.
    const auto askedAll = TimePoint(TimePoint::duration(askedAllLeft_.load()));
    if (askedAllLeft_.load() == noneLeft || now - askedAll > settings_.firmwareRequestThrottle)
        return;
    // Recorded ahead of the budget test, so an answer is noted even when no further mixer may join
    // in this period.
    unconfirmed_.answeredAll(mixerID, now);
    if (!joinsByAll_.hasRoom(now))
        return;
    if (const std::optional<UnconfirmedMixers::Levels> levels = unconfirmed_.takeTalker(mixerID, settings_.minimumTalk)) {
        // Charged only once a mixer has really been taken; an answer from one that has not talked
        // long enough costs nothing.
        joinsByAll_.take(now);
        confirmMixer(*frame, *levels, *session);
    }
}

void NetworkFilter::processFirmwareResponsePacket(Datagram datagram)
{
    const std::optional<Frame> frame = frameOf(datagram, MinimumLength::firmwareAnswer);
    if (!frame)
        return;
    const auto lock = beginDecoding();
    const auto session = sessions_.sessionSnapshot();
    // This pointer is used inside the delegate call below, so the snapshot is kept in a local
    // until the method returns.
    const Mixer* mixer = session->mixer(frame->deviceID);
    // Only the session's mixers take part in an install: an answer confirms nothing.
    if (!mixer)
        return;
    const std::uint16_t value = decoders::firmwareAnswer(*frame);
    // The answer's value has two meanings: one that matches a known completion ends the update,
    // and any other is passed on as the sequence the mixer missed.
    const auto completion = MixerFirmwareUpdateDataModel::completionFromRawValue(value);
    firmwareDelegate_.call([&](NetworkFirmwareResponsePacketDelegate& delegate) {
        if (completion)
            delegate.mixerCompletedFirmwareUpdate(MixerFirmwareUpdateDataModel::success(*completion), *mixer);
        else
            delegate.mixerMissedSequence(value, *mixer);
    });
}

void NetworkFilter::finishedBuilding(const Submix& submix, std::uint16_t, int, std::optional<std::uint16_t> replacing)
{
    delegate_.call([&](NetworkModelUpdateDelegate& delegate) { delegate.receivedSubmixData(submix, replacing); });
}

// Callers keep the lock until they return, delegate calls included. The mutex is not recursive, so
// a delegate must not call a process method, checkDeadlines() or hasDeadlines() from inside a
// callback on the same thread.
std::unique_lock<std::mutex> NetworkFilter::beginDecoding()
{
    return std::unique_lock(decodeMutex_);
}

void NetworkFilter::checkDeadlines()
{
    const std::lock_guard lock(decodeMutex_);
    submixBuilder_.checkDeadlines();
    const auto now = settings_.clock();
    // Silent mixers go first, so they neither count towards the flood test below nor use up
    // requests.
    if (const std::size_t dropped = unconfirmed_.dropSilent(now, settings_.unconfirmedMixerLifetime)) {
        refusals_.refused([&] {
            return QStringLiteral("Gave up %1 new mixers: silent for %2 s without answering what was sent to them")
                .arg(dropped)
                .arg(std::chrono::duration_cast<std::chrono::seconds>(settings_.unconfirmedMixerLifetime).count());
        });
    }
    // Same limit as in holdApart(). With a limit of 8, eight waiting mixers are asked by id
    // without having to talk first; a ninth brings in the broadcast and the minimum talk time for
    // all of them.
    const bool flooded = unconfirmed_.size() > settings_.maximumMixersAskedByID;
    // Those that talk on are confirmed by their answer to it.
    if (flooded)
        requestFirmwareVersions();
    const UnconfirmedMixers::Duration talk = flooded ? settings_.minimumTalk : UnconfirmedMixers::Duration::zero();
    // The second argument is the cut-off for earlier requests: at 100 s with a retry time of 10 s
    // it is 90 s. At most mixersAskedPerCheck mixers are wanted per check, which spreads the
    // requests out.
    for (const std::uint16_t mixerID :
         unconfirmed_.toAsk(now, now - settings_.confirmationRetry, talk, settings_.mixersAskedPerCheck)) {
        // A refusal means the shared budget is spent, so the remaining mixers would fail as well;
        // they wait for a later check.
        if (!askToConfirm(mixerID))
            break;
    }
}

// Must cover whatever checkDeadlines() works on: if it returned false while mixers still waited, a
// caller that stops its checks on that answer would leave them neither asked again nor given up.
bool NetworkFilter::hasDeadlines()
{
    const std::lock_guard lock(decodeMutex_);
    return submixBuilder_.hasDeadlines() || unconfirmed_.size() > 0;
}

// An id belongs to a mixer or to a hub, not both; mayBeHub() refuses the ids of known mixers in
// the same way. Id 0 is what the empty places of the hub chain hold.
bool NetworkFilter::mayBeMixer(std::uint16_t deviceID, const Session& session)
{
    const bool hubID = std::any_of(session.hubs.begin(), session.hubs.end(),
                                   [&](const Hub& hub) { return hub.id == deviceID; });
    if (deviceID != 0x0000 && deviceID != allMixers && !hubID)
        return true;
    refusals_.refused([&] {
        return QStringLiteral("Refused a mixer with device id 0x%1: no mixer has that id").arg(hex(deviceID));
    });
    return false;
}

// Only the first datagram of a mixer triggers a request here; later ones just update its entry,
// and repeats are left to checkDeadlines(). If the budget is spent, askToConfirm() sends nothing
// and the mixer stays held for those checks.
void NetworkFilter::holdApart(std::uint16_t mixerID, Datagram levels)
{
    const bool heardBefore = unconfirmed_.hear(mixerID, levels, settings_.clock());
    if (heardBefore)
        return;
    // Beyond a few, those that answer the throttled request to every mixer,
    // or are heard again, are asked at the deadline checks.
    if (unconfirmed_.size() <= settings_.maximumMixersAskedByID)
        askToConfirm(mixerID);
    else
        requestFirmwareVersions();
}

// For mixers already in the session. It passes a reserve to the budget that askToConfirm() does
// not, so refreshing known mixers cannot use up the requests meant for new ones; past that point
// it falls back on the broadcast.
void NetworkFilter::refreshFirmwareVersionsOf(std::uint16_t mixerID)
{
    if (asks_.take(settings_.clock(), settings_.askedByIDKeptForNewMixers))
        requestFirmwareVersionsOf(mixerID);
    else
        requestFirmwareVersions();
}

bool NetworkFilter::askToConfirm(std::uint16_t mixerID)
{
    const auto now = settings_.clock();
    if (!asks_.take(now))
        return false;
    // Marked before the request is handed over, so the entry is ready when sent() reports that
    // request as gone.
    unconfirmed_.asked(mixerID, now);
    requestFirmwareVersionsOf(mixerID);
    return true;
}

// Must be called for packets that have left, not for those merely queued. Otherwise the time
// window for answers would start too early, and a mixer could be confirmed by an answer to a
// request it never got.
void NetworkFilter::sent(const Packet& packet)
{
    if (!MixerCommandPackets::isVersionsRequest(packet))
        return;
    // The destination is in the first two bytes, high byte first: 0x12 and 0x34 give 0x1234, and
    // 0xFF twice gives allMixers.
    const auto mixerID = static_cast<std::uint16_t>(packet[0] << 8 | packet[1]);
    if (mixerID == allMixers)
        askedAllLeft_ = settings_.clock().time_since_epoch().count();
    else
        unconfirmed_.requestLeft(mixerID);
}

// Decodes the stored levels only now, against the current session. The record therefore carries
// the time of confirmation, not that of the datagram. Wanted links that differ are not sent from
// here; the mixer's next levels answer takes care of that.
std::optional<Mixer> NetworkFilter::heldRecord(Datagram levels, const Session& session) const
{
    const double heardAt = Mixer::currentEpochTime();
    if (levels.size() > UDPPacket::PACKET_TYPE_INDEX
        && levels[UDPPacket::PACKET_TYPE_INDEX] == UDPPacket::OLD_MIXER_LEVELS_RESPONSE_PACKET_TYPE) {
        const std::optional<Frame> frame = decoders::frameOf(levels, MinimumLength::oldMix);
        if (!frame)
            return std::nullopt;
        return decodeOldMix(*frame, session, sessions_, heardAt).levels.mixer;
    }
    const std::optional<Frame> frame = decoders::frameOf(levels, MinimumLength::newMix);
    if (!frame)
        return std::nullopt;
    std::optional<decoders::MixerLevels> decoded = decoders::newMixerLevels(*frame, session, heardAt);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded->mixer);
}

// Called with the lock held, once the mixer's answer has been accepted. It builds the first record
// from the held levels plus the versions in the answer, then asks for what could not be taken
// earlier.
void NetworkFilter::confirmMixer(const Frame& answer, const UnconfirmedMixers::Levels& levels, const Session& session)
{
    const std::uint16_t mixerID = answer.deviceID;
    // Counting the connected ones walks the session: only worth it once enough joined.
    if (joined_.size() >= settings_.maximumMixers && connectedJoined(session) >= settings_.maximumMixers) {
        refusals_.refused([&] {
            return QStringLiteral("Refused new mixer 0x%1: %2 mixers that joined in this run are connected already")
                .arg(hex(mixerID))
                .arg(settings_.maximumMixers);
        });
        return;
    }
    std::optional<Mixer> heard = heldRecord(levels.datagram(), session);
    const bool heardLevels = heard.has_value();
    joined_.insert(mixerID);
    // The answer is laid over the held levels if they could be decoded, otherwise over a new
    // record; in that case the levels are requested below.
    reportMixer(decoders::mixerInfo(answer, heard ? std::move(*heard) : decoders::newMixer(mixerID, session)));
    // Its knob map was not taken while it was held apart, nor perhaps its levels.
    if (!heardLevels) {
        sendToHardware([&](HardwareControlHandlerProtocol& controller) {
            controller.sendLevelsRequest(LevelsRequestType::mixChannelLevels(), LevelsRequestResponseType::immediate,
                                         mixerID, 2);
        });
    }
    // Entered here so that the next levels answer, which finds the mixer in the session, does not
    // ask for the same map again.
    mapsAsked_.insert(mixerID);
    askForKnobMap(mixerID);
}

// Mixers that were in the session without joining in this run do not count, nor do joined ones
// that have gone. With a limit of 64, 64 joined and 10 of them disconnected, the count is 54 and
// another may join.
std::size_t NetworkFilter::connectedJoined(const Session& session) const
{
    return static_cast<std::size_t>(std::count_if(session.mixers.begin(), session.mixers.end(), [&](const Mixer& mixer) {
        return mixer.connection() == HardwareConnection::connected && joined_.contains(mixer.id);
    }));
}

void NetworkFilter::askForKnobMap(std::uint16_t mixerID)
{
    sendToHardware([&](HardwareControlHandlerProtocol& controller) {
        controller.sendLevelsRequest(LevelsRequestType::mixChannelAssignments(), LevelsRequestResponseType::immediate,
                                     mixerID, 2);
    });
}

// The order of the tests is the rule: a known hub passes at once, then reserved ids and ids of
// known mixers are refused, and only a hub new to the session is judged by its position.
bool NetworkFilter::mayBeHub(std::uint16_t deviceID, std::uint8_t position, const Session& session)
{
    const bool reservedID = deviceID == 0x0000 || deviceID == allMixers;
    // A hub we know keeps its place whatever its position byte says (the chain's empty places hold id 0).
    if (!reservedID
        && std::any_of(session.hubs.begin(), session.hubs.end(), [&](const Hub& hub) { return hub.id == deviceID; }))
        return true;
    if (reservedID || session.mixer(deviceID)) {
        refusals_.refused([&] {
            return QStringLiteral("Refused a hub with device id 0x%1: no hub has that id").arg(hex(deviceID));
        });
        return false;
    }
    if (position >= Session::defaultHubCount) {
        refusals_.refused([&] {
            return QStringLiteral("Refused hub 0x%1 at chain position %2: a chain has positions 0-3")
                .arg(hex(deviceID))
                .arg(position);
        });
        return false;
    }
    return true;
}

void NetworkFilter::reportMixer(const Mixer& mixer)
{
    delegate_.call([&](NetworkModelUpdateDelegate& delegate) { delegate.receivedMixerData(mixer); });
}

void NetworkFilter::sendToHardware(const std::function<void(HardwareControlHandlerProtocol&)>& send)
{
    hardwareController_->call(send);
}

// Not throttled itself: both callers take a request from asks_ first, and a new caller has to do
// the same to keep within the budget.
void NetworkFilter::requestFirmwareVersionsOf(std::uint16_t mixerID)
{
    sendToHardware([&](HardwareControlHandlerProtocol& controller) {
        controller.send(Parameters::ACTIONBYTE, ActionBytes::MIXER_FIRMWARE_VERSION_REQUEST, mixerID, 1);
    });
}

// One broadcast at most per throttle period, however many mixers lack their versions.
void NetworkFilter::requestFirmwareVersions()
{
    // The delayed work holds the slot weakly and does not hold this filter, so it may run after
    // the filter is gone and then finds no slot or an emptied one.
    const std::weak_ptr<ControllerSlot> slot = hardwareController_;
    // The fixed key makes all callers share one throttle. The same period is the time in which
    // processMixerInfoResponse() accepts answers to the broadcast, so changing the setting changes
    // both.
    pendingWork_.throttle(settings_.firmwareRequestThrottle, QStringLiteral("firmwareVersionRequest"), [slot] {
        if (const auto controller = slot.lock()) {
            controller->call([](HardwareControlHandlerProtocol& hardware) {
                hardware.send(Parameters::ACTIONBYTE, ActionBytes::MIXER_FIRMWARE_VERSION_REQUEST, allMixers, 1);
            });
        }
    });
}

} // namespace kestrow
