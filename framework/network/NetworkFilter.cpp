#include "network/NetworkFilter.h"

#include "model/Session.h"
#include "model/SessionSource.h"
#include "network/HardwareControlHandlerProtocol.h"
#include "network/NetworkLog.h"
#include "network/RecordDecoders.h"
#include "network/UDPPacket.h"
#include "network/firmware/MixerFirmwareUpdateDataModel.h"

#include <algorithm>

namespace kestrow {

namespace {

using Parameters = Mixer::SendablePacket::Parameters;
using ActionBytes = Mixer::SendablePacket::ActionBytes;
using decoders::Frame;
using decoders::MinimumLength;

constexpr std::uint16_t allMixers = 0xFFFF;

// The frame of a datagram long enough for its decoder; a shorter one is logged and dropped.
std::optional<Frame> frameOf(HardwareResponseHandlerProtocol::Datagram datagram, std::size_t minimum)
{
    std::optional<Frame> frame = decoders::frameOf(datagram, minimum);
    if (!frame) {
        qCDebug(networkLog) << "Dropped a" << datagram.size() << "byte datagram of type"
                            << (datagram.size() > UDPPacket::PACKET_TYPE_INDEX ? datagram[UDPPacket::PACKET_TYPE_INDEX]
                                                                               : -1)
                            << ": it needs" << minimum;
    }
    return frame;
}

QString hex(std::uint16_t value)
{
    return QString::number(value, 16).toUpper();
}

} // namespace

NetworkFilter::NetworkFilter(const SessionSource& sessions) : NetworkFilter(sessions, Settings()) {}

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
{
    submixBuilder_.setDelegate(this);
}

NetworkFilter::~NetworkFilter()
{
    // A throttled request may still hold the slot; it must not reach a controller after us.
    hardwareController_->set(nullptr);
}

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

void NetworkFilter::processOldMixerLevelsResponse(Datagram datagram)
{
    const std::optional<Frame> frame = frameOf(datagram, MinimumLength::oldMix);
    if (!frame)
        return;
    const auto lock = beginDecoding();
    const auto session = sessions_.sessionSnapshot();
    if (!mayHoldMixer(frame->deviceID, *session))
        return;
    // Before the settings are loaded nobody has asked for the sync: leave the mixer alone.
    const auto settings = sessions_.globalSettings();
    const decoders::OldMixLinks links =
        decoders::oldMixLinks(*frame, *session, settings && settings->syncMixerLinksWithSources);
    const decoders::MixerLevels levels =
        decoders::oldMixerLevels(*frame, *session, links.links, Mixer::currentEpochTime());
    const bool unconfirmed = heardNewMixer(levels, *session);
    // An unconfirmed mixer is synced once it has answered: until then it is only asked to confirm itself.
    if (links.differsFromTheMixer && !unconfirmed) {
        sendToHardware([&](HardwareControlHandlerProtocol& controller) {
            controller.send(Parameters::LINK, links.links, frame->deviceID, 2);
        });
    }
    if (unconfirmed)
        askToConfirm(frame->deviceID);
    else if (levels.lacksFirmware)
        requestFirmwareVersions();
    reportMixer(levels.mixer);
}

void NetworkFilter::processNewMixerLevelsResponse(Datagram datagram)
{
    const std::optional<Frame> frame = frameOf(datagram, MinimumLength::newMix);
    if (!frame)
        return;
    const auto lock = beginDecoding();
    const auto session = sessions_.sessionSnapshot();
    if (!mayHoldMixer(frame->deviceID, *session))
        return;
    const std::optional<decoders::MixerLevels> levels =
        decoders::newMixerLevels(*frame, *session, Mixer::currentEpochTime());
    if (!levels)
        return;
    const std::uint16_t deviceID = frame->deviceID;
    const bool unconfirmed = heardNewMixer(*levels, *session);
    if (unconfirmed) {
        askToConfirm(deviceID);
    } else if (levels->lacksFirmware) {
        requestFirmwareVersionsOf(deviceID);
    }
    // Back from silence, or first heard since this copy polls: its knobs may
    // have changed meanwhile, unless it is busy editing a submix.
    if (!unconfirmed && !levels->mixer.state.page2.contains(Mixer::State::Page2::submixEditMode)) {
        const bool mapNeverAsked = pollsHardware_ && mapsAsked_.insert(deviceID).second;
        if (levels->wasSilent || mapNeverAsked)
            askForKnobMap(deviceID);
    }
    reportMixer(levels->mixer);
}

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

    for (const std::uint16_t hash : map->found)
        qCDebug(networkLog).noquote() << "Workspace has submix 0x" + hex(hash);
    // A mixer that has not answered may be a forged id: its map starts no
    // read-back, whose requests would wait in the follow-up lane ahead of the
    // real mixers'. It is asked for its map again once it answers.
    if (!map->missing.empty() && unconfirmed_.contains(frame->deviceID)) {
        reportMixer(map->mixer);
        return;
    }
    bool waitingForSubmixes = false;
    for (const decoders::ChannelMap::Missing& entry : map->missing) {
        qCDebug(networkLog).noquote() << QStringLiteral("Workspace does not have submix 0x%1 (knob %2 of mixer 0x%3)")
                                             .arg(hex(entry.hash))
                                             .arg(entry.knob + 1)
                                             .arg(hex(frame->deviceID));
        waitingForSubmixes =
            submixBuilder_.insertUnfinished(entry.hash, frame->deviceID, entry.knob) || waitingForSubmixes;
    }
    // While a submix is being read back the map waits for it; one that cannot be
    // read keeps its stored source, and the rest of the map goes through.
    if (!waitingForSubmixes)
        reportMixer(map->mixer);
}

void NetworkFilter::processSubmixLevelsResponse(Datagram datagram)
{
    const std::optional<Frame> frame = frameOf(datagram, MinimumLength::submixLevels);
    if (!frame)
        return;
    const auto lock = beginDecoding();
    submixBuilder_.receiveSubmixLevels(frame->payload, frame->deviceID);
}

void NetworkFilter::processMixerInfoResponse(Datagram datagram)
{
    const std::optional<Frame> frame = frameOf(datagram, MinimumLength::mixerInfo);
    if (!frame)
        return;
    const auto lock = beginDecoding();
    const auto session = sessions_.sessionSnapshot();
    std::optional<Mixer> mixer = decoders::mixerInfo(*frame, *session);
    if (!mixer)
        return;
    confirmMixer(frame->deviceID, *session);
    reportMixer(*mixer);
}

void NetworkFilter::processFirmwareResponsePacket(Datagram datagram)
{
    const std::optional<Frame> frame = frameOf(datagram, MinimumLength::firmwareAnswer);
    if (!frame)
        return;
    const auto lock = beginDecoding();
    const auto session = sessions_.sessionSnapshot();
    const Mixer* mixer = session->mixer(frame->deviceID);
    if (!mixer)
        return;
    confirmMixer(frame->deviceID, *session);
    const std::uint16_t value = decoders::firmwareAnswer(*frame);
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

std::unique_lock<std::mutex> NetworkFilter::beginDecoding()
{
    return std::unique_lock(decodeMutex_);
}

void NetworkFilter::checkDeadlines()
{
    const std::lock_guard lock(decodeMutex_);
    submixBuilder_.checkDeadlines();
    const auto session = sessions_.sessionSnapshot();
    for (const std::uint16_t mixerID : unconfirmed_.expired(settings_.clock(), settings_.unconfirmedMixerLifetime)) {
        // Unheard since a peer shared its record (see heardNewMixer): it stays, confirmed.
        if (const Mixer* mixer = session->mixer(mixerID); mixer && mixer->firmware && mayConfirmMixer(*session)) {
            confirmMixer(mixerID, *session);
            continue;
        }
        refusals_.refused([&] {
            return QStringLiteral("Dropped mixer 0x%1: it never answered what was sent to it").arg(hex(mixerID));
        });
        dropUnconfirmedMixer(mixerID);
    }
}

bool NetworkFilter::mayHoldMixer(std::uint16_t deviceID, const Session& session)
{
    const bool hubID = std::any_of(session.hubs.begin(), session.hubs.end(),
                                   [&](const Hub& hub) { return hub.id == deviceID; });
    const bool reservedID = deviceID == 0x0000 || deviceID == allMixers || hubID;
    // The usual case needs no search of the session's mixers.
    if ((!reservedID && session.mixers.size() < std::min(settings_.maximumMixers, settings_.maximumUnconfirmedMixers))
        || session.mixer(deviceID))
        return true;
    if (reservedID) {
        refusals_.refused([&] {
            return QStringLiteral("Refused a mixer with device id 0x%1: no mixer has that id").arg(hex(deviceID));
        });
        return false;
    }
    if (!mayConfirmMixer(session)) {
        refusals_.refused([&] {
            return QStringLiteral("Refused new mixer 0x%1: the session holds %2 mixers already")
                .arg(hex(deviceID))
                .arg(settings_.maximumMixers);
        });
        return false;
    }
    std::size_t unconfirmed = 0;
    const Mixer* heardLongestAgo = nullptr;
    for (const Mixer& mixer : session.mixers) {
        if (!unconfirmed_.contains(mixer.id))
            continue;
        ++unconfirmed;
        if (!heardLongestAgo || mixer.lastResponseTime < heardLongestAgo->lastResponseTime)
            heardLongestAgo = &mixer;
    }
    if (unconfirmed >= settings_.maximumUnconfirmedMixers && heardLongestAgo) {
        const std::uint16_t dropped = heardLongestAgo->id;
        refusals_.refused([&] {
            return QStringLiteral("Dropped unconfirmed mixer 0x%1 for new mixer 0x%2: %3 mixers have not answered")
                .arg(hex(dropped))
                .arg(hex(deviceID))
                .arg(unconfirmed);
        });
        dropUnconfirmedMixer(dropped);
    }
    return true;
}

bool NetworkFilter::mayConfirmMixer(const Session& session) const
{
    return unconfirmed_.confirmedCount(session) < settings_.maximumMixers;
}

bool NetworkFilter::heardNewMixer(const decoders::MixerLevels& levels, const Session& session)
{
    const std::uint16_t mixerID = levels.mixer.id;
    if (levels.isNew) {
        unconfirmed_.add(mixerID, settings_.clock());
        return true;
    }
    if (!unconfirmed_.contains(mixerID))
        return false;
    // Its versions come only from an answer: a peer shared the record of a mixer that answered it.
    if (levels.mixer.firmware)
        confirmMixer(mixerID, session);
    return unconfirmed_.contains(mixerID);
}

void NetworkFilter::askToConfirm(std::uint16_t mixerID)
{
    // A copy that does not poll hears the answers to the requests of the one that does.
    if (!pollsHardware_)
        return;
    if (unconfirmed_.size() > settings_.maximumMixersAskedByID) {
        requestFirmwareVersions();
        return;
    }
    requestFirmwareVersionsOf(mixerID);
}

void NetworkFilter::confirmMixer(std::uint16_t mixerID, const Session& session)
{
    // It answered what we sent it: a device, not a forged id (unless that would pass the cap).
    if (!unconfirmed_.contains(mixerID) || !mayConfirmMixer(session))
        return;
    unconfirmed_.remove(mixerID);
    // Every mixer's knobs are in the session, not only those of a mixer opened:
    // deleting a submix counts and clears the knobs that play it.
    if (pollsHardware_) {
        mapsAsked_.insert(mixerID);
        askForKnobMap(mixerID);
    }
}

void NetworkFilter::askForKnobMap(std::uint16_t mixerID)
{
    sendToHardware([&](HardwareControlHandlerProtocol& controller) {
        controller.sendLevelsRequest(LevelsRequestType::mixChannelAssignments(), LevelsRequestResponseType::immediate,
                                     mixerID, 2);
    });
}

void NetworkFilter::dropUnconfirmedMixer(std::uint16_t mixerID)
{
    // Out of the session before out of the set: a save that copies the session
    // and then takes the unconfirmed mixers out never sees it as confirmed.
    delegate_.call([&](NetworkModelUpdateDelegate& delegate) { delegate.droppedUnconfirmedMixer(mixerID); });
    unconfirmed_.remove(mixerID);
}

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

void NetworkFilter::requestFirmwareVersionsOf(std::uint16_t mixerID)
{
    sendToHardware([&](HardwareControlHandlerProtocol& controller) {
        controller.send(Parameters::ACTIONBYTE, ActionBytes::MIXER_FIRMWARE_VERSION_REQUEST, mixerID, 1);
    });
}

// One broadcast at most per throttle period, however many mixers lack their versions.
void NetworkFilter::requestFirmwareVersions()
{
    const std::weak_ptr<ControllerSlot> slot = hardwareController_;
    pendingWork_.throttle(settings_.firmwareRequestThrottle, QStringLiteral("firmwareVersionRequest"), [slot] {
        if (const auto controller = slot.lock()) {
            controller->call([](HardwareControlHandlerProtocol& hardware) {
                hardware.send(Parameters::ACTIONBYTE, ActionBytes::MIXER_FIRMWARE_VERSION_REQUEST, allMixers, 1);
            });
        }
    });
}

} // namespace kestrow
