#pragma once

#include "Shadow.h"

#include <QGradientStops>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrow {

// The drawing model the kit's artwork is written for, on top of a QPainter:
// a saved and restored state of transform, clip, alpha, blend mode, shadow,
// colours and line settings; shadows whose offset and blur ignore the current
// transform; transparency layers composited as one; dash lengths in user units;
// gradients drawn across the whole clip, radial ones between two circles.
//
// The context works on the painter it is given and leaves that painter's own
// state as it found it. Shadows and layers are rendered into offscreen images
// the size of what they cover, in device pixels, so they stay crisp at any
// device-pixel ratio.
class GraphicsContext {
public:
    explicit GraphicsContext(QPainter& painter);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    void save();
    void restore();

    void translate(qreal dx, qreal dy);
    void scale(qreal sx, qreal sy);
    // Radians; positive turns clockwise on screen (y grows downward).
    void rotate(qreal radians);
    void concatenate(const QTransform& transform);
    [[nodiscard]] QTransform userTransform() const;

    // Intersects the clip with the path or the rectangle.
    void clip(const QPainterPath& path, Qt::FillRule rule = Qt::WindingFill);
    void clipToRect(const QRectF& rect);

    void setAlpha(qreal alpha);
    void setBlendMode(QPainter::CompositionMode mode);
    // Offset and blur in points, not affected by the transform.
    void setShadow(const Shadow& shadow);
    void clearShadow();

    void setFillColor(const QColor& color);
    void setStrokeColor(const QColor& color);
    void setLineWidth(qreal width);
    void setLineCap(Qt::PenCapStyle cap);
    void setLineJoin(Qt::PenJoinStyle join);
    // Dash and gap lengths in user units; a dash of length 0 with a round or
    // square cap still leaves its cap, as a dot.
    void setLineDash(qreal phase, const QList<qreal>& lengths);

    void fillPath(const QPainterPath& path, Qt::FillRule rule = Qt::WindingFill);
    // As fillPath, for a shape drawn turned about its origin frame after
    // frame: the shadow's silhouette is made once per `key` (which names the
    // path) and device scale, and turned with the transform.
    // A shape round enough, and a shadow soft enough, that the shadow looks
    // the same at every turn may have it copied unturned, a plain copy
    // instead of a resampling.
    enum class ShadowTurn { WithShape, Never };
    void fillTurningPath(const QString& key, const QPainterPath& path, ShadowTurn shadowTurn = ShadowTurn::WithShape);
    void strokePath(const QPainterPath& path);
    // Extended before the start and after the end, over the whole clip.
    void drawLinearGradient(const QGradientStops& stops, QPointF start, QPointF end);
    // Location 0 on the start circle, 1 on the end circle, extended both ways.
    void drawRadialGradient(const QGradientStops& stops, QPointF startCenter, qreal startRadius,
                            QPointF endCenter, qreal endRadius);
    void drawImage(const QRectF& target, const QImage& image);

    // Until the matching end, drawing goes to an empty layer at full alpha,
    // normal blend and no shadow; the end composites the layer once with the
    // alpha, blend mode and shadow in force at the beginning, and restores the
    // state of the beginning.
    void beginTransparencyLayer();
    void endTransparencyLayer();

    // The band a shadow leaves inside the filled path: the path in the
    // shadow's opaque colour, cut where the path's own shadow covers it, at the
    // shadow's alpha. Used for pressed and raised looks.
    void fillInnerShadow(const QPainterPath& path, const Shadow& shadow);

    [[nodiscard]] qreal devicePixelRatio() const { return devicePixelRatio_; }

    // Off, the cached drawings below are drawn anew every time: how a cached
    // drawing is compared with the drawing itself.
    void setCachingEnabled(bool enabled) { cachingEnabled_ = enabled; }

    // Draws `draw` (which covers at most `userBounds`) from a cache of
    // finished images named by `key` plus the device size and sub-pixel
    // position, or draws it into the cache first. Falls back to drawing
    // straight through when the state would make a copy look different
    // (alpha, blend mode, shadow, rotation).
    void drawCached(const QString& key, const QRectF& userBounds, const std::function<void(GraphicsContext&)>& draw);
    // Draws `draw` as one transparency layer (as begin and end around it
    // would) whose content comes from the same cache; the alpha, blend mode
    // and shadow in force apply when it is composited.
    void drawCachedLayer(const QString& key, const QRectF& userBounds, const std::function<void(GraphicsContext&)>& draw);

    // The current user space's mapping to device pixels.
    [[nodiscard]] const QTransform& deviceTransform() const { return state_.userToDevice; }
    // Whether a finished image of something drawn now, within `userBounds`,
    // composited as it is, would look like the drawing: caching is on, the
    // state is plain (full alpha, normal blend, no shadow) and user space is
    // not turned.
    [[nodiscard]] bool drawsCopiesAlike(const QRectF& userBounds) const;
    // Where the shadow grid falls on an image whose corner is at device pixel
    // `origin`; images of one drawing with the same phase are alike.
    [[nodiscard]] QPoint shadowGridPhase(QPoint origin) const;
    // Draws `draw` into `image` as it would land on this context, with the
    // image's pixel (0, 0) at device pixel `origin`: the same transform and
    // shadow grid. The image's own pixels are drawn over, not cleared.
    void drawAligned(QImage& image, QPoint origin, const std::function<void(GraphicsContext&)>& draw) const;
    // Draws `draw` into `image` as a context of device-pixel ratio `ratio`
    // would whose user space maps to the image's pixels by `userToImage` and
    // whose shadow grid is anchored at the image's pixel `gridAnchor`: how a
    // picture drawn aligned once is drawn again later, without that context.
    static void drawOnImage(QImage& image, qreal ratio, const QTransform& userToImage, QPoint gridAnchor,
                            const std::function<void(GraphicsContext&)>& draw);
    // The image pixel at which drawAligned(image, origin, ...) anchors the shadow grid.
    [[nodiscard]] QPoint gridAnchorFrom(QPoint origin) const { return gridAnchor_ - origin; }
    // Composites the part `source` of a device-pixel image with its pixel
    // (0, 0) at device pixel `origin`, under the clip, alpha, blend mode and
    // shadow in force.
    void drawDeviceImage(const QImage& image, QPoint origin, const QRect& source);

private:
    struct State {
        QTransform userToDevice;
        std::vector<QPainterPath> deviceClips; // intersected in order
        quint64 clipId = 0;                    // names this list of clips
        qreal alpha = 1;
        QPainter::CompositionMode blendMode = QPainter::CompositionMode_SourceOver;
        std::optional<Shadow> shadow;
        QColor fillColor = Qt::black;
        QColor strokeColor = Qt::black;
        qreal lineWidth = 1;
        Qt::PenCapStyle lineCap = Qt::FlatCap;
        Qt::PenJoinStyle lineJoin = Qt::MiterJoin;
        qreal dashPhase = 0;
        QList<qreal> dashLengths;
    };
    struct Layer;
    using Operation = std::function<void(QPainter&)>;

    // Runs an operation drawn in user space (or device space) on the current
    // surface under the current clip, alpha, blend mode and shadow.
    void render(const QRectF& deviceBounds, bool userSpace, const Operation& operation);
    void fillClip(QGradient& gradient);
    void markDrawn(const QRectF& deviceBounds);
    void renderWithShadow(const QRectF& deviceBounds, bool userSpace, const Operation& operation);
    // A shadow's blurred silhouette, without its offset, in device pixels.
    struct ShadowImage {
        QImage image;      // at a reduced resolution when the blur is wide
        QRectF rect;       // where it goes: the image is drawn scaled to it
        bool soft = false; // wide enough that whole-pixel placement does not show
    };
    // The silhouette of what `operation` draws inside `area` (device pixels).
    [[nodiscard]] ShadowImage shadowOf(QRect area, bool userSpace, const Operation& operation, const Shadow& shadow) const;
    void drawShadowImage(const ShadowImage& shadow, QPointF offset);
    // A cached image of a drawing and where its corner goes, in device pixels.
    struct Sprite {
        QImage image;
        QPoint origin;
    };
    [[nodiscard]] bool cacheable(const QRectF& userBounds) const;
    Sprite sprite(const QString& key, const QRectF& userBounds, const std::function<void(GraphicsContext&)>& draw);
    // Composites the image under the alpha, blend mode, shadow and clip in force.
    void drawSprite(const Sprite& cached);
    // The image drawn on and where device pixel (0, 0) falls in it, when its
    // pixels may be written straight: nothing clips, premultiplied ARGB32.
    struct PixelSurface {
        QImage* image;
        QPoint deviceOrigin;
        QRect writable; // the part of the image that belongs to the surface
    };
    [[nodiscard]] std::optional<PixelSurface> pixelSurface();
    // Brings the current surface's painter to the current clip, alpha and
    // blend mode; the clip is set again only when it has changed, since
    // setting a path clip costs a rasterisation.
    QPainter& prepareSurfacePainter();
    [[nodiscard]] QPainter& surfacePainter() const;
    [[nodiscard]] QTransform deviceToSurface() const;
    [[nodiscard]] QRectF surfaceDeviceBounds() const;
    [[nodiscard]] QRectF clipDeviceBounds() const;
    [[nodiscard]] QPen pen() const;

    QPainter& painter_;
    quint64 baseClipId_ = 0; // the clip last set on painter_
    bool baseClipSaved_ = false; // painter_'s state saved to replace the clip by
    quint64 nextClipId_ = 1;
    qreal devicePixelRatio_ = 1;
    QTransform baseDevice_;
    QTransform painterToDevice_; // the painter's coordinates to device pixels
    QTransform deviceToPainter_;
    QRectF baseDeviceBounds_;
    QRectF visibleDeviceBounds_; // within the caller's clip and the device's own
    QPoint gridAnchor_; // device pixel of the user origin the context began with
    bool cachingEnabled_ = true;
    bool painterClips_ = false; // the caller's painter had a clip of its own
    State state_;
    std::vector<State> saved_;
    std::vector<std::unique_ptr<Layer>> layers_;
};

} // namespace kestrow
