#pragma once

#include "GraphicsContext.h"
#include "ResizingBehavior.h"
#include "Shadow.h"

#include <QColor>
#include <QRectF>

// The knob drawings split by what a change of level does to them: the face
// (plate, brackets, the pot's body) stands, the pot's grip turns, and the
// indicator track lights up to the level. The drawings draw the parts in
// that order; the knob image cache keeps each part as images.
namespace kestrow::knob {

// One knob drawing on its 340 x 340 canvas, whose track casts `trackGlow`.
class KnobArtwork {
public:
    explicit KnobArtwork(const Shadow& trackGlow) : trackGlow_(trackGlow) {}
    virtual ~KnobArtwork() = default;

    virtual void drawFace(GraphicsContext& context) const = 0;
    // The track group at `level`, lit to its whole step (knob::trackStep),
    // its glows scaled by `shadowScale`.
    virtual void drawTrack(GraphicsContext& context, qreal shadowScale, qreal level) const = 0;
    // Holds the track, its rim and its glows at every level.
    [[nodiscard]] virtual QRectF trackBounds() const = 0;
    // Where along the track a point lies, in degrees: away from the moving
    // ends, a point before litEnd(level) looks as on the fully lit track and
    // one after it as on the unlit track.
    [[nodiscard]] virtual qreal trackPosition(QPointF point) const = 0;
    [[nodiscard]] virtual qreal litEnd(qreal level) const = 0;
    // The box of the lit part's ends that move with `level`, their round caps included.
    [[nodiscard]] virtual QRectF movingEnds(qreal level) const = 0;
    // The blur radii of the lit part's own glow and of the whole track's glow.
    [[nodiscard]] static qreal litGlowBlur();
    [[nodiscard]] qreal trackGlowBlur() const { return trackGlow_.blurRadius; }

protected:
    const Shadow& trackGlow_;
};

// Holds everything the grip changes as it turns: the grip, its rim, their
// edge shadow and the sheen over them.
[[nodiscard]] QRectF gripBounds();

// The part of a knob drawn in `frame` that a change of its level changes:
// the grip's box and the track's.
[[nodiscard]] QRectF levelBounds(const KnobArtwork& artwork, const QRectF& frame, ResizingBehavior resizing);

// The whole knob in `frame`: face, grip turned by `level`, track.
void drawKnob(GraphicsContext& context, const KnobArtwork& artwork, const QRectF& frame, ResizingBehavior resizing, qreal level);

// The channel knob: an arched track over the pot, lit from its left end.
class ChannelKnobArtwork final : public KnobArtwork {
public:
    using KnobArtwork::KnobArtwork;

    void drawFace(GraphicsContext& context) const override;
    void drawTrack(GraphicsContext& context, qreal shadowScale, qreal level) const override;
    [[nodiscard]] QRectF trackBounds() const override;
    [[nodiscard]] qreal trackPosition(QPointF point) const override;
    [[nodiscard]] qreal litEnd(qreal level) const override;
    [[nodiscard]] QRectF movingEnds(qreal level) const override;
};

// The master knob: a horseshoe track round the pot, lit clockwise from its lower left end.
class MasterKnobArtwork final : public KnobArtwork {
public:
    MasterKnobArtwork(const QColor& indicator, const Shadow& trackGlow) : KnobArtwork(trackGlow), indicator_(indicator) {}

    void drawFace(GraphicsContext& context) const override;
    void drawTrack(GraphicsContext& context, qreal shadowScale, qreal level) const override;
    [[nodiscard]] QRectF trackBounds() const override;
    [[nodiscard]] qreal trackPosition(QPointF point) const override;
    [[nodiscard]] qreal litEnd(qreal level) const override;
    [[nodiscard]] QRectF movingEnds(qreal level) const override;

private:
    const QColor& indicator_;
};

} // namespace kestrow::knob
