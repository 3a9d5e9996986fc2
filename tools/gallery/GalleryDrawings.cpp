/*
 * Builds the device, no-mixers-found, firmware and image sections as lists of captions, sizes and
 * draw callbacks. Nothing is painted while the lists are built: a callback runs later, when the
 * sheet is rendered, and is handed the context and the frame placed for its item. That is why the
 * callbacks hold copies of colours, progress values and function pointers, not references to loop
 * variables. Drawings shown at a pair of sizes go through one helper, while images are made inside
 * the callback, where the context's pixel ratio is known.
 */
#include "GalleryDrawings.h"

#include "drawing/StyleKit.h"

namespace kestrow {
namespace {

using Draw = std::function<void(GraphicsContext&, const QRectF&)>;

// One drawing at its own size and at a second size, captioned with both.
void addTwoSizes(GallerySection& section, const QString& name, QSizeF small, QSizeF large, const Draw& draw)
{
    // The arguments fill the markers in order, giving captions such as "mixer icon connected
    // 60x80". The name goes in first, so it must not itself hold a marker such as %2, which the
    // width would then replace too.
    section.items.push_back({QStringLiteral("%1 %2x%3").arg(name).arg(small.width()).arg(small.height()), small, draw});
    // The sizes are not compared: the items appear in the order given, and both keep their own
    // copy of the callback.
    section.items.push_back({QStringLiteral("%1 %2x%3").arg(name).arg(large.width()).arg(large.height()), large, draw});
}

GallerySection deviceIcons()
{
    GallerySection section{"Device icons and outlines", {}};
    for (const auto& [name, color] : {std::pair<QString, QColor>{"connected", StyleKit::panIndicator()},
                                      std::pair<QString, QColor>{"disconnected", StyleKit::disconnectedMixerIconColor()}}) {
        // The callbacks run after this loop has ended, so they capture a plain copy and not the
        // binding into the list.
        const QColor c = color;
        addTwoSizes(section, "mixer icon " + name, {60, 80}, {120, 160}, [c](GraphicsContext& g, const QRectF& f) {
            StyleKit::drawMixerIcon(g, {f, ResizingBehavior::Fit, c});
        });
        addTwoSizes(section, "mixer-card icon " + name, {60, 80}, {120, 160}, [c](GraphicsContext& g, const QRectF& f) {
            StyleKit::drawMixerCardIcon(g, {f, ResizingBehavior::Fit, c});
        });
        addTwoSizes(section, "audio-sources icon " + name, {60, 80}, {120, 160}, [c](GraphicsContext& g, const QRectF& f) {
            StyleKit::drawAudioSourcesIcon(g, {f, ResizingBehavior::Fit, c});
        });
    }
    addTwoSizes(section, "mixer-card outline", {160, 260}, {320, 520}, [](GraphicsContext& g, const QRectF& f) {
        StyleKit::drawMixerCardOutline(g, {f, ResizingBehavior::Fit, StyleKit::panIndicator()});
    });
    // Here the second size is the smaller one, half the first in both directions.
    addTwoSizes(section, "audio-sources outline", {160, 260}, {80, 130}, [](GraphicsContext& g, const QRectF& f) {
        StyleKit::drawAudioSourcesOutline(g, {f, ResizingBehavior::Fit, StyleKit::linkIndicator()});
    });
    return section;
}

GallerySection noMixersFound()
{
    GallerySection section{"No mixers found", {}};
    addTwoSizes(section, "illustration", {160, 260}, {320, 520}, [](GraphicsContext& g, const QRectF& f) {
        StyleKit::drawNoMixersFound(g, {f});
    });
    addTwoSizes(section, "icon", {300, 300}, {600, 600}, [](GraphicsContext& g, const QRectF& f) {
        StyleKit::drawNoMixersFoundIcon(g, {f});
    });
    // Has the same 600 by 600 size as the larger icon above, so image and drawing can be compared
    // one to one.
    section.items.push_back({"imageOfNoMixersFoundIcon (kept)", {600, 600}, [](GraphicsContext& g, const QRectF& f) {
                                 g.drawImage(f, StyleKit::imageOfNoMixersFoundIcon(g.devicePixelRatio()));
                             }});
    return section;
}

GallerySection firmwareFaces()
{
    GallerySection section{"Firmware install screen", {}};
    // The four faces share one signature without a resizing mode, so plain function pointers are
    // enough; each converts to the helper's callback type.
    const std::pair<QString, void (*)(GraphicsContext&, const QRectF&)> faces[] = {
        {"stop", &StyleKit::drawFirmwareUpdateStopButton},
        {"reboot", &StyleKit::drawFirmwareUpdateRebootButton},
        {"install", &StyleKit::drawFirmwareUpdateInstallButton},
        {"exit", &StyleKit::drawFirmwareUpdateExitButton},
    };
    // The second frame is twice as wide as it is high, so a face is seen in a changed shape and
    // not just at another scale.
    for (const auto& [name, draw] : faces)
        addTwoSizes(section, name, {80, 80}, {200, 100}, draw);
    for (qreal progress : {0.0, 0.3, 0.5, 1.0}) {
        // Numbers print in their shortest form: 0.3 gives "progress 0.3" and 1.0 gives "progress
        // 1".
        section.items.push_back({QStringLiteral("progress %1").arg(progress), {120, 120},
                                 [progress](GraphicsContext& g, const QRectF& f) {
                                     QPainterPath back;
                                     // The black goes down first and covers the whole frame, so
                                     // the progress drawing lies on top of it.
                                     back.addRect(f);
                                     g.setFillColor(Qt::black);
                                     g.fillPath(back);
                                     StyleKit::drawFirmwareUpdate(g, {f, progress});
                                 }});
    }
    // No black is laid down here, so whatever the drawing leaves uncovered shows the sheet's own
    // background.
    section.items.push_back({"progress 0.5, 240x120", {240, 120}, [](GraphicsContext& g, const QRectF& f) {
                                 StyleKit::drawFirmwareUpdate(g, {f, 0.5});
                             }});
    return section;
}

// The renderers' images drawn back at their size in points, so a blurred or
// misplaced image shows beside the drawings above.
GallerySection images()
{
    GallerySection section{"Images at the sheet's pixel ratio", {}};
    // Serves the renderers that need only a pixel ratio. The pointer is captured by value and
    // called at draw time with the ratio the context reports.
    auto image = [](const QString& caption, QSizeF size, QImage (*make)(qreal)) {
        return GalleryItem{caption, size, [make](GraphicsContext& g, const QRectF& f) { g.drawImage(f, make(g.devicePixelRatio())); }};
    };
    section.items.push_back(image("imageOfPresetLightOFF", {245, 29}, &StyleKit::imageOfPresetLightOFF));
    section.items.push_back(image("imageOfPresetLight1", {245, 29}, &StyleKit::imageOfPresetLight1));
    section.items.push_back(image("imageOfPresetLight2", {245, 29}, &StyleKit::imageOfPresetLight2));
    section.items.push_back(image("imageOfPresetLight3", {245, 29}, &StyleKit::imageOfPresetLight3));
    section.items.push_back(image("imageOfPresetLight4", {245, 29}, &StyleKit::imageOfPresetLight4));
    // This renderer takes a pressed flag as well, so it does not fit the pointer type above; the
    // three icons below take a colour and are written out for the same reason.
    section.items.push_back({"imageOfPANButton pressed", {200, 200}, [](GraphicsContext& g, const QRectF& f) {
                                 g.drawImage(f, StyleKit::imageOfPANButton(true, g.devicePixelRatio()));
                             }});
    section.items.push_back({"imageOfAudioSourcesIcon", {60, 80}, [](GraphicsContext& g, const QRectF& f) {
                                 g.drawImage(f, StyleKit::imageOfAudioSourcesIcon(StyleKit::panIndicator(), g.devicePixelRatio()));
                             }});
    section.items.push_back({"imageOfMixerIcon", {60, 80}, [](GraphicsContext& g, const QRectF& f) {
                                 g.drawImage(f, StyleKit::imageOfMixerIcon(StyleKit::panIndicator(), g.devicePixelRatio()));
                             }});
    section.items.push_back({"imageOfMixerCardIcon", {60, 80}, [](GraphicsContext& g, const QRectF& f) {
                                 g.drawImage(f, StyleKit::imageOfMixerCardIcon(StyleKit::disconnectedMixerIconColor(), g.devicePixelRatio()));
                             }});
    return section;
}

} // namespace

std::vector<GallerySection> deviceAndFirmwareSections()
{
    // The order here is the order of these sections down the sheet.
    return {deviceIcons(), noMixersFound(), firmwareFaces(), images()};
}

} // namespace kestrow
