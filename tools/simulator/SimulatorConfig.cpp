/*
 * Builds a ready rig of chained hubs and mixers, and lists the reasons why a given configuration
 * cannot run. The two steps are separate: standard() builds five hubs or too many channels if
 * asked, so problems() has to be called on the result before it is used.
 */
#include "SimulatorConfig.h"

#include <algorithm>
#include <array>
#include <set>

namespace kestrow {

namespace {

constexpr std::uint16_t standardHubId = 0x0001;
// Four hubs take 0x0001-0x0004, and 1024 mixers would end at 0x0500, so the two ranges stay apart.
constexpr std::uint16_t firstStandardMixerId = 0x0101;
constexpr std::uint16_t allMixers = 0xFFFF;
constexpr int maxHubs = 4;
constexpr int maxGroup = 31;
constexpr int systemChannels = 128;

// Channels are counted across the whole chain: the first input of a second 32-channel hub is
// channel 32, named "Input 33".
QString standardInputName(int channel)
{
    static const std::array<const char*, 16> stage{"Kick", "Snare", "Hi-Hat", "Tom 1", "Tom 2", "OH L",
                                                   "OH R", "Bass", "Gtr L",  "Gtr R", "Keys L", "Keys R",
                                                   "Vox 1", "Vox 2", "Vox 3", "Click"};
    if (channel < static_cast<int>(stage.size()))
        return QString::fromLatin1(stage[static_cast<std::size_t>(channel)]);
    return QStringLiteral("Input %1").arg(channel + 1);
}

QString hex(std::uint16_t id)
{
    return QStringLiteral("0x") + QString::number(id, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

} // namespace

SimulatorConfig SimulatorConfig::standard(HubChannelCount channelCount, int mixerCount, Firmware mixerFirmware,
                                          int hubCount)
{
    SimulatorConfig config;
    // Makes one hub even for a count of zero or less, because front() and the modulo by
    // hubs.size() below need one.
    config.hubs.assign(static_cast<std::size_t>(std::max(1, hubCount)), SimulatedHub{});
    int firstChannel = 0;
    for (std::size_t position = 0; position < config.hubs.size(); ++position) {
        SimulatedHub& hub = config.hubs[position];
        hub.id = static_cast<std::uint16_t>(standardHubId + position);
        hub.positionInHubChain = static_cast<std::uint8_t>(position);
        hub.channelCount = channelCount;
        for (int channel = 0; channel < hub.channelCountValue(); ++channel)
            hub.inputNames.push_back(standardInputName(firstChannel + channel));
        firstChannel += hub.channelCountValue();
    }
    // Keeps the modulo below from dividing by zero on a hub without channels.
    const int channels = std::max(1, config.hubs.front().channelCountValue());

    for (int n = 0; n < mixerCount; ++n) {
        SimulatedMixer mixer;
        mixer.id = static_cast<std::uint16_t>(firstStandardMixerId + n);
        mixer.name = QStringLiteral("Mixer %1").arg(n + 1);
        mixer.firmware = mixerFirmware;
        mixer.group = static_cast<std::uint8_t>(n % (maxGroup + 1));
        mixer.audioSourceHub = config.hubs[static_cast<std::size_t>(n) % config.hubs.size()].id;
        for (int knob = 0; knob < SimulatedMix::knobCount; ++knob) {
            SimulatedKnob& channel = mixer.mix.knobs[static_cast<std::size_t>(knob)];
            channel.source = SimulatedKnobSource::input(static_cast<std::uint8_t>(knob % channels));
            // Volumes rise by 8 per knob and 4 per mixer, so the first mixer runs from 0x40 to
            // 0xB8. The cap stops high mixers from wrapping to near silence: n = 18, knob = 15
            // makes 64 + 120 + 72 = 256.
            channel.volume = static_cast<std::uint8_t>(std::min(0x40 + 8 * knob + 4 * n, 0xFF));
        }
        config.mixers.push_back(std::move(mixer));
    }
    return config;
}

// Goes on after a problem is found, so the caller can show them all together.
QStringList SimulatorConfig::problems() const
{
    QStringList found;
    if (static_cast<int>(hubs.size()) > maxHubs)
        found << QStringLiteral("at most %1 hubs can be chained").arg(maxHubs);

    // One set serves hubs and mixers, so a mixer with a hub's id is reported too.
    std::set<std::uint16_t> ids;
    std::set<int> positions;
    int channels = 0;
    for (const SimulatedHub& hub : hubs) {
        if (!ids.insert(hub.id).second || hub.id == allMixers)
            found << QStringLiteral("hub id %1 is taken").arg(hex(hub.id));
        // Positions have to differ and be below four, but gaps between them pass.
        if (hub.positionInHubChain >= maxHubs || !positions.insert(hub.positionInHubChain).second)
            found << QStringLiteral("hub %1 has position %2 in the chain, which is out of range or taken")
                         .arg(hex(hub.id))
                         .arg(hub.positionInHubChain);
        channels += hub.channelCountValue();
    }
    if (channels > systemChannels)
        found << QStringLiteral("the hubs carry %1 channels; at most %2").arg(channels).arg(systemChannels);

    for (const SimulatedMixer& mixer : mixers) {
        if (!ids.insert(mixer.id).second || mixer.id == allMixers)
            found << QStringLiteral("mixer id %1 is taken").arg(hex(mixer.id));
        for (int knob = 0; knob < SimulatedMix::knobCount; ++knob) {
            const SimulatedKnobSource& source = mixer.mix.knobs[static_cast<std::size_t>(knob)].source;
            // The channel is checked just for an input and the slots just for a submix; values
            // left over from another kind do not matter.
            const bool badChannel = source.kind == SimulatedKnobSource::Kind::input && source.channel >= systemChannels;
            const bool badSubmix = source.kind == SimulatedKnobSource::Kind::submix
                && (static_cast<int>(source.submix.slotList.size()) > SimulatedSubmix::maxSlots
                    || std::any_of(source.submix.slotList.begin(), source.submix.slotList.end(),
                                   [](const SimulatedSubmixSlot& slot) { return slot.channel >= systemChannels; }));
            if (badChannel || badSubmix)
                found << QStringLiteral("mixer %1, knob %2: the source is out of range").arg(hex(mixer.id)).arg(knob + 1);
        }
    }
    return found;
}

} // namespace kestrow
