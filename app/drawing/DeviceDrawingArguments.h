#pragma once

#include "ResizingBehavior.h"

#include <QColor>
#include <QRectF>

namespace kestrow {

// Arguments of the device icons, the no-mixers-found picture and the firmware
// install badge, with the defaults a caller gets when it leaves one out.
struct DeviceIconArgs {
    QRectF frame{0, 0, 60, 80};
    ResizingBehavior resizing = ResizingBehavior::Fit;
    QColor mixerIconColor = QColor::fromRgbF(0, 1, 0, 1);
};
struct DeviceOutlineArgs {
    QRectF frame{0, 0, 1600, 2600};
    ResizingBehavior resizing = ResizingBehavior::Fit;
    QColor mixerIconColor = QColor::fromRgbF(0, 1, 0, 1);
};
struct NoMixersFoundArgs {
    QRectF frame{0, 0, 1600, 2600};
    ResizingBehavior resizing = ResizingBehavior::Fit;
};
struct NoMixersFoundIconArgs {
    QRectF frame{0, 0, 600, 600};
    ResizingBehavior resizing = ResizingBehavior::Fit;
};
struct FirmwareUpdatePrimitivesArgs {
    QRectF frame{0, 0, 600, 600};
    ResizingBehavior resizing = ResizingBehavior::Fit;
    qreal firmwareUpdateProgress = 1.0; // not a finite number draws as 0; held to 0-1
};
struct FirmwareUpdateArgs {
    QRectF frame{0, 0, 600, 600};
    qreal firmwareUpdateProgress = 1.0;
};

} // namespace kestrow
