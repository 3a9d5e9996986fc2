// kestrow-sim: a hub and mixers speaking the hardware protocol on a UDP port.
// It broadcasts like the hardware: run it only inside a private network
// namespace (scripts/in-test-network.sh).

#include "HardwareSimulator.h"
#include "SimulatorConfig.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

using namespace kestrow;

namespace {

// A connected socket pair that carries a signal into the event loop: onSignal writes to [1] and
// the notifier in main watches [0].
int signalPipe[2] = {-1, -1};

// Far above any real rig, yet every id stays below the hubs' and 0xFFFF.
constexpr int maxMixers = 1024;

// Runs in signal context, where Qt calls and memory allocation are not allowed; write() is among
// the few functions that are. The value of the byte does not matter, only that something arrives.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// Reads two whole numbers around one dot, so the minor part is not a decimal: 5.3 comes before
// 5.24. "5", "5.24.1" and "5.256" give no value.
std::optional<Firmware> parseFirmware(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 2)
        return std::nullopt;
    bool majorOk = false;
    bool minorOk = false;
    const uint major = parts[0].toUInt(&majorOk);
    const uint minor = parts[1].toUInt(&minorOk);
    // Both numbers must fit in a byte, or the casts below would wrap and turn 256 into 0.
    if (!majorOk || !minorOk || major > 255 || minor > 255)
        return std::nullopt;
    return Firmware{static_cast<std::uint8_t>(major), static_cast<std::uint8_t>(minor)};
}

// Both ends of the range are accepted. Text that Qt cannot read as a number gives no value.
std::optional<double> parseRate(const QString& text)
{
    bool ok = false;
    const double rate = text.toDouble(&ok);
    if (!ok || rate < 0.0 || rate > 1.0)
        return std::nullopt;
    return rate;
}

std::optional<HubChannelCount> parseChannelCount(const QString& text)
{
    // toLongLong gives 0 for text that is not a number, so the test for _0 refuses bad text along
    // with a plain 0.
    const auto count = hubChannelCountFromRaw(text.toLongLong());
    if (!count || *count == HubChannelCount::_0)
        return std::nullopt;
    return count;
}

// A submix of four stage inputs, for trying the submix read-back.
SimulatedSubmix demoSubmix(int channelCount)
{
    SimulatedSubmix submix;
    submix.name = QStringLiteral("Drums");
    // Four channels get the volumes 0xA0, 0xA8, 0xB0 and 0xB8, different enough to tell the slots
    // apart when they are read back.
    for (std::uint8_t channel = 0; channel < 4 && channel < channelCount; ++channel)
        submix.slotList.push_back({channel, static_cast<std::uint8_t>(0xA0 + 8 * channel), 0x7F, 0xFF});
    return submix;
}

} // namespace

// Checks the options, builds the configuration, then runs the event loop until a signal or the
// duration ends it. Returns 2 for refused options, 1 when the simulator does not start, and
// otherwise the result of the event loop.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrow-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated hub and mixers that answer the Kestrow application over UDP broadcast.\n"
        "It broadcasts like the hardware: run it only inside a private network namespace,\n"
        "for example: scripts/in-test-network.sh build/tools/simulator/kestrow-sim --mixers 4"));
    parser.addHelpOption();
    // Defaults are given as text, so they pass through the same parsing and checks as typed
    // values.
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("UDP port to bind and send to."),
                                        QStringLiteral("port"), QStringLiteral("6970"));
    const QCommandLineOption addressOption(QStringLiteral("address"), QStringLiteral("Destination address."),
                                           QStringLiteral("address"), QStringLiteral("255.255.255.255"));
    const QCommandLineOption bindOption(QStringLiteral("bind-address"), QStringLiteral("Local address to bind."),
                                        QStringLiteral("address"), QStringLiteral("0.0.0.0"));
    const QCommandLineOption channelsOption(QStringLiteral("channels"),
                                            QStringLiteral("Hub channel count: 16, 32, 64 or 128."),
                                            QStringLiteral("count"), QStringLiteral("32"));
    const QCommandLineOption hubsOption(QStringLiteral("hubs"),
                                        QStringLiteral("Number of chained hubs (1-4), each of --channels channels."),
                                        QStringLiteral("count"), QStringLiteral("1"));
    const QCommandLineOption mixersOption(QStringLiteral("mixers"),
                                          QStringLiteral("Number of mixers (0-%1).").arg(maxMixers),
                                          QStringLiteral("count"), QStringLiteral("4"));
    const QCommandLineOption firmwareOption(QStringLiteral("firmware"), QStringLiteral("Mixer firmware, major.minor."),
                                            QStringLiteral("version"), QStringLiteral("5.24"));
    const QCommandLineOption hubFirmwareOption(QStringLiteral("hub-firmware"),
                                               QStringLiteral("Hub firmware, major.minor."), QStringLiteral("version"),
                                               QStringLiteral("5.3"));
    // Has no default: without the option the value splits into no names, and the inputs keep their
    // standard ones.
    const QCommandLineOption namesOption(QStringLiteral("input-names"),
                                         QStringLiteral("Comma-separated names of the hub's first inputs."),
                                         QStringLiteral("names"));
    const QCommandLineOption submixOption(QStringLiteral("submix"),
                                          QStringLiteral("Put a four-input submix on knob 16 of every mixer."));
    const QCommandLineOption lossOption(QStringLiteral("loss"), QStringLiteral("Rate 0-1 of datagrams dropped."),
                                        QStringLiteral("rate"), QStringLiteral("0"));
    const QCommandLineOption duplicateOption(QStringLiteral("duplicate"),
                                             QStringLiteral("Rate 0-1 of datagrams sent twice."),
                                             QStringLiteral("rate"), QStringLiteral("0"));
    const QCommandLineOption reorderOption(QStringLiteral("reorder"),
                                           QStringLiteral("Rate 0-1 of datagrams sent late."), QStringLiteral("rate"),
                                           QStringLiteral("0"));
    const QCommandLineOption truncateOption(QStringLiteral("truncate"),
                                            QStringLiteral("Rate 0-1 of datagrams cut short."), QStringLiteral("rate"),
                                            QStringLiteral("0"));
    const QCommandLineOption corruptOption(QStringLiteral("corrupt"),
                                           QStringLiteral("Rate 0-1 of datagrams with flipped bytes."),
                                           QStringLiteral("rate"), QStringLiteral("0"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Seed of the fault generator."),
                                        QStringLiteral("number"), QStringLiteral("1"));
    const QCommandLineOption durationOption(QStringLiteral("duration"),
                                            QStringLiteral("Stop after this many seconds (0: until interrupted)."),
                                            QStringLiteral("seconds"), QStringLiteral("0"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("Log every packet."));
    // An option has to be in this list to be recognised; one that is only declared above would be
    // refused as unknown.
    parser.addOptions({portOption, addressOption, bindOption, channelsOption, hubsOption, mixersOption, firmwareOption,
                       hubFirmwareOption, namesOption, submixOption, lossOption, duplicateOption, reorderOption,
                       truncateOption, corruptOption, seedOption, durationOption, verboseOption});
    // Ends the process itself for --help, an unknown option or a missing value, so none of these
    // reach the checks below.
    parser.process(application);

    QTextStream err(stderr);
    const auto refuse = [&err](const QStringList& reasons) {
        for (const QString& reason : reasons)
            err << "kestrow-sim: " << reason << "\n";
        return 2;
    };
    // Errors are gathered rather than returned one by one, so a single run shows them all.
    QStringList errors;
    // Shared by the conversions below, so each result has to be tested before the next conversion
    // overwrites it.
    bool ok = false;
    // A negative number already fails the conversion. Port 0 passes and asks for a free port.
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535)
        errors << QStringLiteral("--port must be 0-65535");
    // QHostAddress does not look up names, so a host name leaves it null and is refused.
    const QHostAddress destination(parser.value(addressOption));
    if (destination.isNull())
        errors << QStringLiteral("--address is not an address");
    const QHostAddress bindAddress(parser.value(bindOption));
    if (bindAddress.isNull())
        errors << QStringLiteral("--bind-address is not an address");
    const auto channels = parseChannelCount(parser.value(channelsOption));
    if (!channels)
        errors << QStringLiteral("--channels must be 16, 32, 64 or 128");
    const int hubCount = parser.value(hubsOption).toInt(&ok);
    if (!ok || hubCount < 1 || hubCount > 4)
        errors << QStringLiteral("--hubs must be 1-4");
    const int mixerCount = parser.value(mixersOption).toInt(&ok);
    if (!ok || mixerCount < 0 || mixerCount > maxMixers)
        errors << QStringLiteral("--mixers must be 0-%1").arg(maxMixers);
    const auto firmware = parseFirmware(parser.value(firmwareOption));
    const auto hubFirmware = parseFirmware(parser.value(hubFirmwareOption));
    if (!firmware || !hubFirmware)
        errors << QStringLiteral("firmware versions are major.minor, each 0-255");
    const auto loss = parseRate(parser.value(lossOption));
    const auto duplicate = parseRate(parser.value(duplicateOption));
    const auto reorder = parseRate(parser.value(reorderOption));
    const auto truncate = parseRate(parser.value(truncateOption));
    const auto corrupt = parseRate(parser.value(corruptOption));
    if (!loss || !duplicate || !reorder || !truncate || !corrupt)
        errors << QStringLiteral("fault rates are numbers from 0 to 1");
    const qulonglong seed = parser.value(seedOption).toULongLong(&ok);
    if (!ok)
        errors << QStringLiteral("--seed must be a whole number");
    const int duration = parser.value(durationOption).toInt(&ok);
    if (!ok || duration < 0)
        errors << QStringLiteral("--duration must be a whole number of seconds");
    // Past this point the optionals hold values, which the dereferences below depend on.
    if (!errors.isEmpty())
        return refuse(errors);

    // The name in the rule has to match the category in SimulatorLog.cpp. It is set before the
    // simulator starts, so the first packets are logged as well.
    if (parser.isSet(verboseOption))
        QLoggingCategory::setFilterRules(QStringLiteral("kestrow.simulator.debug=true"));

    // Makes a whole new configuration, so the settings from the command line have to be assigned
    // after it.
    SimulatorConfig config = SimulatorConfig::standard(*channels, mixerCount, *firmware, hubCount);
    // Catches combinations that the separate checks let through: 4 hubs and 64 channels are each
    // allowed, but 4 * 64 = 256 is over the system's 128 channels.
    if (const QStringList problems = config.problems(); !problems.isEmpty())
        return refuse(problems);
    config.port = static_cast<quint16>(port);
    config.destination = destination;
    config.bindAddress = bindAddress;
    config.seed = seed;
    // The rates are passed by position, so their order has to match the fields of FaultRates.
    config.faults = FaultRates{*loss, *duplicate, *reorder, *truncate, *corrupt};
    for (SimulatedHub& chained : config.hubs)
        chained.firmware = *hubFirmware;
    // Names and the demo submix go by the first hub. The reference stays valid as long as
    // config.hubs is not resized below.
    SimulatedHub& hub = config.hubs.front();
    // Empty entries are dropped before counting, so "A,,B" names the first two inputs. Names
    // beyond the hub's channels are ignored, and inputs without a given name keep the standard
    // one.
    const QStringList names = parser.value(namesOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int channel = 0; channel < names.size() && channel < hub.channelCountValue(); ++channel)
        hub.inputNames[static_cast<std::size_t>(channel)] = names[channel].trimmed();
    if (parser.isSet(submixOption)) {
        // The last knob is knob 16. This comes after problems() has run, but a submix of at most
        // four slots on channels 0-3 stays within its limits.
        for (SimulatedMixer& mixer : config.mixers)
            mixer.mix.knobs.back().source = SimulatedKnobSource::submixOf(demoSubmix(hub.channelCountValue()));
    }

    HardwareSimulator simulator(config);
    if (!simulator.start()) {
        err << "kestrow-sim: " << simulator.errorString() << "\n";
        return 1;
    }
    // The port is asked from the simulator, because with --port 0 the option does not tell which
    // one was bound.
    QTextStream(stdout) << "kestrow-sim: " << hubCount << " hub(s) from 0x"
                        << QString::number(hub.id, 16).rightJustified(4, QLatin1Char('0')) << " with "
                        << hub.channelCountValue() << " channels each and " << mixerCount
                        << " mixers on port " << simulator.port() << ", sending to " << destination.toString()
                        << Qt::endl;

    // The handlers are installed only once the pair exists, as onSignal would otherwise write to
    // -1. If it cannot be made, the signals keep their default action and end the process without
    // the summary below.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
        // quit() makes exec() return instead of ending the process, so stop() and the summary
        // still run after an interrupt.
        QObject::connect(notifier, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    // With 0 no timer is set, since a timer of zero seconds would end the run at once.
    if (duration > 0)
        QTimer::singleShot(std::chrono::seconds(duration), &application, &QCoreApplication::quit);

    const int result = QCoreApplication::exec();
    // Stopped before the statistics are read, so the printed totals are those of the finished run.
    simulator.stop();
    const SimulatorStatistics statistics = simulator.statistics();
    QTextStream(stdout) << "kestrow-sim: took " << statistics.received << " packets, sent "
                        << statistics.faults.sent << " datagrams" << Qt::endl;
    return result;
}
