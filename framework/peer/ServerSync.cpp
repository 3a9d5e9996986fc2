#include "peer/ServerSync.h"

#include "peer/PeerMessages.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kestrow {

namespace messages = peer_messages;
using PacketType = messages::PacketType;

bool ServerSync::continuesWith(const QByteArray& frame)
{
    // Asked of every frame a client reads: once over, at no cost.
    if (stage_ == Stage::over)
        return false;
    const auto message = messages::split(frame);
    const PacketType expected = stage_ == Stage::channelNames ? PacketType::channelNames
        : stage_ == Stage::submixes                            ? PacketType::submixes
                                                               : PacketType::mixers;
    if (!message || message->type != expected) {
        stage_ = Stage::over;
        return false;
    }
    if (stage_ != Stage::mixers) {
        stage_ = stage_ == Stage::channelNames ? Stage::submixes : Stage::mixers;
        return true;
    }
    const QJsonDocument page = QJsonDocument::fromJson(message->payload);
    const auto count = page.isArray() ? static_cast<std::size_t>(page.array().size()) : 0;
    mixers_ += count;
    // A copy takes no more mixers from its peers than a session may hold.
    if (count != messages::maximumMixersPerMessage || mixers_ >= messages::maximumMixersInSession)
        stage_ = Stage::over;
    return true;
}

} // namespace kestrow
