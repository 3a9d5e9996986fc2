#pragma once

#include "ColorMix.h"
#include "DeviceDrawingArguments.h"
#include "DrawingArguments.h"
#include "GraphicsContext.h"
#include "ResizingBehavior.h"
#include "Shadow.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

namespace kestrow {

// The application's drawing kit: one palette, four glows and every drawing of
// the knobs, buttons, lights and icons, each drawn from a few parameters into
// any frame of a GraphicsContext. Palette colours and glows are made once and
// shared; drawings keep nothing between calls.
class StyleKit {
public:
    StyleKit() = delete;

    // Palette
    static const QColor& panIndicator();
    static const QColor& auxIndicator();
    static const QColor& volumeIndicator();
    static const QColor& linkIndicator();
    static const QColor& disconnectedMixerIconColor();
    // The named greys of the artwork: white 1/2, 1/3 and 2/3, opaque (Qt's own
    // gray, darkGray and lightGray are lighter).
    static const QColor& gray();
    static const QColor& darkGray();
    static const QColor& lightGray();

    // Glows: the base colour at three quarters of its alpha, no offset, blur 18.
    static const Shadow& volumeGlow();
    static const Shadow& panGlow();
    static const Shadow& widthGlow();
    static const Shadow& auxGlow();

    // Knobs
    static void drawChannelKnobPot(GraphicsContext& context, const ChannelKnobPotArgs& args = {});
    static void drawChannelKnob(GraphicsContext& context, const ChannelKnobArgs& args);
    static void drawChannelPanKnob(GraphicsContext& context, const ChannelKnobArgs& args);
    static void drawChannelWidthKnob(GraphicsContext& context, const ChannelKnobArgs& args);
    static void drawMasterKnob(GraphicsContext& context, const MasterKnobArgs& args);

    // Mode buttons; a face changes only colours and shadows when pressed.
    static void drawPANButton(GraphicsContext& context, const PANButtonArgs& args = {});
    static void drawAUXButton(GraphicsContext& context, const AUXButtonArgs& args = {});
    static void drawINTERCOMButton(GraphicsContext& context, const INTERCOMButtonArgs& args = {});
    static void drawPRESETButton(GraphicsContext& context, const PRESETButtonArgs& args = {});

    // Preset light strips: 245 x 29 points at the origin, one light lit or none.
    static void drawPresetLight1(GraphicsContext& context);
    static void drawPresetLight2(GraphicsContext& context);
    static void drawPresetLight3(GraphicsContext& context);
    static void drawPresetLight4(GraphicsContext& context);
    static void drawPresetLightOFF(GraphicsContext& context);

    // Small icons
    static void drawWifiUnreachableOutline(GraphicsContext& context, const WifiUnreachableOutlineArgs& args = {});
    static void drawWifiUnreachableIcon(GraphicsContext& context, const WifiUnreachableIconArgs& args = {});
    static void drawMinimumBrightness(GraphicsContext& context, const BrightnessArgs& args = {});
    static void drawMaximumBrightness(GraphicsContext& context, const BrightnessArgs& args = {});
    static void drawMinimumBrightnessIcon(GraphicsContext& context, const BrightnessIconArgs& args = {});
    static void drawMaximumBrightnessIcon(GraphicsContext& context, const BrightnessIconArgs& args = {});
    static void drawCheckmark(GraphicsContext& context, const QRectF& frame = {0, 0, 80, 80});
    static void drawRangeSliderWidthHandle(GraphicsContext& context, const RangeSliderWidthHandleArgs& args = {});
    static void drawRangeSliderPanHandle(GraphicsContext& context, const QRectF& frame = {0, 0, 22, 44});

    // Launch logo and the mixer's line drawing
    static void drawJackLogo(GraphicsContext& context, const JackLogoArgs& args = {});
    static void drawJackLogoClip(GraphicsContext& context, const JackLogoClipArgs& args = {});
    static void drawMixerOutline(GraphicsContext& context, const MixerOutlineArgs& args = {});

    // Device icons and outlines (StyleKitDeviceIcons.cpp): the 60 x 80 icons place
    // an outline drawn on 1600 x 2600 units; everything is painted in mixerIconColor.
    static void drawMixerIcon(GraphicsContext& context, const DeviceIconArgs& args = {});
    static void drawMixerCardIcon(GraphicsContext& context, const DeviceIconArgs& args = {});
    static void drawMixerCardOutline(GraphicsContext& context, const DeviceOutlineArgs& args = {});
    static void drawAudioSourcesIcon(GraphicsContext& context, const DeviceIconArgs& args = {});
    static void drawAudioSourcesOutline(GraphicsContext& context, const DeviceOutlineArgs& args = {});

    // The empty device list (StyleKitNoMixersFound.cpp), in disconnectedMixerIconColor.
    static void drawNoMixersFound(GraphicsContext& context, const NoMixersFoundArgs& args = {});
    static void drawNoMixersFoundIcon(GraphicsContext& context, const NoMixersFoundIconArgs& args = {});

    // The firmware install screen (StyleKitFirmwareUpdate.cpp). The button faces
    // scale each axis with the frame and leave their colour as the fill colour.
    static void drawFirmwareUpdateStopButton(GraphicsContext& context, const QRectF& firmwareUpdateButtonsFrame = {0, 0, 600, 600});
    static void drawFirmwareUpdateRebootButton(GraphicsContext& context, const QRectF& firmwareUpdateButtonsFrame = {0, 0, 600, 600});
    static void drawFirmwareUpdateInstallButton(GraphicsContext& context, const QRectF& firmwareUpdateButtonsFrame = {0, 0, 600, 600});
    static void drawFirmwareUpdateExitButton(GraphicsContext& context, const QRectF& firmwareUpdateButtonsFrame = {0, 0, 600, 600});
    static void drawFirmwareUpdatePrimitives(GraphicsContext& context, const FirmwareUpdatePrimitivesArgs& args = {});
    // The badge stretched over the frame with its size rounded to whole points.
    static void drawFirmwareUpdate(GraphicsContext& context, const FirmwareUpdateArgs& args = {});

    // Images of drawings (StyleKitImageRenderers.cpp), transparent where nothing is
    // drawn, sized in points at the given device-pixel ratio. Icons and button faces
    // are drawn anew on every call; the preset-light strips and the no-mixers-found
    // icon are made once per ratio and kept.
    [[nodiscard]] static qreal mainScreenDevicePixelRatio();
    [[nodiscard]] static QImage imageOfMixerIcon(const QColor& mixerIconColor = QColor::fromRgbF(0, 1, 0, 1),
                                                 qreal devicePixelRatio = mainScreenDevicePixelRatio());
    [[nodiscard]] static QImage imageOfMixerCardIcon(const QColor& mixerIconColor = QColor::fromRgbF(0, 1, 0, 1),
                                                     qreal devicePixelRatio = mainScreenDevicePixelRatio());
    [[nodiscard]] static QImage imageOfAudioSourcesIcon(const QColor& mixerIconColor = QColor::fromRgbF(0, 1, 0, 1),
                                                        qreal devicePixelRatio = mainScreenDevicePixelRatio());
    [[nodiscard]] static QImage imageOfINTERCOMButton(bool intercomButtonPressed = false, bool panButtonPressed = false,
                                                      qreal devicePixelRatio = mainScreenDevicePixelRatio());
    [[nodiscard]] static QImage imageOfPRESETButton(bool panButtonPressed = false,
                                                    qreal devicePixelRatio = mainScreenDevicePixelRatio());
    [[nodiscard]] static QImage imageOfPANButton(bool panButtonPressed = false,
                                                 qreal devicePixelRatio = mainScreenDevicePixelRatio());
    [[nodiscard]] static QImage imageOfAUXButton(bool auxButtonPressed = false, bool panButtonPressed = false,
                                                 qreal devicePixelRatio = mainScreenDevicePixelRatio());
    [[nodiscard]] static QImage imageOfPresetLight1(qreal devicePixelRatio = mainScreenDevicePixelRatio());
    [[nodiscard]] static QImage imageOfPresetLight2(qreal devicePixelRatio = mainScreenDevicePixelRatio());
    [[nodiscard]] static QImage imageOfPresetLight3(qreal devicePixelRatio = mainScreenDevicePixelRatio());
    [[nodiscard]] static QImage imageOfPresetLight4(qreal devicePixelRatio = mainScreenDevicePixelRatio());
    [[nodiscard]] static QImage imageOfPresetLightOFF(qreal devicePixelRatio = mainScreenDevicePixelRatio());
    [[nodiscard]] static QImage imageOfNoMixersFoundIcon(qreal devicePixelRatio = mainScreenDevicePixelRatio());

    // Target collections (StyleKitImageTargets.cpp), one per kept image. Assigning
    // one keeps its objects alive until the next assignment and hands each object,
    // in order, the kept image at the main screen's ratio through its invokable
    // setImage(QImage), once. Reading gives the last assignment, none before the first.
    using ImageTargets = std::vector<std::shared_ptr<QObject>>;
    [[nodiscard]] static std::optional<ImageTargets> presetLight1Targets();
    static void setPresetLight1Targets(ImageTargets targets);
    [[nodiscard]] static std::optional<ImageTargets> presetLight2Targets();
    static void setPresetLight2Targets(ImageTargets targets);
    [[nodiscard]] static std::optional<ImageTargets> presetLight3Targets();
    static void setPresetLight3Targets(ImageTargets targets);
    [[nodiscard]] static std::optional<ImageTargets> presetLight4Targets();
    static void setPresetLight4Targets(ImageTargets targets);
    [[nodiscard]] static std::optional<ImageTargets> presetLightOFFTargets();
    static void setPresetLightOFFTargets(ImageTargets targets);
    [[nodiscard]] static std::optional<ImageTargets> noMixersFoundIconTargets();
    static void setNoMixersFoundIconTargets(ImageTargets targets);
};

} // namespace kestrow
