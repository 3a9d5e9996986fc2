// kestrow-headless: one copy of the system without screens.
//
//   kestrow-headless --data <folder> [--port 6970] [--address 255.255.255.255]
//                    [--search-ms 6000] [--heartbeat-ms 1000] [--name <device name>]
//                    [--service-type <type>]
//
// Reads commands from standard input, one a line, and answers each with zero
// or more lines and "end": dump | channel <n> <name> | mixer-name <id> <name>
// | submix <channel> <name> | delete-submix <hash> | heard <first id> <count> <name>
// | auto-naming on|off | become-server | resign.
// End of input quits. Run it only inside scripts/in-test-network.sh.
#include "HeadlessNode.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Qt derives the default places for settings and data from these two names, so they are set
    // before the system is built.
    QCoreApplication::setOrganizationName(QStringLiteral("Quenvar"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrow"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("data"), QStringLiteral("Data folder (store and defaults)."), QStringLiteral("folder")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("Hardware UDP port."), QStringLiteral("port"), QStringLiteral("6970")});
    parser.addOption({QStringLiteral("address"), QStringLiteral("Hardware destination address."), QStringLiteral("address"),
                      QStringLiteral("255.255.255.255")});
    parser.addOption({QStringLiteral("search-ms"), QStringLiteral("Search for a server this long."), QStringLiteral("ms"),
                      QStringLiteral("6000")});
    parser.addOption({QStringLiteral("heartbeat-ms"), QStringLiteral("Period of the server's levels requests."),
                      QStringLiteral("ms"), QStringLiteral("1000")});
    parser.addOption({QStringLiteral("name"), QStringLiteral("Device name told to the peers."), QStringLiteral("name")});
    parser.addOption({QStringLiteral("service-type"), QStringLiteral("DNS-SD type of the peer service."), QStringLiteral("type")});
    parser.addOption({QStringLiteral("clock-offset-ms"),
                      QStringLiteral("Read the wall clock this far from the system's, as if its user had set it."),
                      QStringLiteral("ms"), QStringLiteral("0")});
    // Prints and exits by itself on --help or an unknown option, so nothing has been opened by
    // then.
    parser.process(application);
    // Wrong usage exits with 2, a data folder already in use with 1, so a script can tell them
    // apart.
    if (!parser.isSet(QStringLiteral("data"))) {
        std::fprintf(stderr, "kestrow-headless: --data is required\n");
        return 2;
    }

    kestrow::HeadlessNode::Options options;
    options.dataFolder = parser.value(QStringLiteral("data"));
    options.port = static_cast<std::uint16_t>(parser.value(QStringLiteral("port")).toUInt());
    options.address = QHostAddress(parser.value(QStringLiteral("address")));
    options.searchPeriod = std::chrono::milliseconds(parser.value(QStringLiteral("search-ms")).toInt());
    options.heartbeat = std::chrono::milliseconds(parser.value(QStringLiteral("heartbeat-ms")).toInt());
    // Left unset without the option, and the node then keeps the peer settings' own default name.
    if (parser.isSet(QStringLiteral("name")))
        options.deviceName = parser.value(QStringLiteral("name"));
    options.serviceType = parser.value(QStringLiteral("service-type"));
    options.wallClockOffset = std::chrono::milliseconds(parser.value(QStringLiteral("clock-offset-ms")).toLongLong());

    // Declared outside the try block so the node lives until main returns.
    std::unique_ptr<kestrow::HeadlessNode> made;
    try {
        made = std::make_unique<kestrow::HeadlessNode>(options);
    } catch (const kestrow::DataFolderInUse& refusal) {
        std::fprintf(stderr, "kestrow-headless: %s\n", refusal.what());
        return 1;
    }
    kestrow::HeadlessNode& node = *made;

    // Holds bytes between reads, since a read may stop in the middle of a line: "du" followed by
    // "mp\n" runs dump once.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[4096];
        // Read straight from the descriptor that the notifier watches. Buffered input could take
        // several lines at once and leave the notifier nothing to report for the rest. One read
        // for each activation is enough, as the notifier fires again while bytes remain.
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero is the end of input and a negative count an error; both quit. At its end the
        // descriptor stays readable, so the notifier is switched off to keep it from firing again.
        if (count <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, count);
        qsizetype end;
        // One read may bring several commands. Lines are cut as bytes before decoding, which keeps
        // UTF-8 characters whole, because a newline byte does not occur inside one.
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            for (const QString& reply : node.command(line))
                std::printf("%s\n", reply.toUtf8().constData());
            // Output into a pipe is held in a buffer, and a script waiting for "end" would hang
            // without this.
            std::fflush(stdout);
        }
    });
    return application.exec();
}
