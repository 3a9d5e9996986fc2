#pragma once

#include "model/Mixer.h"
#include "peer/AppDevice.h"
#include "peer/PeerMessages.h"

#include <QByteArray>
#include <QJsonArray>

namespace kestrow::test {

// A mixers message a program on the peer port may send: `count` records from
// `firstID` on, each claiming to be connected and heard at `heard` (seconds
// since 1970), marked touched or not.
inline QByteArray forgedMixersFrame(int firstID, int count, double heard, bool touched)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        Mixer mixer(QStringLiteral("Forged"), MixerType::KestrowMixer, static_cast<std::uint16_t>(firstID + i), Mix(), 0,
                    heard, HardwareConnection::connected);
        mixer.touched = touched;
        list.append(mixer.toJson());
    }
    return peer_messages::frame(AppDevice::PacketType::mixers, list);
}

} // namespace kestrow::test
