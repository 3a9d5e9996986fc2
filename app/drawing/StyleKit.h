#pragma once

#include "ColorMix.h"
#include "GraphicsContext.h"
#include "ResizingBehavior.h"
#include "Shadow.h"

#include <QColor>
#include <QImage>
#include <QRectF>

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

    // Glows: the base colour at three quarters of its alpha, no offset, blur 18.
    static const Shadow& volumeGlow();
    static const Shadow& panGlow();
    static const Shadow& widthGlow();
    static const Shadow& auxGlow();

    // Device icons and outlines (StyleKit+DeviceIcons.cpp): the 60 x 80 icons place
    // an outline drawn on 1600 x 2600 units; everything is painted in mixerIconColor.
    static void drawMixerCardIcon(GraphicsContext& context, const QRectF& frame = QRectF(0, 0, 60, 80),
                                  ResizingBehavior resizing = ResizingBehavior::Fit,
                                  const QColor& mixerIconColor = QColor(0, 255, 0));
    static void drawMixerCardOutline(GraphicsContext& context, const QRectF& frame = QRectF(0, 0, 1600, 2600),
                                     ResizingBehavior resizing = ResizingBehavior::Fit,
                                     const QColor& mixerIconColor = QColor(0, 255, 0));
    static void drawAudioSourcesIcon(GraphicsContext& context, const QRectF& frame = QRectF(0, 0, 60, 80),
                                     ResizingBehavior resizing = ResizingBehavior::Fit,
                                     const QColor& mixerIconColor = QColor(0, 255, 0));
    static void drawAudioSourcesOutline(GraphicsContext& context, const QRectF& frame = QRectF(0, 0, 1600, 2600),
                                        ResizingBehavior resizing = ResizingBehavior::Fit,
                                        const QColor& mixerIconColor = QColor(0, 255, 0));

    // The empty device list (StyleKit+NoMixersFound.cpp), in disconnectedMixerIconColor.
    static void drawNoMixersFound(GraphicsContext& context, const QRectF& frame = QRectF(0, 0, 1600, 2600),
                                  ResizingBehavior resizing = ResizingBehavior::Fit);
    static void drawNoMixersFoundIcon(GraphicsContext& context, const QRectF& frame = QRectF(0, 0, 600, 600),
                                      ResizingBehavior resizing = ResizingBehavior::Fit);

    // The firmware install screen (StyleKit+FirmwareUpdate.cpp). The button faces
    // scale each axis with the frame and leave their colour as the fill colour.
    static void drawFirmwareUpdateStopButton(GraphicsContext& context,
                                             const QRectF& firmwareUpdateButtonsFrame = QRectF(0, 0, 600, 600));
    static void drawFirmwareUpdateRebootButton(GraphicsContext& context,
                                               const QRectF& firmwareUpdateButtonsFrame = QRectF(0, 0, 600, 600));
    static void drawFirmwareUpdateInstallButton(GraphicsContext& context,
                                                const QRectF& firmwareUpdateButtonsFrame = QRectF(0, 0, 600, 600));
    static void drawFirmwareUpdateExitButton(GraphicsContext& context,
                                             const QRectF& firmwareUpdateButtonsFrame = QRectF(0, 0, 600, 600));
    // Progress that is not a finite number draws as 0; the rest is held to 0-1.
    static void drawFirmwareUpdatePrimitives(GraphicsContext& context, const QRectF& frame = QRectF(0, 0, 600, 600),
                                             ResizingBehavior resizing = ResizingBehavior::Fit,
                                             qreal firmwareUpdateProgress = 1.0);
    // The badge stretched over the frame with its size rounded to whole points.
    static void drawFirmwareUpdate(GraphicsContext& context, const QRectF& frame = QRectF(0, 0, 600, 600),
                                   qreal firmwareUpdateProgress = 1.0);

    // Images of drawings (StyleKit+ImageRenderers.cpp), transparent where nothing is
    // drawn, sized in points at the given device-pixel ratio. The icons are drawn anew
    // on every call; the no-mixers-found icon is made once per ratio and kept.
    [[nodiscard]] static qreal mainScreenDevicePixelRatio();
    [[nodiscard]] static QImage imageOfMixerCardIcon(const QColor& mixerIconColor = QColor(0, 255, 0),
                                                     qreal devicePixelRatio = mainScreenDevicePixelRatio());
    [[nodiscard]] static QImage imageOfAudioSourcesIcon(const QColor& mixerIconColor = QColor(0, 255, 0),
                                                        qreal devicePixelRatio = mainScreenDevicePixelRatio());
    [[nodiscard]] static QImage imageOfNoMixersFoundIcon(qreal devicePixelRatio = mainScreenDevicePixelRatio());
};

} // namespace kestrow
