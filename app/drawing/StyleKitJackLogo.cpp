/*
 * Draws the same face in two forms on a 4096 by 4096 canvas fitted to the requested frame. One is
 * a coloured badge with black features on top; the other is a white plate in which the features
 * are holes. Both take their feature paths from logo, in canvas coordinates.
 */
#include "DrawingCanvas.h"
#include "LogoArtwork.h"
#include "StyleKit.h"

#include <QtMath>

namespace kestrow {

void StyleKit::drawJackLogo(GraphicsContext& context, const JackLogoArgs& args)
{
    const DrawingCanvas canvas(context, {4096, 4096}, args.frame, args.resizing);

    context.save();
    // Puts the origin at the badge's centre, so the rotation turns it in place and the ellipse can
    // start at minus half its size (3111.2 / 2 = 1555.6). The restore below is needed before the
    // features, which are not placed relative to this origin.
    context.translate(2018.85, 2047.7);
    context.rotate(qDegreesToRadians(0.3));
    QPainterPath badge;
    badge.addEllipse(QRectF(-1555.6, -1599.9, 3111.2, 3199.8));
    context.setFillColor(args.launchScreenJackColor);
    context.fillPath(badge);
    context.setStrokeColor(Qt::black);
    context.setLineWidth(0.5);
    context.strokePath(badge);
    context.restore();

    context.setFillColor(Qt::black);
    for (const QPainterPath* feature : {&logo::glasses(), &logo::headphones(), &logo::nose(), &logo::lips(), &logo::chinMark()})
        context.fillPath(*feature);

    context.setFillColor(args.launchScreenJackColor);
    context.fillPath(logo::registeredSign(), Qt::OddEvenFill);
}

void StyleKit::drawJackLogoClip(GraphicsContext& context, const JackLogoClipArgs& args)
{
    const DrawingCanvas canvas(context, {4096, 4096}, args.frame, args.resizing);
    // The plate with every feature cut out: the features never overlap, so
    // odd-even leaves exactly them (and the ring's ring and the letter) open.
    static const QPainterPath plate = [] {
        // Built on the first call only, which works because nothing in the path depends on the
        // arguments.
        QPainterPath path;
        path.addRect(0, 0, 4096, 4096);
        for (const QPainterPath* feature : {&logo::glasses(), &logo::nose(), &logo::lips(), &logo::headphones(),
                                            &logo::chinMark(), &logo::registeredSign()})
            path.addPath(*feature);
        return path;
    }();
    context.setFillColor(Qt::white);
    context.fillPath(plate, Qt::OddEvenFill);
    context.setStrokeColor(Qt::black);
    context.setLineWidth(0.5);
    context.strokePath(plate);
}

} // namespace kestrow
