// libFuzzer target over the peer link's frame reader and message decoders.
//
// An input is a byte stream as a peer would send it. The first byte sets the
// size of the pieces it arrives in (1-256 bytes), so frames are split at every
// place; each complete frame is taken apart and its payload decoded as its
// type's body, and channel lists and submixes are checked as a receiver checks
// them. Mixers are decoded against a small session with input channels and a
// stored submix, as the receiver's own. An edit's time is read from every
// payload, as a receiver reads it from the edits it may order.
#include "peer/PeerFrameReader.h"
#include "peer/PeerMessages.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

namespace {

using namespace kestrow;
namespace messages = peer_messages;

const Session& receiverSession()
{
    static const Session session = [] {
        Session s;
        for (int number = 0; number < 4; ++number)
            s.inputChannels.push_back(InputChannel{QStringLiteral("CH"), ChannelMode::mono, number});
        s.submixes.push_back(Submix({SubmixSlot{s.inputChannels[0], 1, 2, 3, false}}, QStringLiteral("SUB")));
        return s;
    }();
    return session;
}

void decode(const QByteArray& frame)
{
    const auto message = messages::split(frame);
    if (!message)
        return;
    (void)messages::editAge(message->payload, 1'700'000'000'000);
    switch (message->type) {
    case AppDevice::PacketType::heartbeat:
    case AppDevice::PacketType::requestToBecomeServer: return;
    case AppDevice::PacketType::systemInfo: (void)messages::decodeDevice(message->payload); return;
    case AppDevice::PacketType::channelNames:
        if (const auto channels = messages::decodeChannels(message->payload); channels.value)
            (void)messages::acceptedChannels(*channels.value);
        return;
    case AppDevice::PacketType::channelName: (void)messages::decodeChannel(message->payload); return;
    case AppDevice::PacketType::submixes:
        if (const auto submixes = messages::decodeSubmixes(message->payload); submixes.value) {
            for (const Submix& submix : *submixes.value)
                (void)submix.hashValue();
        }
        return;
    case AppDevice::PacketType::submix:
    case AppDevice::PacketType::removeSubmix:
        if (const auto submix = messages::decodeSubmix(message->payload); submix.value)
            (void)submix.value->toJson();
        return;
    case AppDevice::PacketType::mixerName:
        if (const auto renamed = messages::decodeMixerName(message->payload); renamed.value)
            (void)messages::isBoundedName(renamed.value->name);
        return;
    case AppDevice::PacketType::mixers:
        if (const auto mixers = messages::decodeMixers(message->payload, receiverSession()); mixers.value) {
            for (const Mixer& mixer : *mixers.value)
                (void)mixer.toJson();
        }
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = std::size_t(data[0]) + 1;
    PeerFrameReader reader(64 * 1024);
    for (std::size_t offset = 1; offset < size && !reader.hasOverflowed(); offset += piece) {
        const std::size_t length = std::min(piece, size - offset);
        reader.append(QByteArray(reinterpret_cast<const char*>(data + offset), static_cast<qsizetype>(length)));
        while (const auto frame = reader.takeFrame())
            decode(*frame);
    }
    return 0;
}
