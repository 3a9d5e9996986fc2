#pragma once

#include "model/Firmware.h"
#include "model/HardwareConnection.h"
#include "model/Mix.h"
#include "model/MixerControls.h"
#include "model/MixerLockout.h"
#include "model/MixerReceivablePacket.h"
#include "model/MixerSendablePacket.h"
#include "model/MixerState.h"
#include "model/ProductType.h"
#include "model/Submix.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kestrow {

struct Session;

// The firmware partition a mixer runs from; the raw values are the texts.
enum class MixerBootedPartition { user, factory };

QString rawValue(MixerBootedPartition partition);
std::optional<MixerBootedPartition> mixerBootedPartitionFromRaw(const QString& raw);

// One personal monitor mixer: identity, status, and the mix and surface it
// shows. A plain value; the session keeps one record per device id.
class Mixer {
public:
    using State = MixerState;
    using Lockout = MixerLockout;
    using Controls = MixerControls;
    using SendablePacket = MixerSendablePacket;
    using ReceivablePacket = MixerReceivablePacket;
    using RxPacket = MixerReceivablePacket;
    using BootedPartition = MixerBootedPartition;

    static constexpr int knobCount = 16;
    // Mixer firmware below this is old. setControls() takes its newer rule
    // only above it, so a mixer on exactly 5.0 keeps the older rule there.
    static constexpr Firmware v5_FW_MIN_VERSION{5, 0};
    // The bootloader version a mixer reports while its bootloader is busy.
    static constexpr Firmware bootloaderBusy{0, 0};
    // The groups a record can hold: a group travels to the mixer as one byte.
    // A decoded record outside them is refused.
    static constexpr GroupRange groupsOfOneByte{0, 256};

    QString name;
    double lastResponseTime;                        // seconds since 1970
    MixerType mixerType;
    std::int64_t group;
    std::vector<Controls::ChannelKnob> channelKnobs; // knob 1 first, sixteen
    Controls::MasterKnob masterKnob;
    Controls::Button panButton{Controls::Button::ButtonType::pan};
    Controls::Button auxButton{Controls::Button::ButtonType::aux};
    Controls::Button presetButton{Controls::Button::ButtonType::preset};
    Controls::Button intercomButton{Controls::Button::ButtonType::intercom};
    std::uint8_t brightnessLevel = 255;
    BootedPartition bootedPartition = BootedPartition::factory;
    std::optional<Firmware> firmware;
    std::optional<Firmware> bootloaderFirmware;
    std::uint16_t id;                                // 0xFFFF addresses all mixers
    State state;
    Lockout lockout;
    Mix mix;                                         // knob i plays mix channel i
    // A user renamed, grouped, opened or edited it, here or on another copy.
    // No report of the mixer sets it, and nothing clears it: such a mixer
    // never gives way to one that joins.
    bool touched = false;

    // The default mix plays unnamed input channels 0-15; the controls are
    // derived from the state, firmware and mix.
    explicit Mixer(QString named = QStringLiteral("New Mixer"), MixerType type = MixerType::KestrowMixer,
                   std::uint16_t withAddress = 0xFFFF, Mix withMix = Mix(), std::int64_t inGroup = 0,
                   double responseEpochTime = currentEpochTime(),
                   HardwareConnection withConnection = HardwareConnection::connected, State withState = State());

    // Writing the connection changes nothing else.
    HardwareConnection connection() const { return connection_; }
    void setConnection(HardwareConnection connection) { connection_ = connection; }

    GroupRange groupRange() const { return kestrow::groupRange(mixerType); }

    // Derives the PAN, AUX and INTERCOM buttons, each knob's level and control,
    // and the master knob from the state pages, the firmware and the mix. Runs
    // when a record is built; writing a field afterwards does not re-run it.
    void setControls();

    // A submix of the mix's sixteen channels as the session has them, stamped
    // with the time and this mixer's id; none when a knob already plays a
    // submix.
    std::optional<Submix> createSubmixFromMix(const Session& session) const;

    // A mixer is identified by its device id alone.
    friend bool operator==(const Mixer& a, const Mixer& b) { return a.id == b.id; }

    // "name", "id", "mix", "group", "state", "lockout", "connection",
    // "lastResponseTime", "bootloaderFirmware" / "firmware" only when known, and
    // "touched" only when set (older copies ignore it; a record without it is
    // untouched).
    // A decoded record keeps the initial model, brightness, partition and
    // controls: none of them travel. The knob sources are looked up
    // in `session`.
    QJsonObject toJson() const;
    static std::optional<Mixer> fromJson(const QJsonValue& json, const Session& session);

    static double currentEpochTime();

private:
    struct Decoded {};
    Mixer(Decoded, Mix decodedMix);

    HardwareConnection connection_;
};

} // namespace kestrow

template <>
struct std::hash<kestrow::Mixer> {
    std::size_t operator()(const kestrow::Mixer& mixer) const noexcept
    {
        return std::hash<std::uint16_t>{}(mixer.id);
    }
};
