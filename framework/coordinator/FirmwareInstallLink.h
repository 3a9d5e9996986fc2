#pragma once

#include "network/NetworkScheduler.h"
#include "network/firmware/FirmwareDownloadController.h"
#include "network/firmware/FirmwareTransferEngine.h"

#include <QHostAddress>
#include <QUrl>

#include <chrono>
#include <memory>

namespace kestrow {

class NetworkController;

// Everything an install screen needs to put an image on the mixers: the
// downloader of the firmware server, the install's own paced send queue on the
// link's socket and the transfer engine over it, registered as the decoder's
// firmware delegate. A system makes one when a screen asks and takes it down
// when the screen releases it (or the system goes).
//
// Threads: made and destroyed on the thread that owns the system (the GUI
// thread); the send queue is made and destroyed on the socket's thread; the
// downloader's completions arrive on the owner's thread.
class FirmwareInstallLink {
public:
    struct Settings {
        // The send queue's tick, shorter than a pass.
        std::chrono::milliseconds tick{30};
        FirmwareTransferPeriods periods{};
        std::size_t capacity = NetworkScheduler::defaultCapacity;
    };

    // Sends to `address` and `port`, the link's own destination.
    FirmwareInstallLink(NetworkController& network, const QHostAddress& address, quint16 port,
                        const QUrl& firmwareServerUrl, Settings settings);
    // The decoder's delegate is cleared first, then the engine stops and the
    // send queue goes on its thread.
    ~FirmwareInstallLink();

    FirmwareInstallLink(const FirmwareInstallLink&) = delete;
    FirmwareInstallLink& operator=(const FirmwareInstallLink&) = delete;

    FirmwareTransferEngine& engine() { return *engine_; }
    FirmwareDownloadController& downloader() { return downloader_; }
    NetworkScheduler& sendQueue() { return *sendQueue_; }

private:
    template <typename Work>
    void onSocketThread(Work work);

    NetworkController& network_;
    FirmwareDownloadController downloader_;
    std::unique_ptr<NetworkScheduler> sendQueue_;
    std::unique_ptr<FirmwareTransferEngine> engine_;
};

} // namespace kestrow
