#pragma once

#include <optional>

namespace kestrow {

// This copy's role on the peer link: a client (searching, or connected to a
// server) or the server, the only copy that polls the hardware.
class BonjourControllerState {
public:
    static constexpr BonjourControllerState client(bool connected) { return BonjourControllerState(connected); }
    static constexpr BonjourControllerState server() { return BonjourControllerState(std::nullopt); }

    constexpr bool isServer() const { return !m_clientConnected.has_value(); }
    constexpr bool isClient() const { return m_clientConnected.has_value(); }
    // True only for a client whose connection to the server is up.
    constexpr bool isConnectedClient() const { return m_clientConnected.value_or(false); }

    friend constexpr bool operator==(const BonjourControllerState&, const BonjourControllerState&) = default;

private:
    constexpr explicit BonjourControllerState(std::optional<bool> clientConnected)
        : m_clientConnected(clientConnected) {}

    std::optional<bool> m_clientConnected;   // none for the server
};

} // namespace kestrow
