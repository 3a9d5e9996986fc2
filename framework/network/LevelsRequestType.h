#pragma once

#include <cstdint>
#include <optional>

namespace kestrow {

// What a levels request asks a mixer for; it travels as the request's last byte.
class LevelsRequestType {
public:
    enum class Kind { submixChannelAssignments, submixChannelLevels, mixChannelAssignments, mixChannelLevels };

    static constexpr LevelsRequestType submixChannelAssignments(int onKnob)
    {
        return {Kind::submixChannelAssignments, onKnob};
    }
    static constexpr LevelsRequestType submixChannelLevels(int onKnob)
    {
        return {Kind::submixChannelLevels, onKnob};
    }
    static constexpr LevelsRequestType mixChannelAssignments() { return {Kind::mixChannelAssignments, 0}; }
    static constexpr LevelsRequestType mixChannelLevels() { return {Kind::mixChannelLevels, 0}; }

    constexpr Kind kind() const { return kind_; }
    // The knob 0-15 of the two submix requests.
    constexpr int knob() const { return knob_; }

    // The selector byte; none for a submix request whose knob is outside 0-15.
    constexpr std::optional<std::uint8_t> selector() const
    {
        switch (kind_) {
        case Kind::mixChannelLevels:
            return std::uint8_t{0x00};
        case Kind::mixChannelAssignments:
            return std::uint8_t{0xFF};
        case Kind::submixChannelAssignments:
        case Kind::submixChannelLevels:
            if (knob_ < 0 || knob_ > 15)
                return std::nullopt;
            return static_cast<std::uint8_t>(knob_ + (kind_ == Kind::submixChannelAssignments ? 0x01 : 0x11));
        }
        return std::nullopt;
    }

    friend constexpr bool operator==(const LevelsRequestType&, const LevelsRequestType&) = default;

private:
    constexpr LevelsRequestType(Kind kind, int knob) : kind_(kind), knob_(knob) {}

    Kind kind_;
    int knob_;
};

// How the mixer is to answer; the byte on the wire is the case's value.
enum class LevelsRequestResponseType : std::uint8_t {
    immediate = 0,
    slowSubscription = 1,
    fastSubscription = 2,
};

} // namespace kestrow
