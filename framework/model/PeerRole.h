#pragma once

#include <optional>

namespace kestrow {

// This copy's role on the peer link: a client (searching, or connected to a
// server) or the server, the only copy that polls the hardware.
class PeerRole {
public:
    static constexpr PeerRole client(bool connected) { return PeerRole(connected); }
    static constexpr PeerRole server() { return PeerRole(std::nullopt); }

    constexpr bool isServer() const { return !clientConnected_.has_value(); }
    constexpr bool isClient() const { return clientConnected_.has_value(); }
    // True only for a client whose connection to the server is up.
    constexpr bool isConnectedClient() const { return clientConnected_.value_or(false); }

    friend constexpr bool operator==(const PeerRole&, const PeerRole&) = default;

private:
    constexpr explicit PeerRole(std::optional<bool> clientConnected)
        : clientConnected_(clientConnected) {}

    std::optional<bool> clientConnected_;   // none for the server
};

} // namespace kestrow
