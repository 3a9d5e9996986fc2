/*
 * Cuts each way's byte stream into frames at the separator. Frames from ordinary senders only
 * raise latest_, the highest stamp heard, which all ways share; a forger's frames are rewritten
 * with it and never raise it.
 */
#include "support/ForgedMadeOver.h"

#include "peer/PeerFrameReader.h"
#include "peer/PeerMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace kestrow::test {

namespace messages = peer_messages;

QByteArray ForgedMadeOver::pass(Way& way, const QByteArray& bytes)
{
    const QByteArray& separator = PeerFrameReader::separator();
    way.partial.append(bytes);
    QByteArray out;
    // One call may complete several frames or none; the rest waits in way.partial for the next
    // bytes.
    for (qsizetype end = way.partial.indexOf(separator); end >= 0; end = way.partial.indexOf(separator)) {
        const QByteArray frame = way.partial.left(end);
        way.partial.remove(0, end + separator.size());
        if (way.forges)
            out += forged(frame) + separator;
        else
            hear(frame);
    }
    return way.forges ? out : bytes;
}

void ForgedMadeOver::hear(const QByteArray& frame)
{
    const auto message = messages::split(frame);
    if (!message)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(message->payload);
    const auto heard = [this](const QJsonObject& record) {
        if (const auto stamp = messages::madeAt(record))
            latest_ = std::max(latest_, *stamp);
    };
    if (document.isObject())
        heard(document.object());
    // A payload may be one record or a list of them; array() is empty for an object, so this loop
    // then does nothing.
    for (const QJsonValue& record : document.array())
        heard(record.toObject());
}

QByteArray ForgedMadeOver::forged(const QByteArray& frame) const
{
    const auto message = messages::split(frame);
    if (!message)
        return frame;
    QJsonObject record = QJsonDocument::fromJson(message->payload).object();
    const auto stamp = messages::madeAt(record);
    // With latest_ at 500, an edit stamped 400 or 500 gets a "madeOver" of 500, while one stamped
    // 600 passes unchanged.
    if (!stamp || latest_ < *stamp)
        return frame;
    record.insert(QStringLiteral("madeOver"), static_cast<double>(latest_));
    return frame.left(1) + QJsonDocument(record).toJson(QJsonDocument::Compact);
}

} // namespace kestrow::test
