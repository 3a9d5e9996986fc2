#pragma once

#include "model/Firmware.h"
#include "network/packets/Packet.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace kestrow {

// How a mixer's firmware update goes wrong.
enum class SimulatedFirmwareFault {
    none,
    corruptsImage,     // a byte of the image spoils as it is stored: the CRC check fails
    ignoresTransfer,   // hears nothing of a transfer and never answers
};

// One mixer's side of a firmware transfer: it reassembles the image from the
// start, data and retry packets, asks for every number it finds missing,
// checks the CRC once it holds every packet and answers with a completion
// code; after a reboot it runs the version it took. A plain value.
class SimulatedFirmwareReceiver {
public:
    using Clock = std::chrono::steady_clock;

    enum class Phase { idle, receiving, waitingForReboot };

    // At most this many numbers go out in one burst of missed-sequence answers.
    static constexpr std::size_t maximumRequestsAtOnce = 64;

    explicit SimulatedFirmwareReceiver(SimulatedFirmwareFault fault = SimulatedFirmwareFault::none);

    // One firmware packet (start, data or retry) as heard; returns the codes to
    // answer: missed sequence numbers, or a completion code.
    std::vector<std::uint16_t> receive(const Packet& packet, Clock::time_point now);
    // Asks again for numbers still missing `repeatAfter` after they were last
    // asked for, and, when the packets stopped before the last one, for the
    // ones after the last heard.
    std::vector<std::uint16_t> advance(Clock::time_point now, std::chrono::milliseconds repeatAfter);
    // The mixer reboots: it runs the image it took, if it took one.
    std::optional<Firmware> reboot();

    Phase phase() const { return phase_; }
    // The version named by the last start packet.
    std::optional<Firmware> version() const { return version_; }
    // The image as stored: every byte of the transfer, zero where nothing came yet.
    const std::vector<std::uint8_t>& image() const { return image_; }
    // How the last transfer ended (received, or the CRC did not match); the
    // answers to packets that arrive after it leave this alone.
    std::optional<std::uint16_t> transferResult() const { return transferResult_; }

private:
    void begin(Firmware version, Clock::time_point now);
    std::vector<std::uint16_t> store(std::uint16_t sequence, const Packet& packet, Clock::time_point now);
    std::vector<std::uint16_t> request(std::uint16_t from, std::uint16_t to, Clock::time_point now);
    std::vector<std::uint16_t> finish();

    SimulatedFirmwareFault fault_;
    Phase phase_ = Phase::idle;
    std::optional<Firmware> version_;
    std::vector<std::uint8_t> image_;
    std::vector<bool> received_;
    std::size_t receivedCount_ = 0;
    // Next number after the highest heard.
    std::uint32_t next_ = 0;
    // Missing numbers and when each was last asked for.
    std::map<std::uint16_t, Clock::time_point> missing_;
    // From the first copy of the last packet stored.
    std::optional<std::uint16_t> crc_;
    bool dataSinceStart_ = false;
    Clock::time_point lastHeard_{};
    // A mixer not in update mode says so once, not for every packet.
    bool answeredOutOfMode_ = false;
    std::optional<std::uint16_t> transferResult_;
};

} // namespace kestrow
