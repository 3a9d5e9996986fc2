/*
 * Turns the parameters and packets meant for one simulated mixer into changes of its mix, status
 * flags, lockouts and names, and builds the status bytes it reports back. Single values enter
 * through applyParameter, which passes action codes on to applyAction; the packet forms are read
 * at fixed byte offsets. A submix arrives in steps that share state: a channel map parks its
 * channels in pendingSubmixChannels_, and the levels packet then joins them with volumes, pans,
 * widths and a name. Codes and slots out of range are logged at debug level and change nothing.
 */
#include "SimulatedMixer.h"

#include "SimulatorLog.h"

#include "model/Crc.h"
#include "model/MixerReceivablePacket.h"
#include "model/MixerSendablePacket.h"
#include "network/UDPPacket.h"

#include <algorithm>
#include <array>

namespace kestrow {

namespace {

using Parameters = MixerSendablePacket::Parameters;
using Actions = MixerSendablePacket::ActionBytes;

// Name packets carry the name from byte 6, text messages from byte 5.
constexpr int nameSlotIndex = 5;
constexpr int nameStart = 6;
constexpr int channelNameBytes = 9;
constexpr int mixerNameBytes = 12;
constexpr int textStart = 5;
constexpr std::uint8_t submixNameSlot = 0x80;   // 0x80 + knob
constexpr std::uint8_t mixerNameSlot = 0x90;

// Channel-map packet (0x6A).
constexpr int mapAssociatedSlot = 3;
constexpr int mapSources = 4;
// Lies above the channel range 0x00-0x7F, so one source byte can tell an input from a submix.
constexpr std::uint8_t submixSource = 0xFE;

// Submix-levels packet (0x6D).
constexpr int submixKnob = 3;
// Three arrays of sixteen bytes lie end to end, one entry per submix slot: volumes 6-21, pans
// 22-37, widths 38-53. The name takes the rest from byte 54.
constexpr int submixVolumes = 6;
constexpr int submixPans = 22;
constexpr int submixWidths = 38;
constexpr int submixName = 54;

// Whole-mix packets: from byte 3 on they follow the levels responses.
constexpr int payloadStart = 3;

// Reads at most maxBytes bytes, ending early at a zero byte or at the end of the datagram. With
// start 6, maxBytes 9 and a 12-byte datagram the limit is min(15, 12) = 12, so at most six bytes
// are read. The limit counts bytes, not characters.
QString textAt(const Packet& datagram, int start, int maxBytes)
{
    // Has to come first, because begin is dereferenced below and needs a byte to point at. Callers
    // that pass size minus start as maxBytes rely on it too: that value is zero or negative
    // exactly when this returns.
    if (start >= static_cast<int>(datagram.size()))
        return {};
    const auto begin = datagram.begin() + start;
    const auto limit = datagram.begin() + std::min<int>(start + maxBytes, static_cast<int>(datagram.size()));
    const auto end = std::find(begin, limit, std::uint8_t{0});
    return QString::fromUtf8(reinterpret_cast<const char*>(&*begin), static_cast<int>(end - begin));
}

// Offset 0 is byte 3. The caller must pass a datagram that reaches byte 3 + offset.
std::uint8_t payload(const Packet& datagram, int offset)
{
    return datagram[static_cast<std::size_t>(payloadStart + offset)];
}

} // namespace

// Runs the CRC on from slot to slot, so the order of the slots counts and the name does not:
// renaming a submix keeps its hash. Without slots the result is the seed 0, the same value that
// stands for no replaced submix.
std::uint16_t SimulatedSubmix::hash() const
{
    std::uint16_t crc = 0;
    for (const SimulatedSubmixSlot& slot : slotList) {
        const std::array<std::uint8_t, 4> bytes{slot.channel, slot.volume, slot.pan, slot.width};
        calculateCRCCCITT(crc, bytes);
    }
    return crc;
}

// Starts from a fresh source, so assigning the result to a knob also drops its old submix and
// replaced hash.
SimulatedKnobSource SimulatedKnobSource::input(std::uint8_t inputChannel)
{
    SimulatedKnobSource source;
    source.kind = Kind::input;
    source.channel = inputChannel;
    return source;
}

SimulatedKnobSource SimulatedKnobSource::submixOf(SimulatedSubmix submix, std::uint16_t replacing)
{
    SimulatedKnobSource source;
    source.kind = Kind::submix;
    source.submix = std::move(submix);
    source.replacedSubmixHash = replacing;
    return source;
}

// Finds the range a code falls in and subtracts that range's offset to get the knob index. Level
// bytes are stored as they come, without clamping.
void SimulatedMixer::applyParameter(std::uint8_t parameter, std::uint8_t value, bool hubSharesWidths)
{
    const int knobCount = SimulatedMix::knobCount;
    if (parameter <= Parameters::CH16VOL) {
        mix.knobs[parameter].volume = value;
    } else if (parameter == Parameters::MASTERVOL) {
        mix.master = value;
    } else if (parameter == Parameters::AUXVOL) {
        mix.aux = value;
    } else if (parameter >= Parameters::CH1PAN && parameter <= Parameters::CH16PAN) {
        mix.knobs[parameter - Parameters::panOffset].pan = value;
    } else if (parameter >= Parameters::WIDTH1 && parameter <= Parameters::WIDTH8) {
        // From an old hub one code serves a pair: code 3 sets knobs[6] and knobs[7]. Otherwise
        // code 3 sets knobs[3] alone.
        const int code = parameter - Parameters::widthLowerOffset;
        if (hubSharesWidths) {
            mix.knobs[2 * code].width = value;
            mix.knobs[2 * code + 1].width = value;
        } else {
            mix.knobs[code].width = value;
        }
    } else if (parameter >= Parameters::WIDTH9 && parameter <= Parameters::WIDTH16) {
        // The upper codes count from knobs[8], the second half, and hubSharesWidths has no effect
        // on them.
        mix.knobs[knobCount / 2 + parameter - Parameters::widthUpperOffset].width = value;
    } else if (parameter == Parameters::LINK) {
        mix.links = value;
    } else if (parameter == Parameters::ICOMVOL) {
        mix.intercom = value;
    } else if (parameter == Parameters::ACTIONBYTE) {
        applyAction(value);
    } else if (parameter == Parameters::BRIGHTNESSBYTE) {
        brightness = value;
    } else if (parameter == Parameters::GROUP) {
        group = value;
    } else {
        qCDebug(simulatorLog, "mixer 0x%04X ignores parameter 0x%02X", id, parameter);
    }
}

// On and off codes share a case, and comparing the code with its on form gives the new state of
// the flag. Of the locks recorded here, the method itself consults just the four preset locks,
// when a preset is saved.
void SimulatedMixer::applyAction(std::uint8_t action)
{
    using Page0 = MixerState::Page0;
    using Page1 = MixerState::Page1;
    using Page2 = MixerState::Page2;
    using Page3 = MixerState::Page3;
    const auto setPage0 = [this](Page0 flag, bool on) { on ? state.page0.insert(flag) : state.page0.remove(flag); };
    const auto setPage1 = [this](Page1 flag, bool on) { on ? state.page1.insert(flag) : state.page1.remove(flag); };
    const auto setPage2 = [this](Page2 flag, bool on) { on ? state.page2.insert(flag) : state.page2.remove(flag); };
    const auto setPage3 = [this](Page3 flag, bool on) { on ? state.page3.insert(flag) : state.page3.remove(flag); };
    const auto setLock1 = [this](MixerLockout::Set1 flag, bool on) {
        on ? lockout.set1.insert(flag) : lockout.set1.remove(flag);
    };
    const auto setLock2 = [this](MixerLockout::Set2 flag, bool on) {
        on ? lockout.set2.insert(flag) : lockout.set2.remove(flag);
    };
    // Both arrays are indexed 0-3 like presets, so their order has to follow the preset action
    // codes.
    constexpr std::array<Page1, 4> presetFlags{Page1::preset1, Page1::preset2, Page1::preset3, Page1::preset4};
    constexpr std::array<MixerLockout::Set2, 4> presetLocks{MixerLockout::Set2::preset1, MixerLockout::Set2::preset2,
                                                            MixerLockout::Set2::preset3, MixerLockout::Set2::preset4};
    // Runs after a recall or a save. It sets one preset flag and clears the other three, so two
    // presets cannot both be current.
    const auto makeCurrentPreset = [&](int preset) {
        for (int other = 0; other < 4; ++other)
            setPage1(presetFlags[other], other == preset);
        setPage2(Page2::dirtyPreset, false);
    };

    switch (action) {
    // Has nothing to change in the stored state, but is listed so that it is not logged as an
    // ignored action.
    case Actions::REFRESH_LEDS:
        break;
    // Pan, volume and width mode exclude one another, yet their flags sit on two pages. Volume
    // mode is the state with neither flag set, so each of the three cases writes both.
    case Actions::PAN_MODE:
        setPage0(Page0::panMode, true);
        setPage2(Page2::widthMode, false);
        break;
    case Actions::VOLUME_MODE:
        setPage0(Page0::panMode, false);
        setPage2(Page2::widthMode, false);
        break;
    case Actions::WIDTH_MODE:
        setPage0(Page0::panMode, false);
        setPage2(Page2::widthMode, true);
        break;
    case Actions::IDENTIFY_MODE_ON:
    case Actions::IDENTIFY_MODE_OFF:
        identifying = action == Actions::IDENTIFY_MODE_ON;
        break;
    case Actions::AUX_MODE_ON:
    case Actions::AUX_MODE_OFF:
        setPage1(Page1::auxMode, action == Actions::AUX_MODE_ON);
        break;
    case Actions::ICOM_MODE_ON:
    case Actions::ICOM_MODE_OFF:
        setPage0(Page0::intercomOutgoing, action == Actions::ICOM_MODE_ON);
        break;
    case Actions::LINK_MODE_ON:
    case Actions::LINK_MODE_OFF:
        setPage0(Page0::linkMode, action == Actions::LINK_MODE_ON);
        break;
    case Actions::SIGNAL_MODE_ON:
    case Actions::SIGNAL_MODE_OFF:
        setPage0(Page0::signalMode, action == Actions::SIGNAL_MODE_ON);
        break;
    // Solo is switched on per channel in the default branch, so just the off code has a case. The
    // knob is forgotten along with the flag.
    case Actions::SOLO_MODE_OFF:
        setPage0(Page0::soloMode, false);
        soloKnob.reset();
        break;
    case Actions::RECALL_PRESET_1:
    case Actions::RECALL_PRESET_2:
    case Actions::RECALL_PRESET_3:
    case Actions::RECALL_PRESET_4: {
        // The four codes are consecutive, so RECALL_PRESET_3 gives index 2. A slot with nothing
        // saved leaves the mix as it is, and its flag is still set.
        const int preset = action - Actions::RECALL_PRESET_1;
        if (presets[preset])
            mix = *presets[preset];
        makeCurrentPreset(preset);
        break;
    }
    case Actions::SAVE_PRESET_1:
    case Actions::SAVE_PRESET_2:
    case Actions::SAVE_PRESET_3:
    case Actions::SAVE_PRESET_4: {
        const int preset = action - Actions::SAVE_PRESET_1;
        // Tested before anything is written, so a refused save keeps the stored mix, the current
        // preset and the dirty flag as they were.
        if (lockout.set2.contains(presetLocks[preset])) {
            qCDebug(simulatorLog, "mixer 0x%04X: preset %d is write-protected", id, preset + 1);
            break;
        }
        // Copies the whole mix, knob sources and submixes included, so later edits do not reach
        // the preset.
        presets[preset] = mix;
        makeCurrentPreset(preset);
        break;
    }
    // Works on the knob volumes alone: sources, pans, widths and the master level stay.
    case Actions::BLANK_PRESET:
        for (SimulatedKnob& knob : mix.knobs)
            knob.volume = 0;
        break;
    case Actions::ENABLE_ICOM_SETTING:
    case Actions::DISABLE_ICOM_SETTING:
        setPage2(Page2::intercomFunctionEnabled, action == Actions::ENABLE_ICOM_SETTING);
        break;
    case Actions::ENABLE_FOOTSWITCH_SETTING:
    case Actions::DISABLE_FOOTSWITCH_SETTING:
        setPage2(Page2::footswitchFunctionEnabled, action == Actions::ENABLE_FOOTSWITCH_SETTING);
        break;
    case Actions::MIXER_REBOOT:
        // The count lets an inspection see that the reboot was asked for. The mix, names and
        // stored presets keep their values.
        ++rebootCount;
        identifying = false;
        break;
    case Actions::SAVE_BRIGHTNESS_LEVEL:
        savedBrightness = brightness;
        break;
    case Actions::LOCK_PAN:
    case Actions::UNLOCK_PAN:
        setLock1(MixerLockout::Set1::panButton, action == Actions::LOCK_PAN);
        break;
    case Actions::LOCK_AUX:
    case Actions::UNLOCK_AUX:
        setLock1(MixerLockout::Set1::auxButton, action == Actions::LOCK_AUX);
        break;
    case Actions::LOCK_PRESET:
    case Actions::UNLOCK_PRESET:
        setLock1(MixerLockout::Set1::presetButton, action == Actions::LOCK_PRESET);
        break;
    case Actions::LOCK_INTERCOM:
    case Actions::UNLOCK_INTERCOM:
        setLock1(MixerLockout::Set1::intercomButton, action == Actions::LOCK_INTERCOM);
        break;
    case Actions::LOCK_CHANNEL_KNOBS:
    case Actions::UNLOCK_CHANNEL_KNOBS:
        setLock1(MixerLockout::Set1::channelKnobs, action == Actions::LOCK_CHANNEL_KNOBS);
        break;
    case Actions::LOCK_MASTER_KNOB:
    case Actions::UNLOCK_MASTER_KNOB:
        setLock1(MixerLockout::Set1::masterKnob, action == Actions::LOCK_MASTER_KNOB);
        break;
    case Actions::LOCK_PRESET_1:
    case Actions::UNLOCK_PRESET_1:
    case Actions::LOCK_PRESET_2:
    case Actions::UNLOCK_PRESET_2:
    case Actions::LOCK_PRESET_3:
    case Actions::UNLOCK_PRESET_3:
    case Actions::LOCK_PRESET_4:
    case Actions::UNLOCK_PRESET_4: {
        // Lock and unlock codes alternate from LOCK_PRESET_1.
        const int offset = action - Actions::LOCK_PRESET_1;
        // There are two codes per preset. Offset 5 gives 5 / 2 = 2, the third preset, and 5 % 2 =
        // 1, so it is unlocked.
        setLock2(presetLocks[offset / 2], offset % 2 == 0);
        break;
    }
    case Actions::LOCK_ADVANCED_FUNCTIONS:
    case Actions::UNLOCK_ADVANCED_FUNCTIONS:
        setLock2(MixerLockout::Set2::advancedFunctions, action == Actions::LOCK_ADVANCED_FUNCTIONS);
        break;
    case Actions::ENTER_SUBMIX_EDIT_MODE:
    case Actions::EXIT_SUBMIX_EDIT_MODE:
        setPage2(Page2::submixEditMode, action == Actions::ENTER_SUBMIX_EDIT_MODE);
        break;
    case Actions::ENABLE_MASTER_VOL_GROUP_SYNC:
    case Actions::DISABLE_MASTER_VOL_GROUP_SYNC:
        setPage3(Page3::masterVolumeGroupSync, action == Actions::ENABLE_MASTER_VOL_GROUP_SYNC);
        break;
    case Actions::ENABLE_AUX_VOL_GROUP_SYNC:
    case Actions::DISABLE_AUX_VOL_GROUP_SYNC:
        setPage3(Page3::auxVolumeGroupSync, action == Actions::ENABLE_AUX_VOL_GROUP_SYNC);
        break;
    default:
        // The solo codes form a range, so they are tested here rather than listed. A new one
        // overwrites soloKnob, which leaves one knob soloed at a time; SOLO_CH1_ON gives index 0.
        if (action >= Actions::SOLO_CH1_ON && action <= Actions::SOLO_CH16_ON) {
            setPage0(Page0::soloMode, true);
            soloKnob = action - Actions::SOLO_CH1_ON;
        } else {
            qCDebug(simulatorLog, "mixer 0x%04X ignores action 0x%02X", id, action);
        }
        break;
    }
}

// The slot byte picks the target: below 0x80 an input channel, 0x80-0x8F the submix on a knob,
// 0x90 the mixer itself. Slot 0x83 is thus the submix on knobs[3]. The datagram must reach byte 5.
void SimulatedMixer::applyName(const Packet& datagram)
{
    const std::uint8_t slot = datagram[nameSlotIndex];
    if (slot < submixNameSlot) {
        inputChannelNames[slot] = textAt(datagram, nameStart, channelNameBytes);
    } else if (slot < submixNameSlot + SimulatedMix::knobCount) {
        SimulatedKnobSource& source = mix.knobs[slot - submixNameSlot].source;
        // A name for a knob without a submix is dropped, as there is no submix to hold it.
        if (source.kind == SimulatedKnobSource::Kind::submix)
            source.submix.name = textAt(datagram, nameStart, channelNameBytes);
    } else if (slot == mixerNameSlot) {
        name = textAt(datagram, nameStart, mixerNameBytes);
    } else {
        qCDebug(simulatorLog, "mixer 0x%04X ignores name slot 0x%02X", id, slot);
    }
}

// A datagram that ends before byte 5, or has a zero there, clears the previous message.
void SimulatedMixer::applyTextMessage(const Packet& datagram)
{
    textMessage = textAt(datagram, textStart, static_cast<int>(datagram.size()) - textStart);
}

// Each knob has one byte that is either its pan or its width, and the one not sent keeps its old
// value. Knob sources are not touched.
void SimulatedMixer::applyOldWholeMix(const Packet& datagram)
{
    using Range = MixerReceivablePacket::OldMixResponse::PacketRange;
    // The links decide which knobs the pan-or-width bytes are widths of.
    mix.links = payload(datagram, Range::links);
    for (int knob = 0; knob < SimulatedMix::knobCount; ++knob) {
        mix.knobs[knob].volume = payload(datagram, Range::channelVolumes.first + knob);
        const std::uint8_t panOrWidth = payload(datagram, Range::pansAndWidths.first + knob);
        // With links 0x02, bit 1 is set and knobs 2 and 3 are a pair: knobs[3] takes its byte as
        // width, knobs[2] as pan. Even knobs and unlinked odd ones take a pan.
        const bool linkedSecond = knob % 2 == 1 && ((mix.links >> (knob / 2)) & 1u);
        (linkedSecond ? mix.knobs[knob].width : mix.knobs[knob].pan) = panOrWidth;
    }
    mix.master = payload(datagram, Range::masterVolume);
    mix.aux = payload(datagram, Range::auxVolume);
    mix.intercom = payload(datagram, Range::icomVol);
}

// Pan and width have separate arrays in this form, so no link bits are needed to read them. The
// group is stored on the mixer, outside the mix, and so is not saved with a preset.
void SimulatedMixer::applyNewWholeMix(const Packet& datagram)
{
    using Range = MixerReceivablePacket::NewMixResponse::PacketRange;
    for (int knob = 0; knob < SimulatedMix::knobCount; ++knob) {
        mix.knobs[knob].volume = payload(datagram, Range::channelVolumes.first + knob);
        mix.knobs[knob].pan = payload(datagram, Range::pans.first + knob);
        mix.knobs[knob].width = payload(datagram, Range::widths.first + knob);
    }
    mix.master = payload(datagram, Range::masterVolume);
    mix.aux = payload(datagram, Range::auxVolume);
    mix.intercom = payload(datagram, Range::icomVol);
    group = payload(datagram, Range::group);
}

// Byte 3 chooses between two uses. Slot 0 gives sources to all sixteen knobs at once; slots 1-16
// list the channels of the submix on that knob, and the mix stays unchanged until
// applySubmixLevels brings their levels.
void SimulatedMixer::applyChannelMap(const Packet& datagram)
{
    const int associatedSlot = datagram[mapAssociatedSlot];
    if (associatedSlot == 0) {
        for (int knob = 0; knob < SimulatedMix::knobCount; ++knob) {
            const std::uint8_t byte = datagram[static_cast<std::size_t>(mapSources + knob)];
            SimulatedKnobSource& source = mix.knobs[knob].source;
            if (byte < 0x80) {
                source = SimulatedKnobSource::input(byte);
            } else if (byte == submixSource) {
                // The submix itself follows in its own packets; until then the
                // knob keeps the submix it has, or an empty one.
                if (source.kind != SimulatedKnobSource::Kind::submix)
                    source = SimulatedKnobSource::submixOf({}, 0);
            } else {
                source = SimulatedKnobSource::none();
            }
        }
        return;
    }
    if (associatedSlot > SimulatedMix::knobCount) {
        qCDebug(simulatorLog, "mixer 0x%04X ignores a channel map for slot %d", id, associatedSlot);
        return;
    }
    // Bytes from 0x80 up mark empty positions and are skipped, so the bytes 05 09 FF give {5, 9}.
    std::vector<std::uint8_t> channels;
    for (int position = 0; position < SimulatedSubmix::maxSlots; ++position) {
        const std::uint8_t byte = datagram[static_cast<std::size_t>(mapSources + position)];
        if (byte < 0x80)
            channels.push_back(byte);
    }
    // Keyed by knob index, one less than the slot. A second map for the same knob replaces one
    // still waiting.
    pendingSubmixChannels_[associatedSlot - 1] = std::move(channels);
}

// Builds a complete new submix before replacing the source. If neither a pending map nor the
// present source supplies channels, the knob gets a submix without slots. The datagram must hold
// the level bytes of each channel, up to byte 53 for sixteen.
void SimulatedMixer::applySubmixLevels(const Packet& datagram)
{
    const int knobNumber = datagram[submixKnob];
    if (knobNumber < 1 || knobNumber > SimulatedMix::knobCount) {
        qCDebug(simulatorLog, "mixer 0x%04X ignores submix levels for knob %d", id, knobNumber);
        return;
    }
    const int knob = knobNumber - 1;
    SimulatedKnobSource& source = mix.knobs[knob].source;
    std::vector<std::uint8_t> channels;
    // A pending map is used once and erased. A later levels packet without a new map then takes
    // the channels from the submix itself, and changes just their levels and the name.
    if (const auto pending = pendingSubmixChannels_.find(knob); pending != pendingSubmixChannels_.end()) {
        channels = std::move(pending->second);
        pendingSubmixChannels_.erase(pending);
    } else if (source.kind == SimulatedKnobSource::Kind::submix) {
        for (const SimulatedSubmixSlot& slot : source.submix.slotList)
            channels.push_back(slot.channel);
    }
    SimulatedSubmix submix;
    submix.name = textAt(datagram, submixName, static_cast<int>(datagram.size()) - submixName);
    for (std::size_t position = 0; position < channels.size(); ++position) {
        // Position 2 reads bytes 8, 24 and 40. The loop follows the channels, so level bytes
        // beyond the last channel are ignored.
        submix.slotList.push_back({channels[position], datagram[submixVolumes + position], datagram[submixPans + position],
                                datagram[submixWidths + position]});
    }
    // Sent high byte first: 0x12, 0x34 make 0x1234. A mismatch is logged, but the submix is stored
    // all the same and goes by the hash of its slots.
    const std::uint16_t sentHash = static_cast<std::uint16_t>((datagram[4] << 8) | datagram[5]);
    if (sentHash != submix.hash()) {
        qCWarning(simulatorLog, "mixer 0x%04X: submix on knob %d sent with hash 0x%04X, its slots make 0x%04X", id,
                  knobNumber, sentHash, submix.hash());
    }
    // Worked out before source is overwritten, since it needs the old submix. Different slots make
    // the old hash the replaced one. The same slots sent again keep the hash already recorded, so
    // a repeated packet does not make a submix replace itself.
    const std::uint16_t replaced = source.kind == SimulatedKnobSource::Kind::submix
            && !source.submix.slotList.empty() && source.submix.hash() != submix.hash()
        ? source.submix.hash()
        : source.replacedSubmixHash;
    source = SimulatedKnobSource::submixOf(std::move(submix), replaced);
}

// The mask keeps six flag bits and leaves the top two for the page marker, so marker bits held in
// state do not get through. Page 0 adds no marker, and a page number outside 0-2 is answered as
// page 3.
std::uint8_t SimulatedMixer::statusByte(int page) const
{
    constexpr std::uint8_t flagBits = 0x3F;
    switch (page) {
    case 0:
        return state.page0.rawValue & flagBits;
    case 1:
        return MixerState::Page1::PAGE1 | (state.page1.rawValue & flagBits);
    case 2: {
        MixerState::Page2 page2(state.page2.rawValue & flagBits);
        // The model decides the card flag at the time of sending, whatever state holds for it.
        if (model == MixerType::KestrowMixerCard)
            page2.insert(MixerState::Page2::cardMixer);
        else
            page2.remove(MixerState::Page2::cardMixer);
        return MixerState::Page2::PAGE2 | page2.rawValue;
    }
    default:
        return MixerState::Page3::PAGE3 | (state.page3.rawValue & flagBits);
    }
}

} // namespace kestrow
