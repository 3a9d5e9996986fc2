/*
 * Derives what a mixer's buttons and knobs show from its mode bits, firmware version and mix,
 * turns its mix into a submix, and converts the mixer to and from JSON. Data flows one way: state
 * and mix are the source, and setControls() overwrites the buttons, knob levels and master knob
 * from them. It has to run again after state, firmware or mix changes, or the controls keep their
 * earlier values. Decoding fills in the source fields only and leaves that step undone.
 */
#include "model/Mixer.h"

#include "model/JsonDecoding.h"
#include "model/LevelConversion.h"
#include "model/ModelLog.h"
#include "model/Session.h"
#include "model/Session.h"

#include <QDateTime>

#include <algorithm>

namespace kestrow {

// These texts must match the ones mixerBootedPartitionFromRaw() accepts, which compares them
// exactly, including case.
QString rawValue(MixerBootedPartition partition)
{
    return partition == MixerBootedPartition::user ? QStringLiteral("user") : QStringLiteral("factory");
}

std::optional<MixerBootedPartition> mixerBootedPartitionFromRaw(const QString& raw)
{
    if (raw == QLatin1String("user"))
        return MixerBootedPartition::user;
    if (raw == QLatin1String("factory"))
        return MixerBootedPartition::factory;
    return std::nullopt;
}

Mixer::Mixer(QString named, MixerType type, std::uint16_t withAddress, Mix withMix, std::int64_t inGroup,
             double responseEpochTime, HardwareConnection withConnection, State withState)
    : name(std::move(named))
    , lastResponseTime(responseEpochTime)
    , mixerType(type)
    , group(inGroup)
    , channelKnobs(knobCount)
    , id(withAddress)
    , state(withState)
    , mix(std::move(withMix))
    , connection_(withConnection)
{
    // Runs last because it reads the state and mix set above and writes into the knob list sized
    // above. The firmware version is not an argument, so the controls need deriving again once it
    // is set.
    setControls();
}

// Every field at its initial value apart from the mix, and no controls derived.
Mixer::Mixer(Decoded, Mix decodedMix)
    : name(QStringLiteral("New Mixer"))
    , lastResponseTime(currentEpochTime())
    , mixerType(MixerType::KestrowMixer)
    , group(0)
    , channelKnobs(knobCount)
    , id(0xFFFF)
    , mix(std::move(decodedMix))
    , connection_(HardwareConnection::connected)
{
}

double Mixer::currentEpochTime()
{
    // Dividing by a double keeps the milliseconds as a fraction: 1500 ms gives 1.5 seconds.
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void Mixer::setControls()
{
    using Button = Controls::Button;
    const auto pressedIf = [](bool pressed) { return pressed ? Button::State::pressed : Button::State::notPressed; };

    // The pan button counts as pressed in width mode as well, and the old-firmware branch below
    // relies on that when it tests this button instead of the state bits.
    panButton = Button(Button::ButtonType::pan,
                       pressedIf(state.page0.contains(State::Page0::panMode)
                                 || state.page2.contains(State::Page2::widthMode)));
    auxButton = Button(Button::ButtonType::aux, pressedIf(state.page1.contains(State::Page1::auxMode)));
    intercomButton = Button(Button::ButtonType::intercom,
                            pressedIf(state.page0.contains(State::Page0::intercomOutgoing)));

    // Only knobs that exist take a mix channel; both lists hold sixteen wherever
    // the system builds them.
    const std::size_t knobs = std::min(mix.channels.size(), channelKnobs.size());
    // The comparison is strict: a mixer at exactly v5_FW_MIN_VERSION, or one whose version is
    // unknown, follows the older rule.
    const bool newerRule = firmware && *firmware > v5_FW_MIN_VERSION;
    for (std::size_t i = 0; i < knobs; ++i) {
        const MixerChannel& channel = mix.channels[i];
        Controls::ChannelKnob& knob = channelKnobs[i];
        if (newerRule) {
            // Width is tested before pan, so it wins when both mode bits are set.
            if (state.page2.contains(State::Page2::widthMode)) {
                knob.level = channel.width.level;
                knob.control = ChannelKnobControl::width;
            } else if (state.page0.contains(State::Page0::panMode)) {
                knob.level = channel.pan.level;
                knob.control = ChannelKnobControl::pan;
            } else {
                knob.level = channel.volume.level;
                knob.control = ChannelKnobControl::volume;
            }
        } else if (panButton.boolValue()) {
            // Old firmware: the odd knob of a linked pair adjusts the pair's width.
            if (mix.checkStereoStatus(static_cast<int>(i)) && i % 2 == 1) {
                // With link bit 1 set, knobs 2 and 3 are a pair: knob 3 comes here, while knob 2
                // shows its own pan. pansOrWidths() splits a pair the same way.
                knob.level = channel.width.level;
                knob.control = ChannelKnobControl::width;
            } else {
                knob.level = channel.pan.level;
                knob.control = ChannelKnobControl::pan;
            }
        } else {
            knob.level = channel.volume.level;
            knob.control = ChannelKnobControl::volume;
        }
    }

    // The master knob shows one volume at a time: intercom outranks aux when both buttons are
    // pressed, and master is what remains when neither is.
    if (intercomButton.boolValue())
        masterKnob = Controls::MasterKnob{mix.intercomVolume.level, MasterKnobControl::intercomVolume};
    else if (auxButton.boolValue())
        masterKnob = Controls::MasterKnob{mix.auxVolume.level, MasterKnobControl::auxVolume};
    else
        masterKnob = Controls::MasterKnob{mix.masterVolume.level, MasterKnobControl::masterVolume};
}

std::optional<Submix> Mixer::createSubmixFromMix(const Session& session) const
{
    // A submix can only gather input channels, so one knob that plays a submix rules out the whole
    // conversion.
    const bool holdsSubmix = std::any_of(mix.channels.begin(), mix.channels.end(), [](const MixerChannel& channel) {
        return channel.source && channel.source->contentType() == MapsToKnobContentType::submix;
    });
    if (holdsSubmix)
        return std::nullopt;

    // One slot is added per knob, empty ones included, so that slot i still stands for knob i.
    std::vector<std::optional<Submix::Slot>> submixSlots;
    submixSlots.reserve(mix.channels.size());
    for (const MixerChannel& channel : mix.channels) {
        if (!channel.source) {
            submixSlots.emplace_back();
            continue;
        }
        // Submix sources were ruled out above, so this identifier is an input channel number and
        // can serve as an index once its range is checked.
        const std::int64_t number = channel.source->slotID();
        if (number < 0 || number >= static_cast<std::int64_t>(session.inputChannels.size())) {
            qCWarning(modelLog) << "Mixer" << id << "plays input channel" << number
                                << "that the session does not hold; its submix slot stays empty";
            submixSlots.emplace_back();
            continue;
        }
        // The record comes from the session, not from the knob, whose copy may hold an older name
        // or mode.
        const InputChannel& input = session.inputChannels[static_cast<std::size_t>(number)];
        // Levels are stored as truncated bytes, so a volume of 0.5 becomes 127. The stereo flag
        // follows the input channel's mode, not the mix's link bits.
        submixSlots.emplace_back(Submix::Slot{input, toByteValue(channel.volume.level), toByteValue(channel.pan.level),
                                        toByteValue(channel.width.level), input.mode == ChannelMode::stereo});
    }

    Submix submix(std::move(submixSlots));
    submix.timeBuilt = currentEpochTime();
    submix.mixerBuiltOn = id;
    return submix;
}

// Buttons and knobs are not written, since they follow from state, firmware and mix. Unknown
// firmware versions and an unset `touched` are left out, and fromJson() reads their absence the
// same way.
QJsonObject Mixer::toJson() const
{
    QJsonObject object{
        {"name", name},
        {"id", id},
        {"mix", mix.toJson()},
        {"group", static_cast<qint64>(group)},
        {"state", state.toJson()},
        {"lockout", lockout.toJson()},
        {"connection", kestrow::toJson(connection_)},
        {"lastResponseTime", lastResponseTime},
    };
    if (bootloaderFirmware)
        object.insert("bootloaderFirmware", bootloaderFirmware->toJson());
    if (firmware)
        object.insert("firmware", firmware->toJson());
    if (touched)
        object.insert("touched", true);
    return object;
}

namespace {

// A missing key or null leaves the version unknown; anything else must be a version.
std::optional<std::optional<Firmware>> optionalFirmware(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    // The explicit inner type matters: this is a successful result holding an unknown version,
    // whereas a plain nullopt would report a failed decode.
    if (value.isUndefined() || value.isNull())
        return std::optional<Firmware>();
    const auto version = Firmware::fromJson(value);
    if (!version)
        return std::nullopt;
    return version;
}

} // namespace

std::optional<Mixer> Mixer::fromJson(const QJsonValue& json, const Session& session)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();

    const auto decodedName = json::string(object, "name");
    // Reading into 16 bits refuses an id such as 70000 instead of cutting it down to another
    // mixer's address.
    const auto decodedID = json::integer<std::uint16_t>(object, "id");
    const auto decodedMix = Mix::fromJson(object.value("mix"), session);
    const auto decodedGroup = json::integer<std::int64_t>(object, "group");
    const auto decodedState = State::fromJson(object.value("state"));
    const auto decodedLockout = Lockout::fromJson(object.value("lockout"));
    const auto decodedConnection = hardwareConnectionFromJson(object.value("connection"));
    const auto decodedTime = json::number(object, "lastResponseTime");
    const auto decodedBootloader = optionalFirmware(object, "bootloaderFirmware");
    const auto decodedFirmware = optionalFirmware(object, "firmware");
    const QJsonValue decodedTouched = object.value("touched");
    // Everything is checked before a mixer is built, so no half-filled one can come out. The group
    // is dereferenced only after its own test has passed, and must also lie within
    // `groupsOfOneByte`.
    if (!decodedName || !decodedID || !decodedMix || !decodedGroup || !groupsOfOneByte.contains(*decodedGroup)
        || !decodedState || !decodedLockout || !decodedConnection || !decodedTime || !decodedBootloader || !decodedFirmware
        || !(decodedTouched.isUndefined() || decodedTouched.isBool()))
        return std::nullopt;

    // This constructor skips setControls(), and nothing below calls it, so the controls have to be
    // derived before they can reflect the decoded state and mix.
    Mixer mixer(Decoded{}, *decodedMix);
    mixer.name = *decodedName;
    mixer.id = *decodedID;
    mixer.group = *decodedGroup;
    mixer.state = *decodedState;
    mixer.lockout = *decodedLockout;
    mixer.connection_ = *decodedConnection;
    mixer.lastResponseTime = *decodedTime;
    mixer.bootloaderFirmware = *decodedBootloader;
    mixer.firmware = *decodedFirmware;
    // An absent key falls back to false, matching toJson(), which writes the key only when it is
    // true.
    mixer.touched = decodedTouched.toBool(false);
    return mixer;
}

} // namespace kestrow
