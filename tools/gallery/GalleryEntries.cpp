#include "GalleryEntries.h"

#include "GalleryDrawings.h"

#include "drawing/StyleKit.h"

#include <QPainterPath>

namespace kestrow {

namespace {

GallerySection paletteSection()
{
    GallerySection section{"Palette and glows", {}};
    struct Swatch {
        const char* name;
        const QColor& color;
        const Shadow* glow;
    };
    const Swatch swatches[] = {
        {"panIndicator / panGlow", StyleKit::panIndicator(), &StyleKit::panGlow()},
        {"auxIndicator / auxGlow", StyleKit::auxIndicator(), &StyleKit::auxGlow()},
        {"volumeIndicator / volumeGlow", StyleKit::volumeIndicator(), &StyleKit::volumeGlow()},
        {"linkIndicator / widthGlow", StyleKit::linkIndicator(), &StyleKit::widthGlow()},
        {"disconnectedMixerIconColor", StyleKit::disconnectedMixerIconColor(), nullptr},
    };
    for (const Swatch& swatch : swatches) {
        const QColor color = swatch.color;
        const Shadow* glow = swatch.glow;
        section.items.push_back({swatch.name, {110, 80}, [color, glow](GraphicsContext& c, const QRectF& frame) {
                                     c.save();
                                     if (glow)
                                         c.setShadow(*glow);
                                     QPainterPath path;
                                     path.addRoundedRect(frame.adjusted(30, 20, -30, -20), 8, 8);
                                     c.setFillColor(color);
                                     c.fillPath(path);
                                     c.restore();
                                 }});
    }
    return section;
}

QString levelCaption(const char* name, qreal level, qreal size)
{
    return QStringLiteral("%1 level %2, %3 pt").arg(QString::fromLatin1(name)).arg(level).arg(size);
}

GallerySection knobSection()
{
    GallerySection section{"Knobs (volume, pan, width, master)", {}};
    using KnobDraw = void (*)(GraphicsContext&, const ChannelKnobArgs&);
    struct Face {
        const char* name;
        KnobDraw draw;
        const Shadow& glow;
    };
    const Face faces[] = {
        {"channel knob", &StyleKit::drawChannelKnob, StyleKit::volumeGlow()},
        {"pan knob", &StyleKit::drawChannelPanKnob, StyleKit::panGlow()},
        {"width knob", &StyleKit::drawChannelWidthKnob, StyleKit::widthGlow()},
    };
    for (const Face& face : faces) {
        for (const qreal level : {0.0, 78.0, 127.0, 200.0, 255.0}) {
            const KnobDraw draw = face.draw;
            const Shadow glow = face.glow;
            section.items.push_back({levelCaption(face.name, level, 120), {120, 120},
                                     [=](GraphicsContext& c, const QRectF& frame) { draw(c, {frame, ResizingBehavior::Fit, glow, level}); }});
        }
        const KnobDraw draw = face.draw;
        const Shadow glow = face.glow;
        section.items.push_back({levelCaption(face.name, 78, 48), {48, 48},
                                 [=](GraphicsContext& c, const QRectF& frame) { draw(c, {frame, ResizingBehavior::Fit, glow, 78}); }});
    }
    for (const qreal level : {0.0, 7.0, 14.0, 78.0, 255.0}) {
        section.items.push_back({levelCaption("master knob", level, 120), {120, 120}, [=](GraphicsContext& c, const QRectF& frame) {
                                     StyleKit::drawMasterKnob(c, {.frame = frame, .knobTrackGlow = StyleKit::volumeGlow(), .chLevel = level});
                                 }});
    }
    section.items.push_back({"master knob, aux colour and glow, 160 pt", {160, 160}, [](GraphicsContext& c, const QRectF& frame) {
                                 StyleKit::drawMasterKnob(c, {.frame = frame,
                                                              .masterKnobIndicatorColor = StyleKit::auxIndicator(),
                                                              .knobTrackGlow = StyleKit::auxGlow(),
                                                              .chLevel = 180});
                             }});
    section.items.push_back({"master knob, 48 pt", {48, 48}, [](GraphicsContext& c, const QRectF& frame) {
                                 StyleKit::drawMasterKnob(c, {.frame = frame, .knobTrackGlow = StyleKit::volumeGlow()});
                             }});
    for (const qreal level : {0.0, 255.0}) {
        section.items.push_back({levelCaption("knob pot", level, 120), {120, 120}, [=](GraphicsContext& c, const QRectF& frame) {
                                     // The pot is drawn about its canvas origin: move it to the frame's middle.
                                     c.save();
                                     c.translate(frame.center().x(), frame.center().y());
                                     StyleKit::drawChannelKnobPot(c, {QRectF(0, 0, 170, 137), ResizingBehavior::Fit, level});
                                     c.restore();
                                 }});
    }
    return section;
}

GallerySection buttonSection()
{
    GallerySection section{"Mode buttons and preset lights", {}};
    for (const qreal size : {100.0, 44.0}) {
        for (const bool pressed : {false, true}) {
            const QString state = pressed ? QStringLiteral("pressed") : QStringLiteral("released");
            section.items.push_back({QStringLiteral("PAN %1 %2 pt").arg(state).arg(size), {size, size}, [=](GraphicsContext& c, const QRectF& f) {
                                         StyleKit::drawPANButton(c, {.frame = f, .panButtonPressed = pressed});
                                     }});
            section.items.push_back({QStringLiteral("AUX %1 %2 pt").arg(state).arg(size), {size, size}, [=](GraphicsContext& c, const QRectF& f) {
                                         StyleKit::drawAUXButton(c, {.frame = f, .auxButtonPressed = pressed});
                                     }});
            section.items.push_back({QStringLiteral("INTERCOM %1 %2 pt").arg(state).arg(size), {size, size}, [=](GraphicsContext& c, const QRectF& f) {
                                         StyleKit::drawINTERCOMButton(c, {.frame = f, .intercomButtonPressed = pressed});
                                     }});
        }
        section.items.push_back({QStringLiteral("PRESET %1 pt").arg(size), {size, size}, [=](GraphicsContext& c, const QRectF& f) {
                                     StyleKit::drawPRESETButton(c, {.frame = f});
                                 }});
    }
    using Strip = void (*)(GraphicsContext&);
    const std::pair<const char*, Strip> strips[] = {
        {"preset lights OFF", &StyleKit::drawPresetLightOFF}, {"preset light 1", &StyleKit::drawPresetLight1},
        {"preset light 2", &StyleKit::drawPresetLight2},      {"preset light 3", &StyleKit::drawPresetLight3},
        {"preset light 4", &StyleKit::drawPresetLight4},
    };
    for (const auto& [name, strip] : strips) {
        const Strip draw = strip;
        section.items.push_back({QString::fromLatin1(name), {245, 29}, [=](GraphicsContext& c, const QRectF& f) {
                                     c.save();
                                     c.translate(f.x(), f.y());
                                     draw(c);
                                     c.restore();
                                 }});
    }
    return section;
}

} // namespace

std::vector<GallerySection> galleryEntries()
{
    std::vector<GallerySection> sections;
    sections.push_back(paletteSection());
    sections.push_back(knobSection());
    sections.push_back(buttonSection());
    for (GallerySection& section : deviceAndFirmwareSections())
        sections.push_back(std::move(section));
    return sections;
}

} // namespace kestrow
