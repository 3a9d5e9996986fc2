/*
 * Runs a simulated rig behind a UDP socket: packets that arrive go to the hardware model, and its
 * answers and periodic sends pass through the fault injector on their way out. The socket and the
 * timer live on the thread of a serial queue, which start() makes and stop() takes down. Callers
 * on other threads share the model, the log and the counters with it under one mutex. toWire()
 * expects that mutex to be held, while write() must be called without it. What callers queue for
 * sending waits for the next tick.
 */
#include "HardwareSimulator.h"

#include "network/EchoMemory.h"
#include "network/LocalNetworks.h"
#include "SimulatedHardware.h"
#include "SimulatorLog.h"

#include "network/UDPPacket.h"
#include "runtime/SerialQueue.h"

#include <QTimer>
#include <QUdpSocket>

#include <deque>
#include <mutex>

namespace kestrow {

namespace {

using Clock = std::chrono::steady_clock;

// At this size the oldest entry makes room for the new one, so a long run keeps the latest packets
// and bounded memory.
constexpr std::size_t maxLoggedPackets = 10000;

} // namespace

// The id is big-endian: the bytes 0x01 0x02 give 258. With fewer than two bytes it is 0.
std::uint16_t ReceivedPacket::deviceId() const
{
    return bytes.size() < 2 ? 0 : static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

// A packet too short to hold the type byte reads as type 0.
std::uint8_t ReceivedPacket::type() const
{
    return bytes.size() <= UDPPacket::PACKET_TYPE_INDEX ? 0 : bytes[UDPPacket::PACKET_TYPE_INDEX];
}

struct HardwareSimulator::Private {
    // The model and the injector are built from config, not from the moved-from argument, so
    // config has to stay declared before them.
    explicit Private(SimulatorConfig initial)
        : config(std::move(initial)),
          hardware(config.hubs, config.mixers, config.timing, Clock::now(), config.firmware, config.seed),
          faults(config.seed, config.faults)
    {
    }

    // Runs on the simulator's thread: takes what the socket holds.
    void readPending();
    // Runs on the simulator's thread: periodic sends and anything queued for sending.
    void tick();
    // Passes answers through the faults; returns what goes on the wire. Under the lock.
    std::vector<Packet> toWire(std::vector<Packet> answers, Clock::time_point now);
    // Simulator's thread, without the lock.
    void write(const std::vector<Packet>& datagrams);

    // Never changes after construction, which is why both threads read it without the lock.
    const SimulatorConfig config;

    mutable std::mutex mutex;                 // guards every field from here to `queue`
    SimulatedHardware hardware;
    FaultInjector faults;
    // Our answers, recognised when they come back: two seconds, 1024 at most.
    EchoMemory echoes{std::chrono::seconds(2), 1024};
    std::deque<ReceivedPacket> log;
    SimulatorStatistics counts;               // without the fault figures, which `faults` keeps
    std::vector<Packet> toSend;               // handed over by callers, sent at the next tick
    QString error;
    quint16 boundPort = 0;                    // written on the simulator's thread, which reads it unlocked
    bool running = false;

    // Made and dropped by start() and stop(), on the owner's thread.
    std::unique_ptr<SerialQueue> queue;
    // Live on the queue's thread; made and deleted there.
    std::unique_ptr<QUdpSocket> socket;
    std::unique_ptr<QTimer> timer;
};

// Empties the socket in one go, because Qt does not signal readyRead again while a datagram is
// left waiting. The lock covers the handling of one datagram and is released before write(), so
// callers get a turn between datagrams.
void HardwareSimulator::Private::readPending()
{
    while (socket->hasPendingDatagrams()) {
        const qint64 size = socket->pendingDatagramSize();
        // The size is negative when it cannot be told; an empty datagram is valid and gives an
        // empty buffer.
        QByteArray buffer(static_cast<qsizetype>(std::max<qint64>(size, 0)), Qt::Uninitialized);
        if (socket->readDatagram(buffer.data(), buffer.size()) < 0)
            break;
        Packet datagram(buffer.begin(), buffer.end());
        const auto now = Clock::now();
        std::vector<Packet> wire;
        {
            const std::lock_guard lock(mutex);
            // Tested first, since an echo of our own can look just like a request from the
            // application, and the rig would answer itself.
            if (echoes.isEcho(datagram, now)) {
                ++counts.ownEchoes;
                continue;
            }
            if (!SimulatedHardware::isApplicationPacket(datagram)) {
                ++counts.notForHardware;
                continue;
            }
            ++counts.received;
            if (log.size() >= maxLoggedPackets)
                log.pop_front();
            log.push_back({now, datagram});
            wire = toWire(hardware.receive(datagram, now), now);
        }
        write(wire);
    }
}

void HardwareSimulator::Private::tick()
{
    const auto now = Clock::now();
    std::vector<Packet> wire;
    {
        const std::lock_guard lock(mutex);
        std::vector<Packet> due = hardware.advance(now);
        due.insert(due.end(), std::make_move_iterator(toSend.begin()), std::make_move_iterator(toSend.end()));
        toSend.clear();
        wire = toWire(std::move(due), now);
        // Flushed at each tick, so a datagram held back for reordering waits no longer than until
        // the next tick when no traffic follows. It does not pass through toWire() again, so it
        // has to be remembered here.
        for (Packet& held : faults.flush()) {
            if (SimulatedHardware::isApplicationPacket(held))
                echoes.remember(held, now);
            wire.push_back(std::move(held));
        }
    }
    write(wire);
}

// Remembers datagrams before write() sends them, so an echo cannot arrive ahead of its entry. The
// bytes remembered are those left after the faults, because these are what comes back.
std::vector<Packet> HardwareSimulator::Private::toWire(std::vector<Packet> answers, Clock::time_point now)
{
    std::vector<Packet> wire;
    for (Packet& answer : answers) {
        // Asked before the answer is moved away, and with the mutex held, so the callback must not
        // call the simulator's locking methods.
        const bool spared = config.sparedFromFaults && config.sparedFromFaults(answer);
        for (Packet& datagram : spared ? std::vector<Packet>{std::move(answer)} : faults.process(std::move(answer))) {
            // Only what could pass for the application's packets needs
            // recognising when it comes back; the rest is told apart by type.
            if (SimulatedHardware::isApplicationPacket(datagram))
                echoes.remember(datagram, now);
            wire.push_back(std::move(datagram));
        }
    }
    return wire;
}

// Sends without the lock, so a slow socket does not hold up callers, and takes it just to remember
// further copies. Calling this with the mutex held would deadlock.
void HardwareSimulator::Private::write(const std::vector<Packet>& datagrams)
{
    for (const Packet& datagram : datagrams) {
        const QByteArray bytes(reinterpret_cast<const char*>(datagram.data()), static_cast<qsizetype>(datagram.size()));
        const int copies = local_networks::send(*socket, bytes, config.destination, boundPort);
        if (copies == 0)
            qCDebug(simulatorLog) << "could not send a datagram:" << socket->errorString();
        // Each copy beyond the one remembered comes back as well.
        if (copies > 1 && SimulatedHardware::isApplicationPacket(datagram)) {
            // For three copies sent, toWire() has remembered one and this loop adds the other two.
            const std::lock_guard lock(mutex);
            for (int copy = 1; copy < copies; ++copy)
                echoes.remember(datagram, Clock::now());
        }
    }
}

HardwareSimulator::HardwareSimulator(SimulatorConfig config) : d_(std::make_unique<Private>(std::move(config))) {}

HardwareSimulator::~HardwareSimulator()
{
    // The queue's thread works on the private data, so it has to end before that data is
    // destroyed.
    stop();
}

bool HardwareSimulator::start()
{
    if (isRunning())
        return true;
    // Checked before a thread exists, so a bad configuration leaves nothing to take down.
    if (const QStringList problems = d_->config.problems(); !problems.isEmpty()) {
        const std::lock_guard lock(d_->mutex);
        d_->error = problems.join(QStringLiteral("; "));
        return false;
    }
    d_->queue = std::make_unique<SerialQueue>(QStringLiteral("kestrow-sim"));
    bool bound = false;
    // sync() waits for the lambda, which makes capturing a local by reference sound. The socket
    // and the timer are made in here because Qt objects have to be used on the thread they belong
    // to.
    d_->queue->sync([this, &bound] {
        auto socket = std::make_unique<QUdpSocket>();
        if (!socket->bind(d_->config.bindAddress, d_->config.port,
                          QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            const std::lock_guard lock(d_->mutex);
            d_->error = QStringLiteral("cannot bind port %1: %2").arg(d_->config.port).arg(socket->errorString());
            return;
        }
        {
            const std::lock_guard lock(d_->mutex);
            d_->error.clear();
            // Asked of the socket, since binding port 0 lets the system choose one.
            d_->boundPort = socket->localPort();
            d_->running = true;
        }
        // A rig of a thousand mixers hears its own reports too: the kernel's
        // default room drops bursts of them, and with them the program's requests.
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
        QObject::connect(socket.get(), &QUdpSocket::readyRead, socket.get(), [this] { d_->readPending(); });
        auto timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this] { d_->tick(); });
        // Both are stored before the first tick, which writes through the stored socket. That tick
        // is run by hand so the rig speaks at once instead of after one period.
        d_->socket = std::move(socket);
        d_->timer = std::move(timer);
        d_->timer->start(d_->config.timing.tick);
        d_->tick();
        bound = true;
    });
    // The lambda has released the mutex by now, so errorString() can take it. Dropping the queue
    // lets a later start() try again.
    if (!bound) {
        qCWarning(simulatorLog).noquote() << errorString();
        d_->queue.reset();
        return false;
    }
    qCDebug(simulatorLog, "listening on port %u", port());
    return true;
}

// Deletes the timer before the socket it writes to, both on their own thread, and then ends the
// thread. The mutex is taken only afterwards: held during sync(), it would block a tick waiting
// for it, and both threads would stand still. The model, the log and the counters stay, so they
// can still be read after stopping.
void HardwareSimulator::stop()
{
    if (!d_->queue)
        return;
    d_->queue->sync([this] {
        d_->timer.reset();
        d_->socket.reset();
    });
    d_->queue.reset();
    const std::lock_guard lock(d_->mutex);
    d_->running = false;
    d_->toSend.clear();
}

bool HardwareSimulator::isRunning() const
{
    const std::lock_guard lock(d_->mutex);
    return d_->running;
}

QString HardwareSimulator::errorString() const
{
    const std::lock_guard lock(d_->mutex);
    return d_->error;
}

quint16 HardwareSimulator::port() const
{
    const std::lock_guard lock(d_->mutex);
    return d_->boundPort;
}

std::vector<SimulatedHub> HardwareSimulator::hubs() const
{
    const std::lock_guard lock(d_->mutex);
    return d_->hardware.hubs();
}

std::optional<SimulatedHub> HardwareSimulator::hub(std::uint16_t id) const
{
    const std::lock_guard lock(d_->mutex);
    // The pointer leads into the model and may be used only under the lock, so callers get a copy.
    // The other getters copy for the same reason.
    if (const SimulatedHub* found = d_->hardware.findHub(id))
        return *found;
    return std::nullopt;
}

std::vector<SimulatedMixer> HardwareSimulator::mixers() const
{
    const std::lock_guard lock(d_->mutex);
    return d_->hardware.mixers();
}

std::optional<SimulatedMixer> HardwareSimulator::mixer(std::uint16_t id) const
{
    const std::lock_guard lock(d_->mutex);
    if (const SimulatedMixer* found = d_->hardware.findMixer(id))
        return *found;
    return std::nullopt;
}

std::optional<LevelsRequestResponseType> HardwareSimulator::subscription(std::uint16_t mixerId) const
{
    const std::lock_guard lock(d_->mutex);
    return d_->hardware.subscription(mixerId, Clock::now());
}

std::vector<ReceivedPacket> HardwareSimulator::receivedPackets() const
{
    const std::lock_guard lock(d_->mutex);
    return {d_->log.begin(), d_->log.end()};
}

void HardwareSimulator::clearReceivedPackets()
{
    const std::lock_guard lock(d_->mutex);
    d_->log.clear();
}

SimulatorStatistics HardwareSimulator::statistics() const
{
    const std::lock_guard lock(d_->mutex);
    // Both sets of figures are read under one lock and so belong to the same moment.
    SimulatorStatistics statistics = d_->counts;
    statistics.faults = d_->faults.statistics();
    return statistics;
}

std::optional<SimulatedFirmwareReceiver> HardwareSimulator::firmwareReceiver(std::uint16_t mixerId) const
{
    const std::lock_guard lock(d_->mutex);
    const SimulatedFirmwareReceiver* receiver = d_->hardware.firmware().receiver(mixerId);
    return receiver ? std::optional(*receiver) : std::nullopt;
}

SimulatedFirmwareStatistics HardwareSimulator::firmwareStatistics() const
{
    const std::lock_guard lock(d_->mutex);
    return d_->hardware.firmware().statistics();
}

// The callback is passed on with the mutex held. It must not call back into this class, whose
// methods lock the same non-recursive mutex.
bool HardwareSimulator::updateMixer(std::uint16_t id, const std::function<void(SimulatedMixer&)>& change)
{
    const std::lock_guard lock(d_->mutex);
    return d_->hardware.updateMixer(id, change);
}

bool HardwareSimulator::updateHub(std::uint16_t id, const std::function<void(SimulatedHub&)>& change)
{
    const std::lock_guard lock(d_->mutex);
    return d_->hardware.updateHub(id, change);
}

void HardwareSimulator::addMixer(SimulatedMixer mixer)
{
    const std::lock_guard lock(d_->mutex);
    d_->hardware.addMixer(std::move(mixer));
}

bool HardwareSimulator::removeMixer(std::uint16_t id)
{
    const std::lock_guard lock(d_->mutex);
    return d_->hardware.removeMixer(id);
}

void HardwareSimulator::sendHubStatusNow()
{
    const std::lock_guard lock(d_->mutex);
    d_->hardware.hubStatusNow();
}

void HardwareSimulator::sendInputChannelNames(std::uint16_t hubId)
{
    const std::lock_guard lock(d_->mutex);
    // Dropped while stopped, so the names do not wait for a later start; stop() clears the queued
    // ones likewise.
    if (!d_->running)
        return;
    // Queued instead of sent, because the socket belongs to another thread; the names pass through
    // the faults at the next tick.
    for (Packet& names : d_->hardware.inputChannelNames(hubId))
        d_->toSend.push_back(std::move(names));
}

// Takes effect from the next datagram handed to the faults. The generator, the figures and a
// datagram already held back carry on unchanged.
void HardwareSimulator::setFaultRates(FaultRates rates)
{
    const std::lock_guard lock(d_->mutex);
    d_->faults.setRates(rates);
}

FaultRates HardwareSimulator::faultRates() const
{
    const std::lock_guard lock(d_->mutex);
    return d_->faults.rates();
}

} // namespace kestrow
