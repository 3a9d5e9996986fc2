#pragma once

#include "network/FollowUpRequests.h"
#include "network/HardwareControlHandlerProtocol.h"
#include "network/packets/Packet.h"
#include "runtime/Queue.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QUdpSocket>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kestrow {

// The one road by which hardware packets leave: producers on any thread hand
// packets over (the builders of HardwareControlHandlerProtocol end here), and
// a timer on the socket's thread sends one per tick, oldest first. It never
// merges or reorders packets, and builds none but a hub's settings waiting in
// the follow-up lane, built again as it leaves so that it carries the links
// of that moment, not those it was asked with.
//
// Two lanes: what the user and the heartbeats send, and the follow-ups the
// receive side asks for by itself (firmware versions, knob maps, submix
// read-backs, link sync). A follow-up leaves only at a tick that finds the
// first lane empty, so whatever the network makes us ask, a user's packet
// waits at most for the datagram already on its way. The follow-up lane holds
// each wanted request once (FollowUpRequests), so however often a request is
// asked for it waits in one place and leaves when there is room; its bound is
// far above what a full rig asks for, a guard against a runaway producer.
//
// The ticks keep a fixed rate: each deadline is one interval after the
// previous deadline, not after the tick ran, so a busy machine does not
// stretch the spacing. A late tick is made up only gradually: two datagrams
// are never closer than the floor (39 ms at the 40 ms pace). With nothing
// queued the timer sleeps; the next packet wakes it, and goes out at once
// when the previous one left at least an interval ago.
class NetworkScheduler : public HardwareControlHandlerProtocol {
public:
    // About 40 seconds of traffic at the hardware's pace; beyond that a
    // producer is running away and its packets are dropped.
    static constexpr std::size_t defaultCapacity = 1024;
    // Distinct requests waiting: a few kinds for each of the most mixers the
    // session holds (1024) and the hubs.
    static constexpr std::size_t defaultFollowUpCapacity = 4096;

    // Made and destroyed on the socket's thread. The socket is the link's, not
    // ours; it may go away first. The tick runs on the socket's thread, the
    // only thread that may send on it. Without a host and port each packet
    // goes to the socket's connected peer. `sessions` is what the builders read.
    NetworkScheduler(QUdpSocket* socket, std::chrono::milliseconds interval,
                     std::optional<QHostAddress> host = std::nullopt,
                     std::optional<quint16> port = std::nullopt,
                     std::size_t capacity = defaultCapacity, const SessionSource* sessions = nullptr,
                     std::size_t followUpCapacity = defaultFollowUpCapacity);
    ~NetworkScheduler() override;

    NetworkScheduler(const NetworkScheduler&) = delete;
    NetworkScheduler& operator=(const NetworkScheduler&) = delete;

    // Any thread.
    void start();
    // Stops the ticks and discards every pending packet. Any thread.
    void stop();
    // Queued while the socket exists and is open; dropped otherwise. The
    // packet's number in the first lane, for a producer that must know when
    // its packet has left; none when it was dropped.
    std::optional<std::uint64_t> enqueueNumbered(Packet packet);
    // Whether the packet of that number has left the first lane: sent, or
    // discarded by stop(). Any thread.
    bool hasLeft(std::uint64_t number) const { return queue_.leftCount() >= number; }
    // Wants the request in the follow-up lane (once, however often it is asked);
    // false when it was dropped.
    bool enqueueFollowUp(const Packet& packet);
    // Always present: hands each packet to enqueueNumbered.
    AddToQueue addToQueue() override;
    // The builders of the follow-up lane, for the receive side. Lives as long
    // as the scheduler.
    HardwareControlHandlerProtocol& followUps() { return followUps_; }
    // Told of every datagram as it leaves, on the socket's thread. Set before start().
    void setSentObserver(std::function<void(const Packet&)> observer);

    // When a datagram was due and when it left: a tick that ran late shows as
    // the difference, apart from the pace the scheduler kept. A broadcast on a
    // network without a route for it leaves as one copy through each local
    // network (local_networks::send).
    struct Departure {
        std::chrono::steady_clock::time_point due;
        std::chrono::steady_clock::time_point sent;
        int copies = 1;
    };
    // The datagram the sent observer is told of; on the socket's thread.
    Departure lastDeparture() const { return {deadline_, lastSent_.value_or(deadline_), lastCopies_}; }

    // The closest two datagrams may follow each other at `interval`.
    static std::chrono::steady_clock::duration spacingFloor(std::chrono::steady_clock::duration interval);

private:
    using Clock = std::chrono::steady_clock;

    class FollowUpLane final : public HardwareControlHandlerProtocol {
    public:
        FollowUpLane(NetworkScheduler& scheduler, const SessionSource* sessions)
            : HardwareControlHandlerProtocol(sessions), scheduler_(scheduler), current_(sessions) {}
        AddToQueue addToQueue() override;
        // The request as the session now has it (HubPackets::asItIsNow).
        Packet asItLeaves(Packet packet) const;

    private:
        NetworkScheduler& scheduler_;
        const SessionSource* const current_;
    };

    // Any thread: wakes the timer after `enqueued`, or warns of a full lane
    // once until it has drained (`overflowing`), so a flood costs one line.
    void afterEnqueue(bool enqueued, std::atomic<bool>& overflowing, const char* name, std::size_t capacity);
    bool nothingQueued() const;

    // On the socket's thread.
    void wake();
    void arm(Clock::time_point deadline);
    void tick();
    void sleepUnlessQueued();

    // Read and sent on only from the socket's thread.
    QPointer<QUdpSocket> socket_;
    // Mirrors "the socket exists and is open" for producers on other threads;
    // written on the socket's thread.
    std::atomic<bool> socketOpen_{false};
    QMetaObject::Connection stateConnection_;
    QMetaObject::Connection destroyedConnection_;
    const std::optional<QHostAddress> host_;
    const std::optional<quint16> port_;
    Queue<Packet> queue_; // guarded by its own lock
    FollowUpRequests followUpQueue_; // guarded by its own lock
    std::atomic<bool> overflowing_{false};
    std::atomic<bool> followUpsOverflowing_{false};
    FollowUpLane followUps_;
    std::atomic<bool> running_{false};
    // True while no tick is armed; whoever clears it arms the next one.
    std::atomic<bool> sleeping_{true};
    const Clock::duration interval_;
    const Clock::duration floor_;
    // On the socket's thread: the timer, and when the last datagram was due and left.
    std::unique_ptr<QTimer> timer_;
    Clock::time_point deadline_{};
    std::optional<Clock::time_point> lastSent_;
    int lastCopies_ = 1;
    std::function<void(const Packet&)> sentObserver_; // used on the socket's thread
};

} // namespace kestrow
