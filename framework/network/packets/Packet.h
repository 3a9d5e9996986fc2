#pragma once

#include <cstdint>
#include <vector>

namespace kestrow {

// One hardware datagram as built: its bytes, header first.
using Packet = std::vector<std::uint8_t>;

} // namespace kestrow
