#pragma once

#include "support/MachineStalls.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrow::test {

// Copies watched once a schedule is over, until what they show has been still
// for a while, or a cap: then whether their roles ended on one server, and
// within the bound of what happened last, lengthened by the time the machine
// held this process since the event that bound stems from (at most doubled).
class SettleWatch {
public:
    using Clock = std::chrono::steady_clock;

    // What the copies show now: `roles` is none once one server names every
    // other copy as its client, and says otherwise what is wrong.
    struct Look {
        std::string shown;
        std::optional<std::string> roles;
    };

    struct Bounds {
        Clock::time_point lastEvent;
        Clock::time_point settleBy;   // one server by then, on a machine that never held us
        Clock::time_point boundFrom;  // the event settleBy stems from
        const MachineStalls* stalls;
        Clock::time_point watchUntil;   // watched at least until then
        std::chrono::milliseconds quiet;   // and then until still this long
        Clock::time_point cap;
        std::chrono::milliseconds step;   // between looks
    };

    // Watches at once: `runEventsFor` lets the copies run between looks.
    SettleWatch(const Bounds& bounds, const std::function<void(std::chrono::milliseconds)>& runEventsFor,
                const std::function<Look()>& look);

    // "settled: one server, roles last changed N ms after the last event".
    std::string settledLine() const;
    // Never still, roles not settled, or one server only after its bound
    // (`late` follows that line).
    std::vector<std::string> faults(const std::string& late = {}) const;

private:
    std::chrono::milliseconds held() const;
    // How much later than settleBy one server may stand for what the machine held.
    std::chrono::milliseconds lengthening() const;
    std::string heldLine() const;

    Bounds bounds_;
    std::optional<std::string> roles_;
    Clock::time_point lastRoleChange_;
    bool capped_ = false;
};

} // namespace kestrow::test
