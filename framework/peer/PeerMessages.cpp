/*
 * Builds the frames copies exchange, takes them apart, and writes and reads the timing stamps
 * inside them. Outbound, a body is serialised, put between its type byte and the separator, and
 * may then be reopened to have stamps added. Inbound, split parts the type from the payload, and a
 * decode function turns the payload into either a value or an error text. No call leaves state for
 * the next; writers and readers of a stamp meet in one set of record keys.
 */
#include "peer/PeerMessages.h"

#include "model/EditStamp.h"
#include "model/JsonDecoding.h"
#include "network/NetworkLog.h"
#include "peer/PeerFrameReader.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace kestrow::peer_messages {

// Both JSON overloads end here, so the layout is set in one place. An empty body gives the type
// byte and the separator alone.
QByteArray frame(PacketType type, const QByteArray& body)
{
    QByteArray bytes;
    bytes.reserve(1 + body.size() + PeerFrameReader::separator().size());
    bytes.append(static_cast<char>(type));
    bytes.append(body);
    bytes.append(PeerFrameReader::separator());
    return bytes;
}

// Compact JSON puts no line breaks between tokens and escapes those inside strings, so the body
// cannot contain the separator that ends the frame.
QByteArray frame(PacketType type, const QJsonObject& body)
{
    return frame(type, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QByteArray frame(PacketType type, const QJsonArray& body)
{
    return frame(type, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

std::optional<Message> split(const QByteArray& frame)
{
    if (frame.isEmpty())
        return std::nullopt;
    // A char may be signed: by way of uint8_t a byte of 0x90 is looked up as 144, not as a
    // negative number.
    const auto type = AppDevice::packetType(static_cast<std::uint8_t>(frame.front()));
    if (!type)
        return std::nullopt;
    // A frame of one byte is a message with an empty payload, not a failure; it is for the caller
    // to know whether its type needs a body.
    return Message{*type, frame.mid(1)};
}

namespace {

// `error` is written only on failure, so a caller's empty text stays empty when the payload
// parses.
std::optional<QJsonDocument> parse(const QByteArray& payload, QString& error)
{
    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = parseError.errorString();
        return std::nullopt;
    }
    return document;
}

// Fails at three points, each with its own text: the parser's when the payload is not JSON, then
// one for a wrong outer kind, then one for an object that `fromJson` turns down.
template <typename T, typename FromJson>
Decoded<T> decodeObject(const QByteArray& payload, FromJson fromJson)
{
    Decoded<T> result;
    const auto document = parse(payload, result.error);
    if (!document)
        return result;
    if (!document->isObject()) {
        result.error = QStringLiteral("expected an object");
        return result;
    }
    result.value = fromJson(document->object());
    if (!result.value)
        result.error = QStringLiteral("the object is not of the expected form");
    return result;
}

// One element that does not decode rejects the whole array.
template <typename T, typename FromJson>
Decoded<std::vector<T>> decodeArray(const QByteArray& payload, FromJson fromJson,
                                    std::size_t maximumCount = std::numeric_limits<std::size_t>::max())
{
    Decoded<std::vector<T>> result;
    const auto document = parse(payload, result.error);
    if (!document)
        return result;
    if (!document->isArray()) {
        result.error = QStringLiteral("expected an array");
        return result;
    }
    const QJsonArray array = document->array();
    // Checked before the elements are decoded, so an overlong list costs no more than its parsing.
    // With a maximum of 256, a list of 256 passes and one of 257 is refused.
    if (static_cast<std::size_t>(array.size()) > maximumCount) {
        result.error = QStringLiteral("a list of %1: more than %2").arg(array.size()).arg(maximumCount);
        return result;
    }
    // Gathered apart from the result, so that a bad element at position 5 does not hand back the
    // five decoded before it.
    std::vector<T> values;
    values.reserve(static_cast<std::size_t>(array.size()));
    for (qsizetype index = 0; index < array.size(); ++index) {
        auto value = fromJson(array.at(index));
        if (!value) {
            result.error = QStringLiteral("element %1 is not of the expected form").arg(index);
            return result;
        }
        values.push_back(std::move(*value));
    }
    // An empty array arrives here too: its value is an empty list, which differs from no value.
    result.value = std::move(values);
    return result;
}

} // namespace

Decoded<AppDevice> decodeDevice(const QByteArray& payload)
{
    return decodeObject<AppDevice>(payload, [](const QJsonValue& json) { return AppDevice::fromJson(json); });
}

Decoded<InputChannel> decodeChannel(const QByteArray& payload)
{
    return decodeObject<InputChannel>(payload, [](const QJsonValue& json) { return InputChannel::fromJson(json); });
}

Decoded<std::vector<InputChannel>> decodeChannels(const QByteArray& payload)
{
    return decodeArray<InputChannel>(payload, [](const QJsonValue& json) { return InputChannel::fromJson(json); });
}

Decoded<Submix> decodeSubmix(const QByteArray& payload)
{
    return decodeObject<Submix>(payload, [](const QJsonValue& json) { return Submix::fromJson(json); });
}

Decoded<std::vector<Submix>> decodeSubmixes(const QByteArray& payload)
{
    return decodeArray<Submix>(payload, [](const QJsonValue& json) { return Submix::fromJson(json); });
}

Decoded<std::vector<Mixer>> decodeMixers(const QByteArray& payload, const Session& session, std::size_t maximumCount)
{
    return decodeArray<Mixer>(
        payload, [&session](const QJsonValue& json) { return Mixer::fromJson(json, session); }, maximumCount);
}

QJsonObject MixerName::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

Decoded<MixerName> decodeMixerName(const QByteArray& payload)
{
    return decodeObject<MixerName>(payload, [](const QJsonValue& json) -> std::optional<MixerName> {
        const QJsonObject object = json.toObject();
        const auto id = json::integer<std::uint16_t>(object, QStringLiteral("id"));
        const auto name = json::string(object, QStringLiteral("name"));
        // Both fields are required, as neither has a default that could be applied to a mixer;
        // decodeObject supplies the error text.
        if (!id || !name)
            return std::nullopt;
        return MixerName{*id, *name};
    });
}

bool isBoundedName(const QString& name)
{
    // The size counts UTF-16 units, so a character outside the basic plane, such as an emoji,
    // counts as two. A name of exactly the maximum passes.
    return name.size() <= maximumNameLength;
}

bool isBoundedName(const std::optional<QString>& name)
{
    // An absent name passes, so that a record without one is not refused for its length.
    return !name || isBoundedName(*name);
}

// Unlike the array decoder, this drops a bad entry alone: of channels 3, 128 and 5 it keeps 3 and
// 5, in their order.
std::vector<InputChannel> acceptedChannels(const std::vector<InputChannel>& channels)
{
    std::vector<InputChannel> accepted;
    accepted.reserve(channels.size());
    for (const InputChannel& channel : channels) {
        if (channel.channelNumber < 0 || channel.channelNumber >= Session::defaultInputChannelCount)
            qCWarning(peerLinkLog) << "Ignored a peer's channel numbered" << channel.channelNumber;
        else if (!isBoundedName(channel.name))
            qCWarning(peerLinkLog) << "Ignored a peer's channel" << channel.channelNumber << "with an overlong name";
        else
            accepted.push_back(channel);
    }
    return accepted;
}

namespace {
// This key and the next must keep the beginning that mayTellAge searches for, or editAge would
// give up on a raw payload without parsing it.
const QString editTimeKey = QStringLiteral("editedAt");
const QString editAgeKey = QStringLiteral("editedAgo");
const QString madeAtKey = QStringLiteral("madeAt");
const QString madeOverKey = QStringLiteral("madeOver");
const QString ownClockKey = QStringLiteral("ownClock");
const QString nameApartKey = QStringLiteral("nameApart");
const QString sentKey = QStringLiteral("sentUptime");
} // namespace

// Takes a frame with or without its separator; a stamped one always comes back with it. What
// cannot carry stamps, such as a list or an unknown type, comes back as it was.
QByteArray stampedFrame(const QByteArray& frame, qint64 editedAt, std::chrono::milliseconds editedAgo,
                        qint64 sentUptime, std::optional<qint64> madeAt, std::optional<qint64> madeOver,
                        std::optional<qint64> ownClock)
{
    const qsizetype separator = PeerFrameReader::separator().size();
    const auto message = split(frame.endsWith(PeerFrameReader::separator()) ? frame.chopped(separator) : frame);
    if (!message)
        return frame;
    const QJsonDocument document = QJsonDocument::fromJson(message->payload);
    if (!document.isObject())
        return frame;
    QJsonObject object = document.object();
    stamp(object, editedAt, editedAgo, sentUptime, madeAt, madeOver, ownClock);
    // Qualified because the parameter `frame` hides the function of that name.
    return peer_messages::frame(message->type, object);
}

// Keys already in the record are overwritten, but an optional stamp that is not given is not
// removed: a record that came with one keeps it.
void stamp(QJsonObject& record, qint64 editedAt, std::chrono::milliseconds editedAgo, qint64 sentUptime,
           std::optional<qint64> madeAt, std::optional<qint64> madeOver, std::optional<qint64> ownClock)
{
    record.insert(editTimeKey, static_cast<double>(editedAt));
    record.insert(editAgeKey, static_cast<double>(editedAgo.count()));
    stampSent(record, sentUptime);
    if (madeAt)
        record.insert(madeAtKey, static_cast<double>(*madeAt));
    if (madeOver)
        record.insert(madeOverKey, static_cast<double>(*madeOver));
    if (ownClock)
        record.insert(ownClockKey, static_cast<double>(*ownClock));
}

void stampSent(QJsonObject& record, qint64 sentUptime)
{
    record.insert(sentKey, static_cast<double>(sentUptime));
}

// Left as an unbounded double: SenderClock::read takes it so and compares it before converting
// anything to an integer.
std::optional<double> sentUptime(const QJsonObject& record)
{
    return json::number(record, sentKey);
}

namespace {
std::optional<qint64> stampAt(const QJsonObject& record, const QString& key)
{
    const std::optional<qint64> stamp = json::integer<qint64>(record, key);
    // The bound is exclusive: 2^52 - 1 is a stamp, 2^52 is none.
    return stamp && *stamp < stampsBelow ? stamp : std::nullopt;
}
} // namespace

std::optional<qint64> madeAt(const QJsonObject& record)
{
    return stampAt(record, madeAtKey);
}

std::optional<qint64> madeOver(const QJsonObject& record)
{
    return stampAt(record, madeOverKey);
}

std::optional<qint64> ownClock(const QJsonObject& record)
{
    return stampAt(record, ownClockKey);
}

// A cheap search of the raw bytes. It may say yes for a name that happens to contain the text,
// which costs only a parse.
bool mayTellAge(const QByteArray& payload)
{
    // Both keys begin so.
    return payload.contains("editedA");
}

std::optional<std::chrono::milliseconds> editAge(const QByteArray& payload, qint64 now)
{
    if (!mayTellAge(payload))
        return std::nullopt;
    // A payload that is a list or not valid JSON gives an empty object here, and so no age.
    return editAge(QJsonDocument::fromJson(payload).object(), now);
}

std::optional<std::chrono::milliseconds> editAge(const QJsonObject& object, qint64 now)
{
    double age = 0;
    // An age is used as it stands, without `now`. Failing that, an edit dated 7,000 read at 10,000
    // is 3,000 ms old, and one dated 12,000 counts as 0.
    if (const auto ago = json::number(object, editAgeKey))
        age = *ago;
    else if (const auto at = json::number(object, editTimeKey))
        age = static_cast<double>(now) - *at;
    else
        return std::nullopt;
    // Checked as a double: a forged 1e300 has no 64-bit value.
    if (!(age > 0))
        return std::chrono::milliseconds(0);
    // The cap of 604,800,000 ms is applied before the cast, since converting a double beyond the
    // integer's range is undefined.
    return std::chrono::milliseconds(
        static_cast<qint64>(std::min(age, static_cast<double>(maximumEditAge.count()))));
}

QByteArray mixersFrame(const std::vector<Mixer>& mixers)
{
    QJsonArray records;
    for (const Mixer& mixer : mixers)
        records.append(mixer.toJson());
    return frame(PacketType::mixers, records);
}

QByteArray withNamesApart(const QByteArray& mixersFrame)
{
    const qsizetype separator = PeerFrameReader::separator().size();
    const auto message = split(mixersFrame.endsWith(PeerFrameReader::separator()) ? mixersFrame.chopped(separator)
                                                                                   : mixersFrame);
    if (!message || message->type != PacketType::mixers)
        return mixersFrame;
    QJsonArray records;
    // array() returns a value of its own, which the loop keeps alive after the temporary document
    // is gone.
    for (const QJsonValue& value : QJsonDocument::fromJson(message->payload).array()) {
        QJsonObject record = value.toObject();
        record.insert(nameApartKey, true);
        records.append(record);
    }
    return frame(message->type, records);
}

// An empty result stands for false at every position, so a caller must check the size before it
// indexes.
std::vector<bool> namesApart(const QByteArray& listPayload)
{
    // Lists without the key, as every server and older copy sends, are not parsed again.
    if (!listPayload.contains(nameApartKey.toUtf8()))
        return {};
    std::vector<bool> apart;
    // An element that is no object, or whose key is not a boolean, still adds a false, which keeps
    // positions in step with the list.
    for (const QJsonValue& element : QJsonDocument::fromJson(listPayload).array())
        apart.push_back(element.toObject().value(nameApartKey).toBool(false));
    return apart;
}

QString hexIdentifier(std::int64_t value)
{
    return shared_thing::hexIdentifier(value);
}

} // namespace kestrow::peer_messages
