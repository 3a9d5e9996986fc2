#pragma once

#include "model/Mixer.h"

#include <cstdint>
#include <functional>

namespace kestrow {

class Coordinator;

// Steps that several of the screens' intents share.
namespace intent_steps {

// A user acts on the mixer: the session's mixer of that id is marked touched
// for good. Every intent that names a mixer passes here, through the steps
// below or at its start.
void touch(Coordinator& coordinator, std::uint16_t mixerID);

// Queues the set-parameter packet ACTIONBYTE with `action` to `mixerID`,
// `count` times; nothing without a hardware controller. The mixer is touched.
// Whether every copy was handed to the network.
bool sendAction(Coordinator& coordinator, std::uint16_t mixerID, std::uint8_t action, int count);

// The mixer, touched, replaces the session's mixer of its id, or joins the
// session, and the change is announced.
void storeMixer(Coordinator& coordinator, const Mixer& mixer);

// Runs `step` in the peer link's order (PeerMessageSender::inOrder), or at
// once without a peer link.
void inPeerOrder(Coordinator& coordinator, const std::function<void()>& step);

} // namespace intent_steps

} // namespace kestrow
