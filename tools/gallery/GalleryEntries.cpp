/*
 * Lists what the gallery shows: each section function pairs captions and sizes with draw
 * callbacks, and the last function joins the sections with the device and firmware ones. Building
 * the lists paints nothing. The callbacks run later, in the order the items were added, against
 * contexts that share one painter. They therefore carry copies of the values they need, and where
 * they set a shadow or move the origin they save the context first and restore it afterwards.
 */
#include "GalleryEntries.h"

#include "GalleryDrawings.h"

#include "drawing/StyleKit.h"

#include <QPainterPath>

namespace kestrow {

namespace {

GallerySection paletteSection()
{
    GallerySection section{"Palette and glows", {}};
    // Exists only while the section is built. The colour is a reference and the glow a pointer, so
    // that null can stand for a swatch without a glow.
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
        // The table is gone by the time the callback runs, so the colour is copied out of it.
        const QColor color = swatch.color;
        // Only the pointer is copied here, so the shadow it points at must still exist when the
        // sheet is rendered.
        const Shadow* glow = swatch.glow;
        section.items.push_back({swatch.name, {110, 80}, [color, glow](GraphicsContext& c, const QRectF& frame) {
                                     // Without the save and restore, the glow set here could carry
                                     // over to whatever is painted next.
                                     c.save();
                                     if (glow)
                                         c.setShadow(*glow);
                                     QPainterPath path;
                                     // The inset leaves a 50 by 40 swatch in the middle of the 110
                                     // by 80 frame, with 30 points at the sides and 20 above and
                                     // below for the glow to spread into.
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
    // The markers are filled in order and whole numbers print without decimals, so "pan knob" with
    // 78.0 and 120 reads "pan knob level 78, 120 pt". The name is read as Latin-1, so it should
    // keep to that character set.
    return QStringLiteral("%1 level %2, %3 pt").arg(QString::fromLatin1(name)).arg(level).arg(size);
}

GallerySection knobSection()
{
    GallerySection section{"Knobs (volume, pan, width, master)", {}};
    using KnobDraw = void (*)(GraphicsContext&, const ChannelKnobArgs&);
    // One row per knob face. The three draw functions share a signature, so a face is fully
    // described by its name, its function and the glow passed to it.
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
        // Five levels for each of three faces give fifteen items at 120 points. The caption and
        // the callback take the same level, so the label cannot drift from what is drawn.
        for (const qreal level : {0.0, 78.0, 127.0, 200.0, 255.0}) {
            const KnobDraw draw = face.draw;
            // Copies the shadow itself. Capturing the face would not do that, because its glow
            // member is a reference and a copied face would still refer to the original object.
            const Shadow glow = face.glow;
            section.items.push_back({levelCaption(face.name, level, 120), {120, 120},
                                     [=](GraphicsContext& c, const QRectF& frame) { draw(c, {frame, ResizingBehavior::Fit, glow, level}); }});
        }
        // One small version follows each face's five large ones, at the fixed level 78, so it can
        // be held against the 120 point knob of that level. The locals are declared again because
        // those above end with the inner loop.
        const KnobDraw draw = face.draw;
        const Shadow glow = face.glow;
        section.items.push_back({levelCaption(face.name, 78, 48), {48, 48},
                                 [=](GraphicsContext& c, const QRectF& frame) { draw(c, {frame, ResizingBehavior::Fit, glow, 78}); }});
    }
    for (const qreal level : {0.0, 7.0, 14.0, 78.0, 255.0}) {
        // The master knob takes its own argument type, so it cannot join the table of faces. Named
        // fields leave the indicator colour and resizing mode at the defaults of that type.
        section.items.push_back({levelCaption("master knob", level, 120), {120, 120}, [=](GraphicsContext& c, const QRectF& frame) {
                                     StyleKit::drawMasterKnob(c, {.frame = frame, .knobTrackGlow = StyleKit::volumeGlow(), .chLevel = level});
                                 }});
    }
    section.items.push_back({"master knob, aux colour and glow, 160 pt", {160, 160}, [](GraphicsContext& c, const QRectF& frame) {
                                 // Named fields must follow the order in which the argument type
                                 // declares them: colour, then glow, then level. Swapping two of
                                 // these lines would not compile.
                                 StyleKit::drawMasterKnob(c, {.frame = frame,
                                                              .masterKnobIndicatorColor = StyleKit::auxIndicator(),
                                                              .knobTrackGlow = StyleKit::auxGlow(),
                                                              .chLevel = 180});
                             }});
    // The level is left out on purpose in the caption too: the knob shows whatever level the
    // argument type starts with.
    section.items.push_back({"master knob, 48 pt", {48, 48}, [](GraphicsContext& c, const QRectF& frame) {
                                 StyleKit::drawMasterKnob(c, {.frame = frame, .knobTrackGlow = StyleKit::volumeGlow()});
                             }});
    for (const qreal level : {0.0, 255.0}) {
        section.items.push_back({levelCaption("knob pot", level, 120), {120, 120}, [=](GraphicsContext& c, const QRectF& frame) {
                                     // The pot is drawn about its canvas origin: move it to the frame's middle.
                                     c.save();
                                     // A 120 point frame whose corner is at (16, 44) has its
                                     // middle at (76, 104), and that point becomes the new origin.
                                     c.translate(frame.center().x(), frame.center().y());
                                     // The pot gets its own 170 by 137 rectangle, not the item's
                                     // frame, so changing the item's size moves the pot but does
                                     // not scale it.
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
        // Released comes before pressed, so for each size the three released buttons are followed
        // by the three pressed ones. With two sizes that makes twelve items.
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
        // Sits outside the state loop because no pressed state is passed to this button; inside
        // it, the same picture would be added twice.
        section.items.push_back({QStringLiteral("PRESET %1 pt").arg(size), {size, size}, [=](GraphicsContext& c, const QRectF& f) {
                                     StyleKit::drawPRESETButton(c, {.frame = f});
                                 }});
    }
    using Strip = void (*)(GraphicsContext&);
    // These functions take only a context, with no frame or size. The item size of 245 by 29 is
    // therefore stated by hand below and does not scale the strip.
    const std::pair<const char*, Strip> strips[] = {
        {"preset lights OFF", &StyleKit::drawPresetLightOFF}, {"preset light 1", &StyleKit::drawPresetLight1},
        {"preset light 2", &StyleKit::drawPresetLight2},      {"preset light 3", &StyleKit::drawPresetLight3},
        {"preset light 4", &StyleKit::drawPresetLight4},
    };
    for (const auto& [name, strip] : strips) {
        // A plain local that the callback can capture by value; the table itself ends with this
        // function.
        const Strip draw = strip;
        section.items.push_back({QString::fromLatin1(name), {245, 29}, [=](GraphicsContext& c, const QRectF& f) {
                                     c.save();
                                     // With no frame to pass on, the origin is moved to the
                                     // frame's top left corner instead. Without this, all five
                                     // strips would be painted over each other at the same place
                                     // on the sheet.
                                     c.translate(f.x(), f.y());
                                     draw(c);
                                     c.restore();
                                 }});
    }
    return section;
}

GallerySection iconSection()
{
    GallerySection section{"Icons, checkmark and slider handles", {}};
    // Covers full, half and zero opacity at one size; the value is passed on unchanged and also
    // shown in the caption.
    for (const qreal opacity : {1.0, 0.5, 0.0}) {
        section.items.push_back({QStringLiteral("Wi-Fi unreachable icon, opacity %1, 80 pt").arg(opacity), {80, 80},
                                 [=](GraphicsContext& c, const QRectF& f) {
                                     StyleKit::drawWifiUnreachableIcon(c, {f, ResizingBehavior::Fit, opacity});
                                 }});
    }
    section.items.push_back({"Wi-Fi unreachable icon, 32 pt", {32, 32}, [](GraphicsContext& c, const QRectF& f) {
                                 // Only the frame is named, so resizing mode and opacity keep the
                                 // defaults of the argument type.
                                 StyleKit::drawWifiUnreachableIcon(c, {.frame = f});
                             }});
    section.items.push_back({"Wi-Fi unreachable outline, 40 pt", {40, 40}, [](GraphicsContext& c, const QRectF& f) {
                                 // Any context state this call leaves changed is undone by the
                                 // restore, so it cannot reach the caption or later items.
                                 c.save();
                                 StyleKit::drawWifiUnreachableOutline(c, {.frame = f});
                                 c.restore();
                             }});
    using Sun = void (*)(GraphicsContext&, const BrightnessArgs&);
    using SunIcon = void (*)(GraphicsContext&, const BrightnessIconArgs&);
    // The full drawings and the icons take different argument types, so their function pointers
    // cannot share one table.
    const std::pair<const char*, Sun> suns[] = {{"minimum brightness", &StyleKit::drawMinimumBrightness},
                                                {"maximum brightness", &StyleKit::drawMaximumBrightness}};
    const std::pair<const char*, SunIcon> sunIcons[] = {{"minimum brightness icon", &StyleKit::drawMinimumBrightnessIcon},
                                                        {"maximum brightness icon", &StyleKit::drawMaximumBrightnessIcon}};
    // Size is the outer loop, which puts minimum and maximum side by side at 88 points and then
    // again at 44.
    for (const qreal size : {88.0, 44.0}) {
        for (const auto& [name, sun] : suns) {
            const Sun draw = sun;
            section.items.push_back({QStringLiteral("%1, %2 pt").arg(QString::fromLatin1(name)).arg(size), {size, size},
                                     [=](GraphicsContext& c, const QRectF& f) { draw(c, {f, ResizingBehavior::Fit}); }});
        }
    }
    // The icons appear at a single size, so the 22 is written into the caption as well as the item
    // size; change both together.
    for (const auto& [name, icon] : sunIcons) {
        const SunIcon draw = icon;
        section.items.push_back({QStringLiteral("%1, 22 pt").arg(QString::fromLatin1(name)), {22, 22},
                                 [=](GraphicsContext& c, const QRectF& f) { draw(c, {f, ResizingBehavior::Fit}); }});
    }
    for (const qreal size : {80.0, 30.0}) {
        section.items.push_back({QStringLiteral("checkmark, %1 pt").arg(size), {size, size}, [](GraphicsContext& c, const QRectF& f) {
                                     // The checkmark takes a bare rectangle and no argument
                                     // struct. The save and restore keep any state it sets from
                                     // outlasting it.
                                     c.save();
                                     StyleKit::drawCheckmark(c, f);
                                     c.restore();
                                 }});
    }
    // Leaves everything but the frame at its default, which is what the caption describes.
    section.items.push_back({"width handle R, right", {22, 44}, [](GraphicsContext& c, const QRectF& f) {
                                 StyleKit::drawRangeSliderWidthHandle(c, {.frame = f});
                             }});
    section.items.push_back({"width handle L, on left", {22, 44}, [](GraphicsContext& c, const QRectF& f) {
                                 // Fields are given by position here, so their order must match
                                 // the argument type: frame, colour, flag, letter.
                                 StyleKit::drawRangeSliderWidthHandle(c, {f, StyleKit::linkIndicator(), true, QStringLiteral("L")});
                             }});
    section.items.push_back({"pan handle", {22, 44}, [](GraphicsContext& c, const QRectF& f) {
                                 StyleKit::drawRangeSliderPanHandle(c, f);
                             }});
    return section;
}

GallerySection artworkSection()
{
    GallerySection section{"Launch logo and mixer outline", {}};
    const std::pair<const char*, QColor> logoColours[] = {
        {"white", Qt::white}, {"red", Qt::red}, {"cyan", Qt::cyan}};
    for (const auto& [name, colour] : logoColours) {
        // Copied so that the callback owns its colour and does not depend on the table, which is
        // gone when the sheet is painted.
        const QColor c0 = colour;
        section.items.push_back({QStringLiteral("launch logo, %1, 200 pt").arg(QString::fromLatin1(name)), {200, 200},
                                 [=](GraphicsContext& c, const QRectF& f) {
                                     StyleKit::drawJackLogo(c, {.frame = f, .launchScreenJackColor = c0});
                                 }});
    }
    section.items.push_back({"launch logo, 60 pt", {60, 60}, [](GraphicsContext& c, const QRectF& f) {
                                 StyleKit::drawJackLogo(c, {.frame = f, .launchScreenJackColor = StyleKit::panIndicator()});
                             }});
    section.items.push_back({"launch logo clip, 200 pt", {200, 200}, [](GraphicsContext& c, const QRectF& f) {
                                 StyleKit::drawJackLogoClip(c, {.frame = f});
                             }});
    section.items.push_back({"mixer outline, green, 160 x 260", {160, 260}, [](GraphicsContext& c, const QRectF& f) {
                                 StyleKit::drawMixerOutline(c, {.frame = f});
                             }});
    // The one outline here that uses Stretch. At the proportions of the 160 by 260 item, a width
    // of 56 would call for a height of 91, so this 89 point frame has a slightly different shape.
    section.items.push_back({"mixer outline, grey, stretched 56 x 89", {56, 89}, [](GraphicsContext& c, const QRectF& f) {
                                 StyleKit::drawMixerOutline(c, {f, ResizingBehavior::Stretch, StyleKit::disconnectedMixerIconColor()});
                             }});
    // Alpha 140 of 255 is about 55 percent, so the sheet's background shows through and any area
    // filled twice would look denser.
    section.items.push_back({"mixer outline, translucent, 320 x 520", {320, 520}, [](GraphicsContext& c, const QRectF& f) {
                                 StyleKit::drawMixerOutline(c, {.frame = f, .mixerIconColor = QColor(0, 255, 255, 140)});
                             }});
    return section;
}

} // namespace

std::vector<GallerySection> galleryEntries()
{
    // The order of these calls is the order down the sheet; a new section function shows up only
    // once it is added here.
    std::vector<GallerySection> sections;
    sections.push_back(paletteSection());
    sections.push_back(knobSection());
    sections.push_back(buttonSection());
    sections.push_back(iconSection());
    sections.push_back(artworkSection());
    // The returned vector lives until the loop ends, and the non-const reference lets each section
    // be moved out of it instead of copying its items and callbacks.
    for (GallerySection& section : deviceAndFirmwareSections())
        sections.push_back(std::move(section));
    return sections;
}

} // namespace kestrow
