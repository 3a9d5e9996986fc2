#pragma once

#include "model/InputChannel.h"
#include "model/Mixer.h"
#include "model/Session.h"
#include "model/Submix.h"
#include "peer/AppDevice.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

// The frames copies of the application exchange: one type byte, the payload as
// compact JSON, "\r\n\r\n". Decoding is pure and strict: a payload that is not
// valid JSON of its type gives no value and an error text.
namespace kestrow::peer_messages {

using PacketType = AppDevice::PacketType;

QByteArray frame(PacketType type, const QByteArray& body = QByteArray());
QByteArray frame(PacketType type, const QJsonObject& body);
QByteArray frame(PacketType type, const QJsonArray& body);

// A frame (without its separator) taken apart; none when it is empty or its
// first byte names no type.
struct Message {
    PacketType type;
    QByteArray payload;
};
std::optional<Message> split(const QByteArray& frame);

template <typename T>
struct Decoded {
    std::optional<T> value;
    QString error;   // why there is no value
};

Decoded<AppDevice> decodeDevice(const QByteArray& payload);
Decoded<InputChannel> decodeChannel(const QByteArray& payload);
Decoded<std::vector<InputChannel>> decodeChannels(const QByteArray& payload);
Decoded<Submix> decodeSubmix(const QByteArray& payload);
Decoded<std::vector<Submix>> decodeSubmixes(const QByteArray& payload);
// A mixer's new name, without the rest of its record: an old record sent
// again would bring back an old mix.
struct MixerName {
    std::uint16_t id = 0;
    QString name;
    QJsonObject toJson() const;
};
Decoded<MixerName> decodeMixerName(const QByteArray& payload);
// Knob sources are looked up in `session`, the receiver's own. A list longer
// than `maximumCount` is refused before any mixer is decoded.
Decoded<std::vector<Mixer>> decodeMixers(const QByteArray& payload, const Session& session,
                                         std::size_t maximumCount = std::numeric_limits<std::size_t>::max());

// What one peer may send; beyond it a message or an entry is refused with a
// log line. Far above what a rig holds, far below what would stall a copy.
constexpr std::size_t maximumMixersPerMessage = 256;
constexpr std::size_t maximumMixersInSession = 1024;
// Beyond this many submixes in the session a peer's new one is refused; the rig's never are.
constexpr std::size_t maximumSubmixesInSession = 2048;
constexpr qsizetype maximumNameLength = 256;

bool isBoundedName(const QString& name);
bool isBoundedName(const std::optional<QString>& name);

// The entries of a received channel list that name a channel of the session's
// table (0-127); the others are logged and left out.
std::vector<InputChannel> acceptedChannels(const std::vector<InputChannel>& channels);

// Every edit a copy sends says how long before it was written it was made
// ("editedAgo", ms), which the receiver turns into its own clock: two copies'
// clocks may differ by minutes. "editedAt" (the sender's clock, ms since the
// epoch) stays for copies that read only that. "sentUptime" (the sender's
// boot clock, ms) tells when the frame was written, so that one read late is
// known as such; a client's device info carries it too. A user's edit also
// says when its maker's clock dated it ("madeAt", ms since the epoch), the
// same wherever it goes, which orders it once its time is unknown: its
// maker's order clock, which never reads earlier than the stamp of the edit
// it was made over, or an older copy's wall clock. One made over another
// user's edit says that one's stamp ("madeOver"), and what its maker's own
// clock read when its stamp is past that ("ownClock"). Copies that know none
// of them ignore them. Only object payloads carry them.
QByteArray stampedFrame(const QByteArray& frame, qint64 editedAt, std::chrono::milliseconds editedAgo,
                        qint64 sentUptime, std::optional<qint64> madeAt = std::nullopt,
                        std::optional<qint64> madeOver = std::nullopt, std::optional<qint64> ownClock = std::nullopt);
void stamp(QJsonObject& record, qint64 editedAt, std::chrono::milliseconds editedAgo, qint64 sentUptime,
           std::optional<qint64> madeAt = std::nullopt, std::optional<qint64> madeOver = std::nullopt,
           std::optional<qint64> ownClock = std::nullopt);
void stampSent(QJsonObject& record, qint64 sentUptime);
std::optional<double> sentUptime(const QJsonObject& record);
// None when it is not a whole number of ms below `stampsBelow`.
std::optional<qint64> madeAt(const QJsonObject& record);
std::optional<qint64> madeOver(const QJsonObject& record);
std::optional<qint64> ownClock(const QJsonObject& record);
// How long before `now` (the receiver's clock, ms since the epoch) the edit
// was made, by "editedAgo", else by "editedAt": never in the future nor older
// than the bound, whatever a peer claims. None when the payload has neither.
std::optional<std::chrono::milliseconds> editAge(const QByteArray& payload, qint64 now);
std::optional<std::chrono::milliseconds> editAge(const QJsonObject& record, qint64 now);
// False when no record of the payload can tell an age, which is known without parsing it.
bool mayTellAge(const QByteArray& payload);
constexpr std::chrono::milliseconds maximumEditAge = std::chrono::hours(24 * 7);
// A JSON number holds whole ms to the millisecond only below 2^53, and each
// edit made over a stamp is stamped one past it: a peer's stamp from 2^52 on
// (some 142,000 years from now) would leave an edit made over it no later on
// the wire, so it is none.
constexpr qint64 stampsBelow = qint64{1} << 52;

// A client's mixer records say that their names travel apart, each rename in
// a mixer-name edit of its own that is ordered with the others: its server
// keeps its own name of each mixer. Records without the key (an older copy's)
// bring their names along; copies that do not know it ignore it.
QByteArray withNamesApart(const QByteArray& mixersFrame);
// Whether each record of a mixers list says so, by position.
std::vector<bool> namesApart(const QByteArray& listPayload);

// A list of mixer records, as a copy sends its own and a server relays a client's.
QByteArray mixersFrame(const std::vector<Mixer>& mixers);

// "0x" and upper-case hexadecimal digits, as identifiers appear in log lines.
QString hexIdentifier(std::int64_t value);

} // namespace kestrow::peer_messages
