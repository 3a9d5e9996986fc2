#include "GalleryEntries.h"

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

} // namespace

std::vector<GallerySection> galleryEntries()
{
    std::vector<GallerySection> sections;
    sections.push_back(paletteSection());
    return sections;
}

} // namespace kestrow
