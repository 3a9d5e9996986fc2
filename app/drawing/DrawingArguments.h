#pragma once

#include "ResizingBehavior.h"
#include "Shadow.h"

#include <QColor>
#include <QRectF>
#include <QString>

namespace kestrow {

// Arguments of the drawings, with the defaults a caller gets when it
// leaves one out. Levels are on the 0-255 scale of a level byte and are
// clamped to it before anything is drawn.
struct ChannelKnobArgs {
    QRectF frame{0, 0, 340, 340};
    ResizingBehavior resizing = ResizingBehavior::Fit;
    Shadow knobTrackGlow; // every caller passes one
    qreal chLevel = 78;
};
struct ChannelKnobPotArgs {
    QRectF frame{0, 0, 340, 274};
    ResizingBehavior resizing = ResizingBehavior::Fit;
    qreal chLevel = 78;
};
struct MasterKnobArgs {
    QRectF frame{0, 0, 340, 340};
    ResizingBehavior resizing = ResizingBehavior::Fit;
    QColor masterKnobIndicatorColor = QColor::fromRgbF(0.255f, 0.552f, 1, 1);
    Shadow knobTrackGlow; // every caller passes one
    qreal chLevel = 78;
};
struct PANButtonArgs {
    QRectF frame{0, 0, 200, 200};
    ResizingBehavior resizing = ResizingBehavior::Fit;
    bool panButtonPressed = false;
};
struct AUXButtonArgs {
    QRectF frame{0, 0, 200, 200};
    ResizingBehavior resizing = ResizingBehavior::Fit;
    bool auxButtonPressed = false;
    bool panButtonPressed = false; // accepted, changes nothing
};
struct INTERCOMButtonArgs {
    QRectF frame{0, 0, 200, 200};
    ResizingBehavior resizing = ResizingBehavior::Fit;
    bool intercomButtonPressed = false;
    bool panButtonPressed = false; // accepted, changes nothing
};
struct PRESETButtonArgs {
    QRectF frame{0, 0, 200, 200};
    ResizingBehavior resizing = ResizingBehavior::Fit;
    bool panButtonPressed = false; // accepted, changes nothing
};
// markHalo: a colour to outline the red marks with, for a background as red
// as they are; none by default.
struct WifiUnreachableOutlineArgs {
    QRectF frame{0, 0, 80, 80};
    qreal wifiUnreachableOpacity = 1;
    QColor markHalo{};
};
struct WifiUnreachableIconArgs {
    QRectF frame{0, 0, 80, 80};
    ResizingBehavior resizing = ResizingBehavior::Fit;
    qreal wifiUnreachableOpacity = 1;
    QColor markHalo{};
};
struct BrightnessArgs {
    QRectF frame{0, 0, 44, 44};
    ResizingBehavior resizing = ResizingBehavior::Fit;
};
struct BrightnessIconArgs {
    QRectF frame{0, 0, 22, 22};
    ResizingBehavior resizing = ResizingBehavior::Fit;
};
struct RangeSliderWidthHandleArgs {
    QRectF frame{0, 0, 22, 44}; // only the origin is used
    QColor rangeSliderWidthHandleTextColor = QColor::fromRgbF(1, 0, 0, 1);
    bool rangeSliderOrientationIsOnLeft = false;
    QString rangeSliderWidthHandleText = QStringLiteral("R");
};
struct JackLogoArgs {
    QRectF frame{0, 0, 4096, 4096};
    ResizingBehavior resizing = ResizingBehavior::Fit;
    QColor launchScreenJackColor = QColor::fromRgbF(1, 1, 1, 1);
};
struct JackLogoClipArgs {
    QRectF frame{0, 0, 4096, 4096};
    ResizingBehavior resizing = ResizingBehavior::Fit;
};
struct MixerOutlineArgs {
    QRectF frame{0, 0, 1600, 2600};
    ResizingBehavior resizing = ResizingBehavior::Fit;
    QColor mixerIconColor = QColor::fromRgbF(0, 1, 0, 1);
};


} // namespace kestrow
