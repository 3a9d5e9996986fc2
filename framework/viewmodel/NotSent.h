#pragma once

#include <QString>

namespace kestrow::not_sent {

// Why an action sent nothing and changed nothing: the link took none of its
// packets, its socket closed while the network is down.
inline QString noNetwork()
{
    return QStringLiteral("Not sent: no network");
}

} // namespace kestrow::not_sent
