#include "network/NetworkFilter.h"

#include "model/HubReceivablePacket.h"
#include "model/LevelConversion.h"
#include "model/MixerReceivablePacket.h"
#include "model/Session.h"
#include "model/SessionSource.h"
#include "network/HardwareControlHandlerProtocol.h"
#include "network/NetworkLog.h"
#include "network/UDPPacket.h"
#include "network/firmware/MixerFirmwareUpdateDataModel.h"

#include <QTextStream>

#include <algorithm>

namespace kestrow {

namespace {

using Parameters = Mixer::SendablePacket::Parameters;
using ActionBytes = Mixer::SendablePacket::ActionBytes;
using OldMix = Mixer::ReceivablePacket::OldMixResponse::PacketRange;
using NewMix = Mixer::ReceivablePacket::NewMixResponse::PacketRange;
using ChannelMap = Mixer::ReceivablePacket::ChannelMapResponse::PacketRange;
using Info = Mixer::ReceivablePacket::InfoResponse;
using HubStatus = Hub::ReceivablePacket::StatusMessageResponse::PacketRange;
using ChannelNames = Hub::ReceivablePacket::InputChannelNamesResponse::PacketRange;
using Payload = std::span<const std::uint8_t>;

constexpr std::size_t headerLength = 3;
constexpr std::uint16_t allMixers = 0xFFFF;
// A hub carries 32 channels per block of names; the last two of a block
// travel alone, at the block's offset 30.
constexpr int namesBlock = 32;
constexpr int lastPairOfBlock = 30;

// The datagram length each decoder needs to read its last payload offset;
// shorter datagrams are dropped.
constexpr std::size_t datagramLengthReaching(int lastOffset)
{
    return headerLength + static_cast<std::size_t>(lastOffset) + 1;
}
constexpr std::size_t namesMinimum = datagramLengthReaching(ChannelNames::offset);
constexpr std::size_t hubStatusMinimum = datagramLengthReaching(HubStatus::clockSource);
constexpr std::size_t oldMixMinimum = datagramLengthReaching(OldMix::actionByte);
constexpr std::size_t newMixMinimum = datagramLengthReaching(NewMix::actionByte);
constexpr std::size_t channelMapMinimum = datagramLengthReaching(ChannelMap::associatedSlot);
constexpr std::size_t submixLevelsMinimum =
    datagramLengthReaching(Mixer::ReceivablePacket::SubmixLevelsResponse::PacketRange::associatedSlot);
constexpr std::size_t infoMinimum = datagramLengthReaching(Info::lockoutsByte2);
constexpr int firmwareValueLowByte = 1; // the answer is a 16-bit value in payload 0-1
constexpr std::size_t firmwareMinimum = datagramLengthReaching(firmwareValueLowByte);

bool longEnough(HardwareResponseHandlerProtocol::Datagram datagram, std::size_t minimum)
{
    if (datagram.size() >= minimum)
        return true;
    qCDebug(networkLog) << "Dropped a" << datagram.size() << "byte datagram of type"
                        << (datagram.size() > UDPPacket::PACKET_TYPE_INDEX ? datagram[UDPPacket::PACKET_TYPE_INDEX] : -1)
                        << ": it needs" << minimum;
    return false;
}

// Bytes 0-1, high byte first. Only called on datagrams that passed longEnough.
std::uint16_t extractID(HardwareResponseHandlerProtocol::Datagram datagram)
{
    return static_cast<std::uint16_t>((datagram[0] << 8) | datagram[1]);
}

Payload payloadOf(HardwareResponseHandlerProtocol::Datagram datagram)
{
    return datagram.subspan(headerLength);
}

std::optional<Mixer> mixerIn(const Session& session, std::uint16_t deviceID)
{
    if (const Mixer* mixer = session.mixer(deviceID))
        return *mixer;
    return std::nullopt;
}

// Knob n plays the session's input channel n: the map of a mixer we know nothing of.
std::vector<MixerChannel> defaultChannels(const Session& session)
{
    std::vector<MixerChannel> channels;
    channels.reserve(Mixer::knobCount);
    for (std::size_t i = 0; i < static_cast<std::size_t>(Mixer::knobCount); ++i) {
        if (i < session.inputChannels.size())
            channels.emplace_back(MapsToKnob(session.inputChannels[i]));
        else
            channels.emplace_back();
    }
    return channels;
}

// Every mix the system builds has sixteen channels; one that came from
// elsewhere with fewer is filled up rather than written past its end.
void ensureKnobs(Mix& mix)
{
    if (mix.channels.size() < static_cast<std::size_t>(Mixer::knobCount))
        mix.channels.resize(Mixer::knobCount);
}

// The session's record, or a new "New Mixer" with the given start mix.
Mixer recordFor(std::optional<Mixer> existing, std::uint16_t deviceID, const Session& session)
{
    if (existing)
        return std::move(*existing);
    return Mixer(QStringLiteral("New Mixer"), MixerType::KestrowMixer, deviceID, Mix(defaultChannels(session)));
}

void markAsHeard(Mixer& mixer)
{
    mixer.setConnection(HardwareConnection::connected);
    mixer.lastResponseTime = Mixer::currentEpochTime();
}

bool needsFirmwareVersions(const Mixer& mixer)
{
    return !mixer.firmware || !mixer.bootloaderFirmware || mixer.connection() == HardwareConnection::disconnected;
}

MixerType mixerTypeFor(const Mixer::State& state)
{
    return state.page2.contains(Mixer::State::Page2::cardMixer) ? MixerType::KestrowMixerCard
                                                                : MixerType::KestrowMixer;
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
    if (!longEnough(datagram, namesMinimum))
        return;
    std::lock_guard lock(decodeMutex_);
    const Payload payload = payloadOf(datagram);

    const int first = payload[ChannelNames::offset];
    // Offsets are absolute channel numbers, so every hub's block ends in a pair.
    int count = first % namesBlock == lastPairOfBlock ? 2 : 6;
    count = std::min(count, Session::defaultInputChannelCount - first);

    static constexpr ByteRange nameFields[] = {ChannelNames::name1, ChannelNames::name2, ChannelNames::name3,
                                               ChannelNames::name4, ChannelNames::name5, ChannelNames::name6};
    QStringList names;
    for (int k = 0; k < count; ++k) {
        const ByteRange field = nameFields[k];
        if (static_cast<std::size_t>(field.last) >= payload.size())
            break; // a short datagram carries only the names that fit in it
        // Every byte is kept: NUL padding stays for the coordinator to trim.
        names << QString::fromUtf8(reinterpret_cast<const char*>(payload.data() + field.first), field.count());
    }
    if (names.isEmpty())
        return;
    delegate_.call([&](NetworkModelUpdateDelegate& delegate) {
        delegate.receivedInputChannelNames(first, static_cast<int>(names.size()), names);
    });
}

void NetworkFilter::processHubPacket(Datagram datagram)
{
    if (!longEnough(datagram, hubStatusMinimum))
        return;
    std::lock_guard lock(decodeMutex_);
    const std::uint16_t deviceID = extractID(datagram);
    const Payload payload = payloadOf(datagram);

    const auto snapshot = sessions_.sessionSnapshot();
    const Session& session = *snapshot;
    const auto known = std::find_if(session.hubs.begin(), session.hubs.end(),
                                    [deviceID](const Hub& hub) { return hub.id == deviceID; });
    Hub hub = known != session.hubs.end() ? *known : Hub();

    // A position outside the chain is a glitch; 255 is the hardware's own "none".
    const std::uint8_t position = payload[HubStatus::positionInHubChain];
    if (position <= 3 || position == 0xFF)
        hub.positionInHubChain = position;
    hub.channelCount = hubChannelCountFromByte(payload[HubStatus::numberOfChannels]);
    hub.setTemperature(payload[HubStatus::temperature]);
    for (int light = 0; light < HubStatus::meterInputLevels.count(); ++light) {
        const std::uint8_t level = payload[static_cast<std::size_t>(HubStatus::meterInputLevels.first + light)];
        hub.meter.LED[static_cast<std::size_t>(light)].state =
            hubMeterLedStateFromRaw(level).value_or(HubMeterLedState::off);
    }
    hub.setSamplingRate(hubSamplingRateFromRaw(payload[HubStatus::samplingRate]).value_or(HubSamplingRate::invalid));
    hub.setInputSelect(hubInputSelectFromRaw(payload[HubStatus::inputSelect]).value_or(HubInputSelect::inputA));
    hub.setClockStatus(hubClockStatusFromRaw(payload[HubStatus::logoStatus]).value_or(HubClockStatus::unlocked));
    const Firmware firmware(payload[HubStatus::firmwareVersionMajor], payload[HubStatus::firmwareVersionMinor]);
    hub.firmware = firmware;

    // Link bytes past the hub's channels, and the first one on old firmware, mean nothing.
    const int channels = rawValue(hub.channelCount);
    const auto takeLinks = [&](int entry, int offset) { hub.channelLinks[static_cast<std::size_t>(entry)] = payload[offset]; };
    if (firmware >= Hub::v5_FW_MIN_VERSION)
        takeLinks(0, HubStatus::links1to16);
    if (channels > 16)
        takeLinks(1, HubStatus::links17to32);
    if (channels > 32) {
        takeLinks(2, HubStatus::links33to48);
        takeLinks(3, HubStatus::links49to64);
    }
    if (channels > 64) {
        takeLinks(4, HubStatus::links65to80);
        takeLinks(5, HubStatus::links81to96);
        takeLinks(6, HubStatus::links97to112);
        takeLinks(7, HubStatus::links113to128);
    }
    hub.selectedMeters = payload[HubStatus::selectedMeters];
    hub.clockSource = HubClockSource::fromByte(payload[HubStatus::clockSource]);
    hub.id = deviceID;
    hub.setConnection(HardwareConnection::connected);
    hub.lastResponseTime = Mixer::currentEpochTime();

    delegate_.call([&](NetworkModelUpdateDelegate& delegate) { delegate.receivedHubData(hub); });
}

void NetworkFilter::processOldMixerLevelsResponse(Datagram datagram)
{
    if (!longEnough(datagram, oldMixMinimum))
        return;
    std::lock_guard lock(decodeMutex_);
    const std::uint16_t deviceID = extractID(datagram);
    const Payload payload = payloadOf(datagram);

    const auto snapshot = sessions_.sessionSnapshot();
    const Session& session = *snapshot;
    std::optional<Mixer> existing = mixerIn(session, deviceID);

    // Behind a hub older than 5.0 the mixers' links follow the session's input channels.
    std::uint8_t links = payload[OldMix::links];
    const Firmware hubFirmware =
        session.hubs.empty() ? Firmware() : session.hubs.front().firmware.value_or(Firmware());
    if (hubFirmware < Hub::v5_FW_MIN_VERSION) {
        // Before the settings are loaded nobody has asked for the sync: leave the mixer alone.
        const auto settings = sessions_.globalSettings();
        if (settings && settings->syncMixerLinksWithSources && links != session.first16ChannelLinks()) {
            links = session.first16ChannelLinks();
            sendToHardware([&](HardwareControlHandlerProtocol& controller) {
                controller.send(Parameters::LINK, links, deviceID, 2);
            });
        }
    }

    Mix mix(defaultChannels(session), 0.0f, 0.0f, 0.0f, links);
    std::vector<MixerChannel>& channels = mix.channels;
    for (int knob = 0; knob < OldMix::channelVolumes.count(); ++knob)
        channels[static_cast<std::size_t>(knob)].volume.level =
            toChannelValue(payload[static_cast<std::size_t>(OldMix::channelVolumes.first + knob)]);
    mix.masterVolume.level = toChannelValue(payload[OldMix::masterVolume]);
    mix.auxVolume.level = toChannelValue(payload[OldMix::auxVolume]);
    // One slot per knob: the odd knob of a linked pair sends the pair's width
    // and plays at its partner's volume.
    for (int knob = 0; knob < OldMix::pansAndWidths.count(); ++knob) {
        const float level = toChannelValue(payload[static_cast<std::size_t>(OldMix::pansAndWidths.first + knob)]);
        MixerChannel& channel = channels[static_cast<std::size_t>(knob)];
        if (knob % 2 == 1 && bitIsSet(links, (knob - 1) / 2)) {
            channel.volume = channels[static_cast<std::size_t>(knob - 1)].volume;
            channel.width.level = level;
        } else {
            channel.pan.level = level;
        }
    }
    mix.intercomVolume.level = toChannelValue(payload[OldMix::icomVol]);
    const std::int64_t group = payload[OldMix::group] & 0x7F;
    Mixer::State state = existing ? existing->state : Mixer::State();
    // Routed by its page bits alone, so a page-3 byte lands on page 3 here too.
    state.storeStatusByte(payload[OldMix::actionByte], Mixer::State::ResponseFormat::newMix);

    Mixer mixer = recordFor(std::move(existing), deviceID, session);
    mixer.id = deviceID;
    mixer.mixerType = mixerTypeFor(state);
    mixer.mix = std::move(mix);
    mixer.group = group;
    mixer.state = state;
    if (mixer.firmware == Firmware())
        mixer.firmware.reset();
    if (mixer.bootloaderFirmware == Firmware())
        mixer.bootloaderFirmware.reset();
    if (needsFirmwareVersions(mixer))
        requestFirmwareVersions();
    markAsHeard(mixer);
    reportMixer(mixer);
}

void NetworkFilter::processNewMixerLevelsResponse(Datagram datagram)
{
    if (!longEnough(datagram, newMixMinimum))
        return;
    std::lock_guard lock(decodeMutex_);
    const std::uint16_t deviceID = extractID(datagram);
    const Payload payload = payloadOf(datagram);

    const auto snapshot = sessions_.sessionSnapshot();
    const Session& session = *snapshot;
    std::optional<Mixer> existing = mixerIn(session, deviceID);

    if (payload[NewMix::bank] != 0) {
        // Another bank: the mixer is editing a submix, and says no more than that.
        if (!existing)
            return;
        existing->state.page2.insert(Mixer::State::Page2::submixEditMode);
        existing->state.page3.insert(Mixer::State::Page3::channelMode128);
        markAsHeard(*existing);
        reportMixer(*existing);
        return;
    }

    Mix mix = existing ? existing->mix : Mix(defaultChannels(session));
    ensureKnobs(mix);
    std::vector<MixerChannel>& channels = mix.channels;
    for (int knob = 0; knob < Mixer::knobCount; ++knob) {
        const auto k = static_cast<std::size_t>(knob);
        channels[k].volume.level = toChannelValue(payload[static_cast<std::size_t>(NewMix::channelVolumes.first + knob)]);
        channels[k].pan.level = toChannelValue(payload[static_cast<std::size_t>(NewMix::pans.first + knob)]);
        channels[k].width.level = toChannelValue(payload[static_cast<std::size_t>(NewMix::widths.first + knob)]);
    }
    mix.masterVolume.level = toChannelValue(payload[NewMix::masterVolume]);
    mix.auxVolume.level = toChannelValue(payload[NewMix::auxVolume]);
    mix.intercomVolume.level = toChannelValue(payload[NewMix::icomVol]);
    const std::int64_t group = payload[NewMix::group] & 0x7F;
    Mixer::State state = existing ? existing->state : Mixer::State();
    state.storeStatusByte(payload[NewMix::actionByte], Mixer::State::ResponseFormat::newMix);

    Mixer mixer = recordFor(std::move(existing), deviceID, session);
    mixer.id = deviceID;
    mixer.mixerType = mixerTypeFor(state);
    mixer.mix = std::move(mix);
    mixer.group = group;
    mixer.state = state;

    const bool reconnecting = mixer.connection() == HardwareConnection::disconnected;
    if (needsFirmwareVersions(mixer)) {
        sendToHardware([&](HardwareControlHandlerProtocol& controller) {
            controller.send(Parameters::ACTIONBYTE, ActionBytes::MIXER_FIRMWARE_VERSION_REQUEST, deviceID, 1);
        });
    }
    // Back from silence: its knobs may have changed meanwhile, unless it is busy editing a submix.
    if (reconnecting && !state.page2.contains(Mixer::State::Page2::submixEditMode)) {
        sendToHardware([&](HardwareControlHandlerProtocol& controller) {
            controller.sendLevelsRequest(LevelsRequestType::mixChannelAssignments(),
                                         LevelsRequestResponseType::immediate, deviceID, 2);
        });
    }
    markAsHeard(mixer);
    reportMixer(mixer);
}

void NetworkFilter::processChannelMapAssignmentResponse(Datagram datagram)
{
    if (!longEnough(datagram, channelMapMinimum))
        return;
    std::lock_guard lock(decodeMutex_);
    const std::uint16_t deviceID = extractID(datagram);
    const Payload payload = payloadOf(datagram);

    const auto snapshot = sessions_.sessionSnapshot();
    const Session& session = *snapshot;
    std::optional<Mixer> known = mixerIn(session, deviceID);
    if (!known)
        return;

    const std::uint8_t associatedSlot = payload[ChannelMap::associatedSlot];
    if (associatedSlot != 0) {
        // 1-16: the contents of the submix on a knob, for the builder; above: nothing we know.
        if (associatedSlot <= Submix::maxNumSlots)
            submixBuilder_.receiveSubmixChannels(payload, deviceID, session);
        return;
    }

    Mixer mixer = std::move(*known);
    ensureKnobs(mixer.mix);
    struct Missing {
        int knob;
        std::uint16_t hash;
    };
    std::vector<Missing> missing;
    QTextStream console(stdout);
    for (int knob = 0; knob < ChannelMap::slotAssignments.count(); ++knob) {
        const auto slotOffset = static_cast<std::size_t>(ChannelMap::slotAssignments.first + knob);
        if (slotOffset >= payload.size())
            break;
        const std::uint8_t slot = payload[slotOffset];
        std::optional<MapsToKnob>& source = mixer.mix.channels[static_cast<std::size_t>(knob)].source;
        if (slot <= 0x7F) {
            source = slot < session.inputChannels.size() ? session.inputChannels[slot]
                                                         : InputChannel{std::nullopt, ChannelMode::mono, slot};
            continue;
        }
        if (slot != 0xFE) {
            source.reset();
            continue;
        }
        // The knob plays a submix named by its hash; a short datagram may not carry it.
        const auto hashOffset = static_cast<std::size_t>(ChannelMap::submixHashes.first + 2 * knob);
        if (hashOffset + 1 >= payload.size())
            continue;
        const auto hash = static_cast<std::uint16_t>((payload[hashOffset] << 8) | payload[hashOffset + 1]);
        if (const Submix* submix = session.submix(hash)) {
            console << "Workspace has submix 0x" << hex(hash) << '\n';
            source = *submix;
        } else {
            console << "Workspace does not have submix 0x" << hex(hash) << " (knob " << knob + 1 << " of mixer 0x"
                    << hex(deviceID) << ")\n";
            missing.push_back({knob, hash});
        }
    }
    console.flush();

    bool waitingForSubmixes = false;
    for (const Missing& entry : missing)
        waitingForSubmixes = submixBuilder_.insertUnfinished(entry.hash, deviceID, entry.knob) || waitingForSubmixes;
    // While a submix is being read back the map waits for it; one that cannot be
    // read keeps its stored source, and the rest of the map goes through.
    if (!waitingForSubmixes)
        reportMixer(mixer);
}

void NetworkFilter::processSubmixLevelsResponse(Datagram datagram)
{
    if (!longEnough(datagram, submixLevelsMinimum))
        return;
    std::lock_guard lock(decodeMutex_);
    submixBuilder_.receiveSubmixLevels(payloadOf(datagram), extractID(datagram));
}

void NetworkFilter::processMixerInfoResponse(Datagram datagram)
{
    if (!longEnough(datagram, infoMinimum))
        return;
    std::lock_guard lock(decodeMutex_);
    const std::uint16_t deviceID = extractID(datagram);
    const Payload payload = payloadOf(datagram);

    std::optional<Mixer> mixer = mixerIn(*sessions_.sessionSnapshot(), deviceID);
    if (!mixer)
        return;
    mixer->firmware = Firmware(payload[Info::firmwareVersionMajor], payload[Info::firmwareVersionMinor]);
    // 0.0 means the mixer did not say; what we knew stays.
    const Firmware bootloader(payload[Info::bootloaderFWVersionMajor], payload[Info::bootloaderFWVersionMinor]);
    if (bootloader != Firmware())
        mixer->bootloaderFirmware = bootloader;
    mixer->brightnessLevel = payload[Info::brightnessLevel];
    mixer->lockout = Mixer::Lockout::fromWireBytes(payload[Info::lockoutsByte1], payload[Info::lockoutsByte2]);
    reportMixer(*mixer);
}

void NetworkFilter::processFirmwareResponsePacket(Datagram datagram)
{
    if (!longEnough(datagram, firmwareMinimum))
        return;
    std::lock_guard lock(decodeMutex_);
    const std::uint16_t deviceID = extractID(datagram);
    const Payload payload = payloadOf(datagram);

    const std::optional<Mixer> mixer = mixerIn(*sessions_.sessionSnapshot(), deviceID);
    if (!mixer)
        return;
    const auto value = static_cast<std::uint16_t>((payload[0] << 8) | payload[1]);
    const auto completion = MixerFirmwareUpdateDataModel::completionFromRawValue(value);
    firmwareDelegate_.call([&](NetworkFirmwareResponsePacketDelegate& delegate) {
        if (completion)
            delegate.mixerCompletedFirmwareUpdate(MixerFirmwareUpdateDataModel::success(*completion), *mixer);
        else
            delegate.mixerMissedSequence(value);
    });
}

void NetworkFilter::finishedBuilding(const Submix& submix, std::uint16_t, int, std::optional<std::uint16_t> replacing)
{
    delegate_.call([&](NetworkModelUpdateDelegate& delegate) { delegate.receivedSubmixData(submix, replacing); });
}

void NetworkFilter::reportMixer(const Mixer& mixer)
{
    delegate_.call([&](NetworkModelUpdateDelegate& delegate) { delegate.receivedMixerData(mixer); });
}

void NetworkFilter::sendToHardware(const std::function<void(HardwareControlHandlerProtocol&)>& send)
{
    hardwareController_->call(send);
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
