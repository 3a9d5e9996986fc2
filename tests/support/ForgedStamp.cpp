/*
 * Makes the forged stamp and the rename frame that carries it. ahead() picks a time and rename()
 * writes the time it is given into a mono channel's record; neither keeps any state.
 */
#include "support/ForgedStamp.h"

#include "model/InputChannel.h"
#include "peer/AppDevice.h"
#include "peer/PeerMessages.h"

#include <QJsonObject>

#include <chrono>

namespace kestrow::test::forged_stamp {

namespace messages = peer_messages;

qint64 ahead(int years, qint64 now)
{
    // A year is 365 days, 31,536,000,000 ms, so 2 years give now + 63,072,000,000.
    constexpr qint64 year = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::hours(24 * 365)).count();
    return years == 0 ? largest : now + years * year;
}

// No "sentUptime": the reader dates it by its age alone, as it reads it.
QByteArray rename(int channel, const QString& name, qint64 madeAt, qint64 wallNow)
{
    QJsonObject record = InputChannel{name, ChannelMode::mono, channel}.toJson();
    messages::stamp(record, wallNow, std::chrono::milliseconds(0), 0, madeAt);
    record.remove(QStringLiteral("sentUptime"));
    return messages::frame(AppDevice::PacketType::channelName, record);
}

} // namespace kestrow::test::forged_stamp
