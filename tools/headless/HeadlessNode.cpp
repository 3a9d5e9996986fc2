/*
 * Builds a complete system from a few options and drives it by text lines, turning each line into
 * calls on the coordinator, the workspace or the peer link and gathering the answer as more lines.
 * The constructor fills the settings, moves them into the system and hooks up its signals; the
 * peer link pointer is set only when the started signal arrives. command() therefore tests
 * hasStarted() before it looks at the verb, and the branches behind that test, dump() among them,
 * may use the pointer.
 */
#include "HeadlessNode.h"

#include "peer/PeerLinkOnDnsSd.h"

#include <QDateTime>

#include <cstdio>

namespace kestrow {

HeadlessNode::HeadlessNode(const Options& options)
{
    SystemSettings settings;
    settings.dataFolder = options.dataFolder;
    settings.userDefaultsFile = options.dataFolder + QStringLiteral("/defaults.ini");
    settings.link.address = options.address;
    settings.link.port = options.port;
    settings.link.heartbeatPeriods.broadcast = options.heartbeat;
    PeerLinkController::Settings peerSettings;
    peerSettings.searchPeriod = options.searchPeriod;
    peerSettings.latestEditsFile = options.dataFolder + QStringLiteral("/PeerEdits.json");
    if (options.deviceName)
        peerSettings.deviceName = options.deviceName;
    // The offset is captured by value as a plain count, so the clock does not refer to options,
    // which the caller may destroy once the constructor has returned. An offset of -3600000 reads
    // one hour behind the system's clock.
    peerSettings.wallClock = [offset = options.wallClockOffset.count()] {
        return QDateTime::currentMSecsSinceEpoch() + offset;
    };
    // The peer settings have to be complete here, and everything in settings has to be set before
    // the next line moves it into the system.
    settings.makePeerLink = peerLinkOnDnsSd(peerSettings, options.serviceType);
    system_ = std::make_unique<KestrowSystem>(std::move(settings));
    StartAfterStoreRead& startup = system_->startup();
    QObject::connect(&startup, &StartAfterStoreRead::waiting, &startup, [](const QString& reason) {
        std::fprintf(stderr, "kestrow-headless: waiting for the store: %s\n", qPrintable(reason));
    });
    // The lambda keeps this, so the node must stay at the address where it was built.
    QObject::connect(&startup, &StartAfterStoreRead::started, &startup, [this] {
        // The network hands out its link by a more general type; the cast reaches the calls on
        // roles and devices that command() and dump() need.
        peers_ = dynamic_cast<PeerLinkController*>(&system_->network().peerLink());
        std::fprintf(stderr, "kestrow-headless: the store is read; started\n");
    });
    QObject::connect(&system_->store(), &SqliteStore::movedAside, &startup, [](const QString& notice) {
        std::fprintf(stderr, "kestrow-headless: %s\n", qPrintable(notice));
    });
}

// Splitting drops empty parts, so runs of spaces collapse: "channel 3  Lead   Vox" gives the
// number 3 and the name "Lead Vox". Words past the end read as empty strings, so a short or empty
// line is no special case.
QStringList HeadlessNode::command(const QString& line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString verb = words.value(0);
    const QString rest = words.mid(2).join(QLatin1Char(' '));
    // Stays false when the second word is missing or not a number. The branches that need a number
    // are then passed over, and "channel x Lead" ends as an unknown command.
    bool numeric = false;
    const qlonglong number = words.value(1).toLongLong(&numeric);
    const Session session = system_->workspace().session();
    QStringList reply;
    if (!system_->hasStarted()) {
        // Nothing acts before the store is read.
        reply << (verb == QStringLiteral("dump") ? QStringLiteral("role waiting")
                                                 : QStringLiteral("error waiting for the store"));
    } else if (verb == QStringLiteral("dump")) {
        reply = dump();
    } else if (verb == QStringLiteral("channel") && numeric) {
        // channel <number> <name>
        system_->coordinator().inputChannelUpdated(InputChannel{rest, ChannelMode::mono, number});
    } else if (verb == QStringLiteral("mixer-name") && numeric) {
        // mixer-name <id> <name>
        if (const Mixer* held = session.mixer(static_cast<std::uint16_t>(number))) {
            // The held mixer is const, so a copy is renamed and its other fields go on unchanged.
            Mixer renamed = *held;
            renamed.name = rest;
            system_->coordinator().mixerNameChanged(renamed);
        } else {
            reply << QStringLiteral("error no mixer %1").arg(number);
        }
    } else if (verb == QStringLiteral("submix") && numeric) {
        // submix <channel> <name>: a one-slot submix, stored and shared
        const Submix submix({SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, number}, 200, 127, 255, false}},
                            rest);
        system_->coordinator().submixNameChanged(submix);
        // The hash is the handle that delete-submix takes, so a script can remove what it has just
        // made.
        reply << QStringLiteral("hash %1").arg(submix.hashValue());
    } else if (verb == QStringLiteral("delete-submix") && numeric) {
        // delete-submix <hash>
        if (const Submix* held = session.submix(static_cast<std::uint16_t>(number)))
            system_->coordinator().submixDeleted(*held);
        else
            reply << QStringLiteral("error no submix %1").arg(number);
    } else if (verb == QStringLiteral("heard") && numeric) {
        // heard <first id> <count> <name>: mixers as the rig would report them,
        // where no simulator runs beside the copy
        const QStringList named = words.mid(3);
        // "heard 10 3 Stage Left" reports mixers 10, 11 and 12, each named "Stage Left". A count
        // that is not a number converts to 0, and the reply is then just "end".
        for (int offset = 0; offset < words.value(2).toInt(); ++offset) {
            system_->coordinator().receivedMixerData(
                Mixer(named.join(QLatin1Char(' ')), MixerType::KestrowMixer, static_cast<std::uint16_t>(number + offset)));
        }
    } else if (verb == QStringLiteral("auto-naming") && (words.value(1) == QStringLiteral("on") || words.value(1) == QStringLiteral("off"))) {
        // auto-naming on|off: the settings' switch that asks a hub for its names
        AppSettingsModel settings = system_->workspace().globalSettings().value_or(AppSettingsModel());
        // Starting from the stored settings, or the defaults where there are none, keeps the other
        // settings as they are.
        settings.getNamesFromDevices = words.value(1) == QStringLiteral("on");
        system_->workspace().changeGlobalSettings(settings);
    } else if (verb == QStringLiteral("become-server")) {
        peers_->becomeServer();
    } else if (verb == QStringLiteral("resign")) {
        peers_->resignServer();
    } else {
        reply << QStringLiteral("error unknown command");
    }
    // Added on every path, errors included, because the reader finds the end of a reply by it.
    reply << QStringLiteral("end");
    return reply;
}

// role, a server's port and the names of its clients, then named channels, submixes and mixers, then the
// mixers marked disconnected, one a line.
QStringList HeadlessNode::dump() const
{
    QStringList lines;
    // Read once, so the role line and the server's block below speak of the same state.
    const PeerRole state = peers_->state();
    lines << (state.isServer()              ? QStringLiteral("role server")
                  : state.isConnectedClient() ? QStringLiteral("role client")
                                              : QStringLiteral("role searching"));
    if (state.isServer()) {
        // Key 0 is this copy's own entry; the other keys are its clients. The port line is left
        // out while the own entry has no port.
        const std::map<int, AppDevice> devices = peers_->devices();
        if (const auto own = devices.find(0); own != devices.end() && own->second.devicePort)
            lines << QStringLiteral("port %1").arg(*own->second.devicePort);
        for (const auto& [key, device] : devices) {
            if (key != 0)
                lines << QStringLiteral("client %1").arg(device.deviceName.value_or(QString()));
        }
    }
    const Session session = system_->workspace().session();
    for (const InputChannel& channel : session.inputChannels) {
        if (channel.name && !channel.name->isEmpty())
            lines << QStringLiteral("channel %1 %2").arg(channel.channelNumber).arg(*channel.name);
    }
    for (const Submix& submix : session.submixes)
        lines << QStringLiteral("submix %1 %2").arg(submix.hashValue()).arg(submix.name);
    for (const Mixer& mixer : session.mixers)
        lines << QStringLiteral("mixer %1 %2").arg(mixer.id).arg(mixer.name);
    // A second pass puts these lines after the full list, so a disconnected mixer 7 shows up
    // twice, as "mixer 7 Drums" and later as "silent 7".
    for (const Mixer& mixer : session.mixers) {
        if (mixer.connection() == HardwareConnection::disconnected)
            lines << QStringLiteral("silent %1").arg(mixer.id);
    }
    return lines;
}

} // namespace kestrow
