#pragma once

#include "network/firmware/FirmwareNetworkError.h"

#include <QByteArray>

namespace kestrow {

// What the image download reports; the screens implement what they need.
class FirmwareDownloadControllerDelegate {
public:
    virtual ~FirmwareDownloadControllerDelegate() = default;
    // `number` is always 0; `progress` is the fraction received so far.
    virtual void gotPartialFile(qint64 number, float progress)
    {
        Q_UNUSED(number);
        Q_UNUSED(progress);
    }
    virtual void firmwareDownloaded(const QByteArray& image) { Q_UNUSED(image); }
    virtual void firmwareDownloadFailed(const FirmwareNetworkError& error) { Q_UNUSED(error); }
};

} // namespace kestrow
