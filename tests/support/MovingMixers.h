#pragma once

#include "HardwareSimulator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace kestrow::test {

// Turns the master and the first knob of a simulator's mixers every 100 ms on
// a thread of its own, so that every report they send carries a change.
class MovingMixers {
public:
    MovingMixers(HardwareSimulator& simulator, std::vector<std::uint16_t> ids)
        : simulator_(simulator), ids_(std::move(ids)), moving_(ids_.size())
    {
        mover_ = std::thread([this] {
            for (int round = 1; !stopping_; ++round) {
                const std::size_t count = std::min(moving_.load(), ids_.size());
                for (std::size_t n = 0; n < count; ++n) {
                    simulator_.updateMixer(ids_[n], [round](SimulatedMixer& mixer) {
                        mixer.mix.master = std::uint8_t(0x80 + round % 64);
                        mixer.mix.knobs[0].volume = std::uint8_t(round * 7 % 256);
                    });
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~MovingMixers()
    {
        stopping_ = true;
        mover_.join();
    }
    MovingMixers(const MovingMixers&) = delete;
    MovingMixers& operator=(const MovingMixers&) = delete;

    // From the next round only the first `count` mixers keep moving.
    void keepMoving(std::size_t count) { moving_ = count; }

private:
    HardwareSimulator& simulator_;
    const std::vector<std::uint16_t> ids_;
    std::atomic<std::size_t> moving_;
    std::atomic<bool> stopping_{false};
    std::thread mover_;
};

} // namespace kestrow::test
