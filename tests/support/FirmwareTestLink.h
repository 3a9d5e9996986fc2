#pragma once

#include "network/NetworkScheduler.h"
#include "network/firmware/FirmwareInstallSummary.h"
#include "network/firmware/FirmwareTransferEngine.h"
#include "network/packets/Packet.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QUdpSocket>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrow::test {

// A firmware send queue made and destroyed on the thread of the socket it
// sends on, as the install screen makes its own; it records every datagram
// as it leaves.
class FirmwareSendQueue {
public:
    FirmwareSendQueue(QUdpSocket* socket, std::chrono::milliseconds tick, QHostAddress host, quint16 port)
        : socket_(socket)
    {
        onSocketThread([&] {
            scheduler_ = std::make_unique<NetworkScheduler>(socket, tick, host, port, capacity);
            scheduler_->setSentObserver([this](const Packet& packet) {
                std::lock_guard lock(mutex_);
                sent_.push_back(packet);
            });
        });
    }
    ~FirmwareSendQueue()
    {
        onSocketThread([&] { scheduler_.reset(); });
    }

    NetworkScheduler& scheduler() { return *scheduler_; }
    std::vector<Packet> sent() const
    {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    std::size_t sentCount() const
    {
        std::lock_guard lock(mutex_);
        return sent_.size();
    }

private:
    // Room for a whole image queued at once, so a test may pass faster than the queue ticks.
    static constexpr std::size_t capacity = 20000;

    template <typename Work>
    void onSocketThread(Work work)
    {
        QMetaObject::invokeMethod(socket_, work, Qt::BlockingQueuedConnection);
    }

    QUdpSocket* socket_;
    std::unique_ptr<NetworkScheduler> scheduler_;
    mutable std::mutex mutex_;
    std::vector<Packet> sent_;   // guarded by mutex_
};

// What the engine hands over, recorded on whichever thread it comes from.
// The records outlive the recorder for as long as the engine may still speak:
// a loop that hands over a summary as the test ends, after the recorder has
// gone, records it into them and not into freed memory.
class EngineRecorder {
public:
    explicit EngineRecorder(FirmwareTransferEngine& engine)
    {
        QObject::connect(&engine, &FirmwareTransferEngine::summaryDue, &engine,
                         [records = records_](const FirmwareInstallSummary& summary) {
                             std::lock_guard lock(records->mutex);
                             records->summaries.push_back(summary);
                         },
                         Qt::DirectConnection);
        QObject::connect(&engine, &FirmwareTransferEngine::installStopped, &engine,
                         [records = records_] {
                             std::lock_guard lock(records->mutex);
                             ++records->stops;
                         },
                         Qt::DirectConnection);
    }

    std::vector<FirmwareInstallSummary> summaries() const
    {
        std::lock_guard lock(records_->mutex);
        return records_->summaries;
    }
    int stops() const
    {
        std::lock_guard lock(records_->mutex);
        return records_->stops;
    }

private:
    struct Records {
        std::mutex mutex;
        std::vector<FirmwareInstallSummary> summaries;   // guarded by mutex
        int stops = 0;                                   // guarded by mutex
    };
    // Shared with the engine's connections, which last as long as the engine.
    std::shared_ptr<Records> records_ = std::make_shared<Records>();
};

// Bytes i % 251 at offset i: no two neighbouring packets alike.
inline std::vector<std::uint8_t> patternImage(std::size_t size)
{
    std::vector<std::uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<std::uint8_t>(i % 251);
    return image;
}

} // namespace kestrow::test
