/*
 * Sends version requests on a timer until the supplied test accepts the connected mixers or the
 * requests run out. Each pass tests first and sends afterwards, so with the default settings
 * requests go out at about 0 to 29 seconds and the pass at about 30 seconds gives up.
 */
#include "viewmodel/MixerVersionPoll.h"

#include "coordinator/Coordinator.h"
#include "model/MixerSendablePacket.h"

namespace kestrow {

MixerVersionPoll::MixerVersionPoll(Coordinator& coordinator, Settings settings, Answered answered,
                                   QObject* parent)
    : QObject(parent), coordinator_(coordinator), settings_(settings), answered_(std::move(answered))
{
    timer_.setInterval(settings_.period);
    connect(&timer_, &QTimer::timeout, this, &MixerVersionPoll::pass);
}

bool MixerVersionPoll::start()
{
    if (running_)
        return false;
    // Set before the first pass, which would otherwise return at once. That pass may already
    // finish the poll, so finished() can arrive before start() returns true.
    running_ = true;
    requests_ = 0;
    timer_.start();
    pass();
    return true;
}

void MixerVersionPoll::stop()
{
    timer_.stop();
    running_ = false;
}

void MixerVersionPoll::pass()
{
    if (!running_)
        return;
    const bool answered = answered_(coordinator_.session().connectedMixers());
    if (answered || requests_ >= settings_.maximumRequests) {
        // Stopped before the signal, so a receiver can start the poll again from its slot.
        stop();
        emit finished(answered);
        return;
    }
    // Counted even without a hardware controller, so the poll still comes to an end.
    ++requests_;
    if (HardwareControlHandlerProtocol* hardware = coordinator_.hardwareController())
        hardware->send(MixerSendablePacket::Parameters::ACTIONBYTE,
                       MixerSendablePacket::ActionBytes::MIXER_FIRMWARE_VERSION_REQUEST, 0xFFFF, settings_.copies);
}

} // namespace kestrow
