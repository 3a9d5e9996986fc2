#pragma once

#include "model/PeerRole.h"

#include <QString>

#include <cstdint>
#include <variant>

namespace kestrow {

// The model changes the coordinator announces. Each case is also the one
// user-info entry of its notification: the name of its field is the key.

// "mixerDataChanged", key "id".
struct MixerUpdated {
    static constexpr const char* notificationName = "mixerDataChanged";
    static constexpr const char* userInfoKey = "id";
    std::uint16_t id = 0;
};

// "hubDataChanged", key "id".
struct HubUpdated {
    static constexpr const char* notificationName = "hubDataChanged";
    static constexpr const char* userInfoKey = "id";
    std::uint16_t id = 0;
};

// "inputChannelChanged", key "channelNumber": the index in the session's table.
struct InputChannelUpdated {
    static constexpr const char* notificationName = "inputChannelChanged";
    static constexpr const char* userInfoKey = "channelNumber";
    int channelNumber = 0;
};

// "subimxChanged" (sic: observers match on this text), key "slotID": the submix's hash.
struct SubmixUpdated {
    static constexpr const char* notificationName = "subimxChanged";
    static constexpr const char* userInfoKey = "slotID";
    int slotID = 0;
};

// Declared for completeness; announcing it is a broken invariant.
struct SessionUpdated {
    QString id;
};

// "deviceRoleChnaged" (sic), key "state".
struct DeviceRoleChanged {
    static constexpr const char* notificationName = "deviceRoleChnaged";
    static constexpr const char* userInfoKey = "state";
    PeerRole state = PeerRole::client(false);
};

using DataChangeType =
    std::variant<MixerUpdated, HubUpdated, InputChannelUpdated, SubmixUpdated, SessionUpdated, DeviceRoleChanged>;

} // namespace kestrow
