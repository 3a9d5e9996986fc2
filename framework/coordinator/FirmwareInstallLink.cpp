/*
 * Builds the install's send queue on the socket's thread and the transfer engine over it on the
 * caller's thread, then takes both down in reverse.
 */
#include "coordinator/FirmwareInstallLink.h"

#include "network/NetworkController.h"

#include <QMetaObject>

namespace kestrow {

template <typename Work>
void FirmwareInstallLink::onSocketThread(Work work)
{
    // Blocks until `work` has run, which lets the lambdas capture the caller's locals by
    // reference; called on the socket's own thread it would deadlock.
    QMetaObject::invokeMethod(network_.hardwareSocket(), work, Qt::BlockingQueuedConnection);
}

FirmwareInstallLink::FirmwareInstallLink(NetworkController& network, const QHostAddress& address, quint16 port,
                                         const QUrl& firmwareServerUrl, Settings settings)
    : network_(network), downloader_(firmwareServerUrl)
{
    onSocketThread([&] {
        sendQueue_ = std::make_unique<NetworkScheduler>(network_.hardwareSocket(), settings.tick, address, port,
                                                        settings.capacity);
    });
    engine_ = std::make_unique<FirmwareTransferEngine>(*sendQueue_, &network_.heartbeats(), settings.periods);
    network_.hardwareFilter().setFirmwareDelegate(engine_.get());
}

FirmwareInstallLink::~FirmwareInstallLink()
{
    network_.hardwareFilter().setFirmwareDelegate(nullptr);
    engine_.reset();
    onSocketThread([&] { sendQueue_.reset(); });
}

} // namespace kestrow
