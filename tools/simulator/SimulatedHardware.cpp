/*
 * Plays the hubs and mixers towards the application: receive applies one datagram and returns the
 * immediate answers, while advance returns what has fallen due by the time the caller passes in.
 * Parameter and mix packets, and changes through updateMixer, run inside changeMixer, which
 * compares the mixer before and after and flags its subscription; a later advance then sends the
 * levels. Subscriptions and status pages live in maps keyed by mixer id, apart from the mixers, so
 * removing a mixer must clear them too. Names are stored per hub but reported by system-wide
 * channel number, which firstChannel derives from the order of the hub chain.
 */
#include "SimulatedHardware.h"

#include "ResponseEncoder.h"
#include "SimulatorLog.h"

#include "model/Hub.h"
#include "model/MixerSendablePacket.h"
#include "network/UDPPacket.h"

#include <algorithm>

namespace kestrow {

namespace {

constexpr std::uint16_t allMixers = 0xFFFF;
constexpr std::size_t shortLength = UDPPacket::EXPECTED_16CH_RESPONSE_PACKET_LENGTH;
constexpr std::size_t longLength = UDPPacket::EXPECTED_128CH_RESPONSE_PACKET_LENGTH;
constexpr std::uint8_t hubSettingsType = static_cast<std::uint8_t>(HubSendablePacket::Parameters::HUBSETTINGS);
constexpr std::uint8_t hubNamesType = static_cast<std::uint8_t>(HubSendablePacket::Parameters::CHANNELNAMES);

// Levels request (0x70): new-hub flag, response type, and the selector in the last byte.
constexpr int requestNewHubFlag = 3;
constexpr int requestResponseType = 4;
constexpr int requestSelector = 47;
constexpr std::uint8_t selectorMixLevels = 0x00;
constexpr std::uint8_t selectorKnobMap = 0xFF;
// Submix channels take the selectors 0x01 to 0x10 and submix levels those from 0x11 on.
// Subtracting the first selector of the range gives a zero-based knob, so 0x03 asks for the
// channels of index 2 and 0x13 for its levels.
constexpr std::uint8_t selectorFirstSubmixChannels = 0x01;
constexpr std::uint8_t selectorFirstSubmixLevels = 0x11;

// Set-parameter packet (0x68).
constexpr int parameterIndex = 3;
constexpr int valueIndex = 4;

// Hub settings packet (0x6F).
constexpr int settingsIdentify = 13;

using NamesResponse = HubReceivablePacket::InputChannelNamesResponse;
constexpr int systemChannels = 128;

// The id is sent high byte first: 0x12, 0x34 gives 0x1234. The caller must have checked the
// length, as receive does through isApplicationPacket.
std::uint16_t deviceId(const Packet& datagram)
{
    return static_cast<std::uint16_t>((datagram[0] << 8) | datagram[1]);
}

// The fields a levels response carries.
bool sameLevels(const SimulatedMixer& a, const SimulatedMixer& b)
{
    // A change to anything else, such as the firmware version, does not make a subscribed mixer
    // report. A new field that the levels responses carry must be compared here as well.
    return a.mix == b.mix && a.state == b.state && a.group == b.group && a.bank == b.bank;
}

// Only the lowest changed page is returned, because levels goes on through the others in turn. If
// pages 1 and 3 change, this gives 1 and the next answers carry 1, 2 and 3.
std::optional<int> firstChangedPage(const MixerState& before, const MixerState& after)
{
    const std::array<std::uint8_t, 4> was{before.page0.rawValue, before.page1.rawValue, before.page2.rawValue,
                                          before.page3.rawValue};
    const std::array<std::uint8_t, 4> is{after.page0.rawValue, after.page1.rawValue, after.page2.rawValue,
                                         after.page3.rawValue};
    for (int page = 0; page < 4; ++page) {
        if (was[static_cast<std::size_t>(page)] != is[static_cast<std::size_t>(page)])
            return page;
    }
    return std::nullopt;
}

} // namespace

// The status timer starts at `now`, so the first advance at or after that time reports the hubs at
// once instead of waiting one interval.
SimulatedHardware::SimulatedHardware(std::vector<SimulatedHub> hubs, std::vector<SimulatedMixer> mixers,
                                     SimulatorTiming timing, Clock::time_point now, SimulatedFirmwareOptions firmware,
                                     std::uint64_t seed)
    : hubs_(std::move(hubs)), mixers_(std::move(mixers)), timing_(timing), firmware_(std::move(firmware), seed),
      nextHubStatus_(now)
{
}

bool SimulatedHardware::isApplicationPacket(const Packet& datagram)
{
    // The type byte must exist before it is read. The exact length required for each type below is
    // what lets receive and its helpers read fixed offsets without checking again.
    if (datagram.size() <= UDPPacket::PACKET_TYPE_INDEX)
        return false;
    switch (datagram[UDPPacket::PACKET_TYPE_INDEX]) {
    case UDPPacket::SET_PARAMETER_PACKET_TYPE:
    case UDPPacket::OLD_SET_ALL_PARAMETERS_PACKET_TYPE:
    case UDPPacket::CHANNEL_MAP_ASSIGNMENT_PACKET_TYPE:
    case UDPPacket::GET_ALL_LEVELS_PACKET_TYPE:
    case UDPPacket::FIRMWARE_UPDATE_PACKET_TYPE:
    case UDPPacket::FIRMWARE_UPDATE_RETRY_PACKET_TYPE:
    case hubSettingsType:
        return datagram.size() == shortLength;
    case UDPPacket::NEW_SET_ALL_PARAMETERS_PACKET_TYPE:
    case UDPPacket::SET_ALL_SUBMIX_LEVELS_PACKET_TYPE:
    case hubNamesType:
        return datagram.size() == longLength;
    default:
        return false;
    }
}

std::vector<Packet> SimulatedHardware::receive(const Packet& datagram, Clock::time_point now)
{
    std::vector<Packet> out;
    if (!isApplicationPacket(datagram))
        return out;
    const std::uint16_t id = deviceId(datagram);
    const std::uint8_t type = datagram[UDPPacket::PACKET_TYPE_INDEX];
    qCDebug(simulatorLog, "received type 0x%02X for 0x%04X", type, id);

    // Hub packets are settled here and never reach the mixer loop. The id has to match one hub
    // exactly: 0xFFFF addresses all mixers but has no such meaning for hubs.
    if (type == hubSettingsType || type == hubNamesType) {
        SimulatedHub* hub = findHub(id);
        if (!hub || hub->silent)
            return out;
        if (type == hubNamesType) {
            hub->applyChannelNames(datagram, firstChannel(*hub));
            return out;
        }
        // The settings are applied even when the packet also asks for names, so a names request
        // can change the clock source, links and meter page too.
        hub->applySettings(datagram);
        if (datagram[settingsIdentify]
            == static_cast<std::uint8_t>(HubSendablePacket::IdentifyByteType::CHANNEL_NAMES_REQUEST))
            out = inputChannelNames(id);
        return out;
    }

    // The firmware code takes all the addressed mixers in one call rather than one by one, since
    // it counts each packet once and spoils it for each mixer separately. These packets bypass
    // changeMixer.
    if (SimulatedFirmwareTransfers::isFirmwarePacket(datagram))
        return firmware_.receive(datagram, addressedMixers(id), now);

    for (SimulatedMixer* mixer : addressedMixers(id)) {
        switch (type) {
        case UDPPacket::GET_ALL_LEVELS_PACKET_TYPE:
            answerLevelsRequest(*mixer, datagram, now, out);
            break;
        case UDPPacket::SET_PARAMETER_PACKET_TYPE:
            // The answer to a version request is appended to `out` from inside the change, so with
            // several addressed mixers the answers follow the order of mixers_.
            changeMixer(*mixer, [&](SimulatedMixer& m) { applySetParameter(m, datagram, out); });
            break;
        case UDPPacket::OLD_SET_ALL_PARAMETERS_PACKET_TYPE:
            changeMixer(*mixer, [&](SimulatedMixer& m) { m.applyOldWholeMix(datagram); });
            break;
        case UDPPacket::NEW_SET_ALL_PARAMETERS_PACKET_TYPE:
            changeMixer(*mixer, [&](SimulatedMixer& m) { m.applyNewWholeMix(datagram); });
            break;
        case UDPPacket::CHANNEL_MAP_ASSIGNMENT_PACKET_TYPE:
            changeMixer(*mixer, [&](SimulatedMixer& m) { m.applyChannelMap(datagram); });
            break;
        case UDPPacket::SET_ALL_SUBMIX_LEVELS_PACKET_TYPE:
            changeMixer(*mixer, [&](SimulatedMixer& m) { m.applySubmixLevels(datagram); });
            break;
        default:
            break;
        }
    }
    return out;
}

std::vector<Packet> SimulatedHardware::advance(Clock::time_point now)
{
    std::vector<Packet> out;
    if (now >= nextHubStatus_) {
        for (SimulatedHub& hub : hubs_) {
            if (hub.silent)
                continue;
            hub.stepMeters();
            out.push_back(ResponseEncoder::hubStatus(hub));
        }
        // Counting from `now` and not from the missed due time means that a late call sends one
        // status per hub, not a burst to catch up.
        nextHubStatus_ = now + timing_.hubStatusInterval;
    }
    for (Packet& firmwareAnswer : firmware_.advance(addressedMixers(allMixers), now))
        out.push_back(std::move(firmwareAnswer));
    for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
        SimulatedMixer* mixer = findMixer(it->first);
        // A subscription ends exactly at its expiry time, and also when its mixer is gone. erase
        // returns the next entry, so the loop must not advance the iterator again.
        if (!mixer || now >= it->second.expires) {
            it = subscriptions_.erase(it);
            continue;
        }
        Subscription& subscription = it->second;
        const auto interval = subscription.type == LevelsRequestResponseType::fastSubscription
            ? timing_.fastSubscriptionInterval
            : timing_.slowSubscriptionInterval;
        // The flag stays set while the mixer is silent or the interval is still running, so the
        // change is reported later and not lost. Several changes within one interval end up in a
        // single report with the latest levels.
        if (subscription.changed && !mixer->silent && now - subscription.lastSent >= interval) {
            out.push_back(levels(*mixer, subscription.newFormat));
            subscription.lastSent = now;
            subscription.changed = false;
        }
        ++it;
    }
    return out;
}

SimulatedHub* SimulatedHardware::findHub(std::uint16_t id)
{
    const auto found = std::find_if(hubs_.begin(), hubs_.end(), [id](const SimulatedHub& hub) { return hub.id == id; });
    return found == hubs_.end() ? nullptr : &*found;
}

// The pointer leads into mixers_ and holds only until a mixer is added or removed. Changes made
// directly through it skip changeMixer, so no subscription reports them; use updateMixer for that.
SimulatedMixer* SimulatedHardware::findMixer(std::uint16_t id)
{
    const auto found =
        std::find_if(mixers_.begin(), mixers_.end(), [id](const SimulatedMixer& mixer) { return mixer.id == id; });
    return found == mixers_.end() ? nullptr : &*found;
}

bool SimulatedHardware::updateMixer(std::uint16_t id, const std::function<void(SimulatedMixer&)>& change)
{
    SimulatedMixer* mixer = findMixer(id);
    if (!mixer)
        return false;
    changeMixer(*mixer, change);
    return true;
}

bool SimulatedHardware::updateHub(std::uint16_t id, const std::function<void(SimulatedHub&)>& change)
{
    SimulatedHub* hub = findHub(id);
    if (!hub)
        return false;
    // Nothing needs flagging for a hub, because its status goes out on the timer whether or not it
    // changed.
    change(*hub);
    return true;
}

void SimulatedHardware::addMixer(SimulatedMixer mixer)
{
    // A mixer with a known id is replaced in place, which keeps its position. Its subscription and
    // next status page carry over, as they are stored under the id.
    if (SimulatedMixer* existing = findMixer(mixer.id)) {
        *existing = std::move(mixer);
        return;
    }
    mixers_.push_back(std::move(mixer));
}

bool SimulatedHardware::removeMixer(std::uint16_t id)
{
    const auto found =
        std::find_if(mixers_.begin(), mixers_.end(), [id](const SimulatedMixer& mixer) { return mixer.id == id; });
    if (found == mixers_.end())
        return false;
    mixers_.erase(found);
    // Without these two erasures, a mixer added later under the same id would inherit the old
    // subscription and page.
    subscriptions_.erase(id);
    nextStatusPage_.erase(id);
    return true;
}

void SimulatedHardware::hubStatusNow()
{
    // The earliest possible time makes the check in advance succeed whatever `now` is; advance
    // then sets the normal interval again.
    nextHubStatus_ = Clock::time_point::min();
}

std::vector<Packet> SimulatedHardware::inputChannelNames(std::uint16_t hubId) const
{
    std::vector<Packet> out;
    const auto found =
        std::find_if(hubs_.begin(), hubs_.end(), [hubId](const SimulatedHub& hub) { return hub.id == hubId; });
    if (found == hubs_.end() || !found->storesChannelNames())
        return out;
    const std::array<QString, 128> names = systemInputNames();
    const int first = firstChannel(*found);
    const int end = std::min(first + found->channelCountValue(), systemChannels);
    const int block = NamesResponse::blockOfNames;
    // Integer division rounds the start down to a whole block, since a hub's first channel may lie
    // inside one. Packets that lie wholly before the hub are dropped by the test below.
    for (int base = first / block * block; base < end; base += block) {
        for (int place = 0; place <= NamesResponse::shortPacketPlace; place += NamesResponse::namesPerPacket) {
            const int start = base + place;
            const int count = NamesResponse::namesInPacketAt(start);
            // A packet goes out if it overlaps the range from first up to, but not including, end.
            // Six names from 12 reach channel 17, so a hub starting at 16 still needs that packet.
            // The names come from the whole system, so a neighbour's channels in it are filled in
            // as well.
            if (start + count > first && start < end)
                out.push_back(ResponseEncoder::inputChannelNames(hubId, start, names));
        }
    }
    return out;
}

std::optional<LevelsRequestResponseType> SimulatedHardware::subscription(std::uint16_t mixerId,
                                                                         Clock::time_point now) const
{
    const auto found = subscriptions_.find(mixerId);
    // An expired entry stays in the map until the next advance erases it, so the time has to be
    // checked here too.
    if (found == subscriptions_.end() || now >= found->second.expires)
        return std::nullopt;
    return found->second.type;
}

void SimulatedHardware::changeMixer(SimulatedMixer& mixer, const std::function<void(SimulatedMixer&)>& change)
{
    // The copy must be taken before the change runs, as it is the only record of the old levels
    // and pages.
    const SimulatedMixer before = mixer;
    change(mixer);
    // This overrides the turn of the pages, so that the next levels answer carries the changed
    // page first.
    if (const auto page = firstChangedPage(before.state, mixer.state))
        nextStatusPage_[mixer.id] = *page;
    if (sameLevels(before, mixer))
        return;
    if (const auto found = subscriptions_.find(mixer.id); found != subscriptions_.end())
        found->second.changed = true;
}

void SimulatedHardware::answerLevelsRequest(SimulatedMixer& mixer, const Packet& request, Clock::time_point now,
                                            std::vector<Packet>& out)
{
    const std::uint8_t selector = request[requestSelector];
    if (selector == selectorMixLevels) {
        // A mixer with older firmware answers in the old format even if the request sets the flag.
        const bool newFormat =
            request[requestNewHubFlag] == 1 && mixer.firmware >= SimulatedMixer::newLevelsFormatMinimumFirmware;
        const std::uint8_t responseType = request[requestResponseType];
        const bool subscribes = (responseType == static_cast<std::uint8_t>(LevelsRequestResponseType::slowSubscription)
                                 || responseType == static_cast<std::uint8_t>(LevelsRequestResponseType::fastSubscription))
            && mixer.firmware >= SimulatedMixer::subscriptionMinimumFirmware;
        if (subscribes) {
            // A repeated request replaces the entry and so renews its lifetime. Starting with
            // lastSent at `now` and no change pending is right because the current levels are sent
            // just below. A request of another type is answered once and leaves an existing
            // subscription alone.
            subscriptions_[mixer.id] = Subscription{static_cast<LevelsRequestResponseType>(responseType), newFormat,
                                                    now + timing_.subscriptionLifetime, now};
        }
        out.push_back(levels(mixer, newFormat));
    } else if (selector == selectorKnobMap) {
        out.push_back(ResponseEncoder::knobMap(mixer));
    } else if (selector >= selectorFirstSubmixChannels && selector < selectorFirstSubmixLevels) {
        out.push_back(ResponseEncoder::submixChannels(mixer, selector - selectorFirstSubmixChannels));
    } else if (selector >= selectorFirstSubmixLevels && selector < selectorFirstSubmixLevels + SimulatedMix::knobCount) {
        out.push_back(ResponseEncoder::submixLevels(mixer, selector - selectorFirstSubmixLevels));
    } else {
        qCDebug(simulatorLog, "mixer 0x%04X ignores levels selector 0x%02X", mixer.id, selector);
    }
}

void SimulatedHardware::applySetParameter(SimulatedMixer& mixer, const Packet& datagram, std::vector<Packet>& out)
{
    using Parameters = MixerSendablePacket::Parameters;
    const std::uint8_t parameter = datagram[parameterIndex];
    const std::uint8_t value = datagram[valueIndex];
    if (parameter == Parameters::CHANNELNAME)
        mixer.applyName(datagram);
    else if (parameter == Parameters::TEXTMESSAGE)
        mixer.applyTextMessage(datagram);
    else if (parameter == Parameters::ACTIONBYTE
             && value == MixerSendablePacket::ActionBytes::MIXER_FIRMWARE_VERSION_REQUEST)
        out.push_back(ResponseEncoder::info(mixer));
    else
        mixer.applyParameter(parameter, value, hubSharesWidths());
    // The reboot has already gone through applyParameter above, as only the version request is
    // kept from it. The firmware code comes second and switches the mixer to a version it took, if
    // any.
    if (parameter == Parameters::ACTIONBYTE && value == MixerSendablePacket::ActionBytes::MIXER_REBOOT)
        firmware_.reboot(mixer);
}

Packet SimulatedHardware::levels(SimulatedMixer& mixer, bool newFormat)
{
    // Each answer carries one status page, in turn.
    int& page = nextStatusPage_[mixer.id];
    // The byte is read before the page moves on, and 3 wraps to 0. A mixer without an entry starts
    // at page 0, the value the map gives a new key.
    const std::uint8_t statusByte = mixer.statusByte(page);
    page = (page + 1) % 4;
    return newFormat ? ResponseEncoder::newLevels(mixer, statusByte) : ResponseEncoder::oldLevels(mixer, statusByte);
}

std::vector<SimulatedMixer*> SimulatedHardware::addressedMixers(std::uint16_t id)
{
    std::vector<SimulatedMixer*> addressed;
    for (SimulatedMixer& mixer : mixers_) {
        if ((id == allMixers || mixer.id == id) && !mixer.silent)
            addressed.push_back(&mixer);
    }
    return addressed;
}

int SimulatedHardware::firstChannel(const SimulatedHub& hub) const
{
    int first = 0;
    for (const SimulatedHub& other : hubs_) {
        // Adds up the channels of the hubs earlier in the chain, counting from 0: behind two hubs
        // of 32 channels, a hub starts at 64. Hubs that share a position get the same first
        // channel.
        if (other.id != hub.id && other.positionInHubChain < hub.positionInHubChain)
            first += other.channelCountValue();
    }
    return first;
}

std::array<QString, 128> SimulatedHardware::systemInputNames() const
{
    std::array<QString, 128> names;
    for (const SimulatedHub& hub : hubs_) {
        const int first = firstChannel(hub);
        // Channels past the system's 128 are cut off, and those without a stored name keep an
        // empty string.
        for (int channel = 0; channel < hub.channelCountValue() && first + channel < systemChannels; ++channel) {
            if (channel < static_cast<int>(hub.inputNames.size()))
                names[static_cast<std::size_t>(first + channel)] = hub.inputNames[static_cast<std::size_t>(channel)];
        }
    }
    return names;
}

bool SimulatedHardware::hubSharesWidths() const
{
    // The hub lowest in the chain decides for the whole system; without hubs the answer is false.
    const auto first = std::min_element(hubs_.begin(), hubs_.end(), [](const SimulatedHub& a, const SimulatedHub& b) {
        return a.positionInHubChain < b.positionInHubChain;
    });
    return first != hubs_.end() && first->firmware < Hub::v5_FW_MIN_VERSION;
}

} // namespace kestrow
