/*
 * Builds the text names under which edit stamps are filed.
 */
#include "model/EditStamp.h"

namespace kestrow::shared_thing {

QString hexIdentifier(std::int64_t value)
{
    // Only the digits are upper-cased, before the joining, so the prefix stays "0x".
    return QStringLiteral("0x") + QString::number(value, 16).toUpper();
}

QString channel(std::int64_t number)
{
    return QStringLiteral("channel %1").arg(number + 1);
}

QString mixer(std::uint16_t id)
{
    return QStringLiteral("mixer ") + hexIdentifier(id);
}

QString submix(std::int64_t slotID)
{
    return QStringLiteral("submix ") + hexIdentifier(slotID);
}

} // namespace kestrow::shared_thing
