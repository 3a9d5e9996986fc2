#include "GraphicsContext.h"

#include "ImageBands.h"
#include "LayerBufferPool.h"
#include "ShadowBlur.h"
#include "SoftLightBlend.h"
#include "SpriteCache.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace kestrow {

namespace {

constexpr qreal kMiterLimitInWidths = 5; // about a 10:1 miter length, as drawings expect
constexpr qreal kShortestDash = 1e-4;    // keeps a zero-length dash's cap
constexpr int kSoftReach = 4;            // device pixels of blur beyond which half a pixel does not show

// The device in the painter's own coordinates (points).
QRectF logicalBoundsOf(const QPaintDevice& device, qreal ratio)
{
    if (device.devType() == QInternal::Image)
        return QRectF(QPointF(0, 0), QSizeF(static_cast<const QImage&>(device).size()) / ratio);
    if (device.devType() == QInternal::Pixmap)
        return QRectF(QPointF(0, 0), QSizeF(static_cast<const QPixmap&>(device).size()) / ratio);
    return QRectF(0, 0, device.width(), device.height());
}

// What the painter adds below its world transform: the device-pixel ratio
// and, for a child widget painted into its window's buffer, the widget's
// place in that buffer.
QTransform painterCoordinatesToDevice(QPainter& painter)
{
    // A painter as a widget gets it adds nothing of its own: no save, which allocates.
    if (painter.worldTransform().isIdentity() && !painter.viewTransformEnabled())
        return painter.deviceTransform();
    painter.save();
    painter.resetTransform();
    const QTransform toDevice = painter.deviceTransform();
    painter.restore();
    return toDevice;
}

bool isAxisAlignedRectangle(const QPainterPath& path)
{
    if (path.elementCount() != 5)
        return false;
    const QRectF box = path.boundingRect();
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo() != (i == 0) || e.isCurveTo() || (e.x != box.left() && e.x != box.right())
            || (e.y != box.top() && e.y != box.bottom()))
            return false;
        if (i > 0 && e.x != path.elementAt(i - 1).x && e.y != path.elementAt(i - 1).y)
            return false; // a diagonal
    }
    return true;
}

// The top-left corner of the cell of an f x f grid anchored at `anchor` that holds `p`.
int gridFloor(int p, int anchor, int f)
{
    const int d = p - anchor;
    return anchor + (d >= 0 ? d / f : -((-d + f - 1) / f)) * f;
}

} // namespace

struct GraphicsContext::Layer {
    LayerBuffer buffer;
    QRect area; // in device pixels; the buffer's (0, 0) is its corner
    std::unique_ptr<QPainter> painter;
    quint64 clipId = 0; // the clip last set on the painter
    State stateAtBegin;
    size_t savedDepth = 0;
};

GraphicsContext::GraphicsContext(QPainter& painter)
    : painter_(painter)
    , devicePixelRatio_(painter.device()->devicePixelRatio())
    , baseDevice_(painter.deviceTransform())
    , painterToDevice_(painterCoordinatesToDevice(painter))
    , deviceToPainter_(painterToDevice_.inverted())
    , baseDeviceBounds_(painterToDevice_.mapRect(logicalBoundsOf(*painter.device(), devicePixelRatio_)))
    , painterClips_(painter.hasClipping())
{
    // Nothing shows outside the caller's clip and a widget's repainted region.
    visibleDeviceBounds_ = baseDeviceBounds_;
    if (painterClips_)
        visibleDeviceBounds_ &= baseDevice_.mapRect(painter.clipBoundingRect());
    if (const QPaintEngine* engine = painter.paintEngine(); engine && !engine->systemClip().isEmpty())
        visibleDeviceBounds_ &= QRectF(engine->systemClip().boundingRect());
    const QPointF origin = baseDevice_.map(QPointF(0, 0));
    gridAnchor_ = QPoint(static_cast<int>(std::floor(origin.x())), static_cast<int>(std::floor(origin.y())));
    painter_.save(); // the caller's state, restored when the context goes
    // Everything is placed in device pixels through the world transform alone.
    painter_.setViewTransformEnabled(false);
    state_.userToDevice = baseDevice_;
}

GraphicsContext::~GraphicsContext()
{
    while (!layers_.empty())
        endTransparencyLayer();
    if (baseClipSaved_)
        painter_.restore();
    painter_.restore();
}

void GraphicsContext::save() { saved_.push_back(state_); }

void GraphicsContext::restore()
{
    const size_t floor = layers_.empty() ? 0 : layers_.back()->savedDepth;
    if (saved_.size() <= floor)
        return; // unbalanced restore: a layer's beginning is a floor
    state_ = std::move(saved_.back());
    saved_.pop_back();
}

void GraphicsContext::translate(qreal dx, qreal dy) { state_.userToDevice.translate(dx, dy); }
void GraphicsContext::scale(qreal sx, qreal sy) { state_.userToDevice.scale(sx, sy); }
void GraphicsContext::rotate(qreal radians) { state_.userToDevice.rotateRadians(radians); }
void GraphicsContext::concatenate(const QTransform& transform) { state_.userToDevice = transform * state_.userToDevice; }

QTransform GraphicsContext::userTransform() const
{
    return state_.userToDevice * baseDevice_.inverted();
}

void GraphicsContext::clip(const QPainterPath& path, Qt::FillRule rule)
{
    QPainterPath clipped = state_.userToDevice.map(path);
    clipped.setFillRule(rule);
    state_.deviceClips.push_back(std::move(clipped));
    state_.clipId = nextClipId_++;
}

void GraphicsContext::clipToRect(const QRectF& rect)
{
    QPainterPath path;
    path.addRect(rect.normalized());
    clip(path);
}

void GraphicsContext::setAlpha(qreal alpha) { state_.alpha = alpha; }
void GraphicsContext::setBlendMode(QPainter::CompositionMode mode) { state_.blendMode = mode; }
void GraphicsContext::setShadow(const Shadow& shadow) { state_.shadow = shadow; }
void GraphicsContext::clearShadow() { state_.shadow.reset(); }
void GraphicsContext::setFillColor(const QColor& color) { state_.fillColor = color; }
void GraphicsContext::setStrokeColor(const QColor& color) { state_.strokeColor = color; }
void GraphicsContext::setLineWidth(qreal width) { state_.lineWidth = width; }
void GraphicsContext::setLineCap(Qt::PenCapStyle cap) { state_.lineCap = cap; }
void GraphicsContext::setLineJoin(Qt::PenJoinStyle join) { state_.lineJoin = join; }

void GraphicsContext::setLineDash(qreal phase, const QList<qreal>& lengths)
{
    state_.dashPhase = phase;
    state_.dashLengths = lengths;
}

QPen GraphicsContext::pen() const
{
    QPen pen(state_.strokeColor, state_.lineWidth, Qt::SolidLine, state_.lineCap, state_.lineJoin);
    pen.setMiterLimit(kMiterLimitInWidths);
    if (!state_.dashLengths.isEmpty() && state_.lineWidth > 0) {
        // Qt measures dashes in pen widths; ours are in user units. An odd
        // list repeats once so that dashes and gaps alternate.
        QList<qreal> lengths = state_.dashLengths;
        if (lengths.size() % 2 == 1)
            lengths += state_.dashLengths;
        QList<qreal> pattern;
        pattern.reserve(lengths.size());
        for (qreal length : lengths)
            pattern.append(std::max(length, kShortestDash) / state_.lineWidth);
        pen.setDashPattern(pattern);
        pen.setDashOffset(state_.dashPhase / state_.lineWidth);
    }
    return pen;
}

void GraphicsContext::fillPath(const QPainterPath& path, Qt::FillRule rule)
{
    QPainterPath filled = path;
    filled.setFillRule(rule);
    const QColor color = state_.fillColor;
    render(state_.userToDevice.mapRect(filled.boundingRect()), true,
           [&](QPainter& p) { p.fillPath(filled, color); });
}

void GraphicsContext::fillTurningPath(const QString& key, const QPainterPath& path, ShadowTurn shadowTurn)
{
    const QTransform& t = state_.userToDevice;
    const qreal scale = std::hypot(t.m11(), t.m12());
    // Only a turn and an even scale: anything else changes the silhouette's shape.
    const bool turnOnly = t.type() <= QTransform::TxRotate && t.determinant() > 0
        && std::abs(std::hypot(t.m21(), t.m22()) - scale) < 1e-9 * scale && std::abs(t.m11() * t.m21() + t.m12() * t.m22()) < 1e-9 * scale * scale;
    if (!cachingEnabled_ || !state_.shadow || state_.shadow->color.alpha() == 0 || state_.alpha <= 0 || !turnOnly) {
        fillPath(path);
        return;
    }
    const Shadow shadow = *state_.shadow;
    const QString name = QStringLiteral("turning|%1|%2|%3|%4|%5")
                             .arg(key, shadowKey(shadow))
                             .arg(state_.fillColor.alpha())
                             .arg(scale, 0, 'g', 9)
                             .arg(devicePixelRatio_);
    SpriteCache& cache = SpriteCache::forThisThread();
    const int reach = ShadowBlur(shadow.blurRadius * devicePixelRatio_ / 2).reach();
    // The silhouette of the unturned shape, its origin at the image's (reach, reach) from the path's corner.
    const QRect area = QTransform::fromScale(scale, scale).mapRect(path.boundingRect()).toAlignedRect();
    const QRectF placed(QPointF(area.topLeft()) - QPointF(reach, reach), QSizeF(area.size()) + QSizeF(2 * reach, 2 * reach));
    std::optional<QImage> silhouette = cache.find(name);
    if (!silhouette) {
        const State kept = state_;
        state_.userToDevice = QTransform::fromScale(scale, scale);
        const QPoint anchor = gridAnchor_;
        gridAnchor_ = area.topLeft();
        QPainterPath filled = path;
        filled.setFillRule(Qt::WindingFill);
        const QColor color = state_.fillColor;
        ShadowImage image = shadowOf(area, true, [&](QPainter& p) { p.fillPath(filled, color); }, shadow);
        gridAnchor_ = anchor;
        state_ = kept;
        // Trimmed or padded to `placed`, so that its corner is known without the blur.
        QImage padded(placed.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        padded.fill(Qt::transparent);
        {
            QPainter p(&padded);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(image.rect.translated(-placed.topLeft()), image.image);
        }
        cache.insert(name, padded);
        silhouette = padded;
    }
    // Turned about the origin as the shape is, then moved by the offset, which does not turn.
    QPointF origin = t.map(QPointF(0, 0)) + shadow.offset * devicePixelRatio_;
    QTransform turn(t.m11() / scale, t.m12() / scale, t.m21() / scale, t.m22() / scale, 0, 0);
    if (shadowTurn == ShadowTurn::Never) {
        // Unturned and at a whole pixel, as a soft shadow may be.
        turn.reset();
        origin = QPointF(std::round(origin.x()), std::round(origin.y()));
    }
    const QTransform toDevice = turn * QTransform::fromTranslate(origin.x(), origin.y());
    QPainter& painter = prepareSurfacePainter();
    painter.setWorldTransform(toDevice * deviceToSurface());
    painter.drawImage(placed, *silhouette);
    markDrawn(toDevice.mapRect(placed));
    state_.shadow.reset();
    fillPath(path);
    state_.shadow = shadow;
}

void GraphicsContext::strokePath(const QPainterPath& path)
{
    const QPen strokePen = pen();
    const qreal reach = state_.lineWidth / 2 * (state_.lineJoin == Qt::MiterJoin ? kMiterLimitInWidths * 2 : 1) + 1;
    const QRectF bounds = path.boundingRect().adjusted(-reach, -reach, reach, reach);
    render(state_.userToDevice.mapRect(bounds), true, [&](QPainter& p) { p.strokePath(path, strokePen); });
}

void GraphicsContext::drawLinearGradient(const QGradientStops& stops, QPointF start, QPointF end)
{
    QLinearGradient gradient(start, end);
    gradient.setStops(stops);
    fillClip(gradient);
}

void GraphicsContext::drawRadialGradient(const QGradientStops& stops, QPointF startCenter, qreal startRadius,
                                         QPointF endCenter, qreal endRadius)
{
    // Qt's focal circle is where the stops begin, its centre circle where they end.
    QRadialGradient gradient(endCenter, endRadius, startCenter, startRadius);
    gradient.setStops(stops);
    fillClip(gradient);
}

void GraphicsContext::fillClip(QGradient& gradient)
{
    gradient.setSpread(QGradient::PadSpread);
    bool invertible = false;
    const QTransform deviceToUser = state_.userToDevice.inverted(&invertible);
    const QRectF area = surfaceDeviceBounds() & clipDeviceBounds();
    if (!invertible || area.isEmpty())
        return;
    const QRectF userArea = deviceToUser.mapRect(area);
    const QBrush brush(gradient);
    render(area, true, [&](QPainter& p) { p.fillRect(userArea, brush); });
}

void GraphicsContext::drawImage(const QRectF& target, const QImage& image)
{
    render(state_.userToDevice.mapRect(target), true, [&](QPainter& p) { p.drawImage(target, image); });
}

void GraphicsContext::beginTransparencyLayer()
{
    QRect area = (surfaceDeviceBounds() & clipDeviceBounds()).toAlignedRect();
    if (area.isEmpty())
        area = QRect(area.topLeft(), QSize(1, 1));
    auto layer = std::make_unique<Layer>(Layer{LayerBuffer::take(area.size()), area, nullptr, 0, {}, 0});
    layer->painter = std::make_unique<QPainter>(&layer->buffer.image());
    layer->painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    layer->painter->save(); // the clip is replaced by restoring to here
    layer->stateAtBegin = state_;
    layer->savedDepth = saved_.size();
    layers_.push_back(std::move(layer));

    state_.alpha = 1;
    state_.blendMode = QPainter::CompositionMode_SourceOver;
    state_.shadow.reset();
}

void GraphicsContext::endTransparencyLayer()
{
    if (layers_.empty())
        return;
    std::unique_ptr<Layer> layer = std::move(layers_.back());
    layers_.pop_back();
    layer->painter->restore();
    layer->painter->end();
    saved_.resize(std::min(saved_.size(), layer->savedDepth));
    state_ = layer->stateAtBegin;
    // Only what was drawn into the layer is composited.
    const QRect drawn = layer->buffer.dirty() & QRect(QPoint(0, 0), layer->area.size());
    if (drawn.isEmpty())
        return;
    const QRect target = drawn.translated(layer->area.topLeft());
    const QImage& image = layer->buffer.image();
    render(QRectF(target), false, [&](QPainter& p) { drawImageInBands(p, layer->area.topLeft(), image, drawn); });
}

void GraphicsContext::fillInnerShadow(const QPainterPath& path, const Shadow& shadow)
{
    QColor opaque = shadow.color;
    opaque.setAlphaF(1);
    save();
    clipToRect(path.boundingRect());
    clearShadow();
    setAlpha(shadow.color.alphaF());
    beginTransparencyLayer();
    setShadow({opaque, shadow.offset, shadow.blurRadius});
    setBlendMode(QPainter::CompositionMode_SourceOut);
    beginTransparencyLayer();
    setFillColor(opaque);
    fillPath(path);
    endTransparencyLayer();
    endTransparencyLayer();
    restore();
}

bool GraphicsContext::drawsCopiesAlike(const QRectF& userBounds) const
{
    return state_.alpha == 1 && state_.blendMode == QPainter::CompositionMode_SourceOver && !state_.shadow
        && cacheable(userBounds);
}

QPoint GraphicsContext::shadowGridPhase(QPoint origin) const
{
    // The shadow grid repeats every four pixels.
    return {(origin.x() - gridAnchor_.x()) & 3, (origin.y() - gridAnchor_.y()) & 3};
}

void GraphicsContext::drawAligned(QImage& image, QPoint origin, const std::function<void(GraphicsContext&)>& draw) const
{
    // User space lands where it would on the surface, less the image's corner.
    drawOnImage(image, devicePixelRatio_, state_.userToDevice * QTransform::fromTranslate(-origin.x(), -origin.y()),
                gridAnchorFrom(origin), draw);
}

void GraphicsContext::drawOnImage(QImage& image, qreal ratio, const QTransform& userToImage, QPoint gridAnchor,
                                  const std::function<void(GraphicsContext&)>& draw)
{
    const qreal imageRatio = image.devicePixelRatio();
    image.setDevicePixelRatio(ratio);
    {
        QPainter painter(&image);
        painter.setWorldTransform(userToImage * QTransform::fromScale(1 / ratio, 1 / ratio));
        GraphicsContext aligned(painter);
        aligned.gridAnchor_ = gridAnchor;
        draw(aligned);
    }
    image.setDevicePixelRatio(imageRatio);
}

void GraphicsContext::drawDeviceImage(const QImage& image, QPoint origin, const QRect& source)
{
    // Only the part that can show: copying the rest costs as much.
    const QRectF shown = (layers_.empty() ? visibleDeviceBounds_ : surfaceDeviceBounds()) & clipDeviceBounds();
    const QRect target = source.translated(origin) & shown.toAlignedRect();
    if (target.isEmpty())
        return;
    // One reference captured, so the operation fits std::function's own storage: no allocation per copy.
    const struct {
        const QImage& image;
        QPoint origin;
        QRect part;
    } copy{image, origin, target.translated(-origin)};
    render(QRectF(target), false, [&copy](QPainter& p) { drawImageInBands(p, copy.origin, copy.image, copy.part); });
}

bool GraphicsContext::cacheable(const QRectF& userBounds) const
{
    const QTransform& t = state_.userToDevice;
    const QRectF device = t.mapRect(userBounds);
    return cachingEnabled_ && t.m12() == 0 && t.m21() == 0 && !t.isRotating() && t.type() <= QTransform::TxScale && !device.isEmpty()
        && device.width() * device.height() <= 2048.0 * 2048.0;
}

GraphicsContext::Sprite GraphicsContext::sprite(const QString& key, const QRectF& userBounds,
                                               const std::function<void(GraphicsContext&)>& draw)
{
    const QTransform& t = state_.userToDevice;
    const QRectF device = t.mapRect(userBounds);
    // Whole pixels for the image, eighths of a pixel for where the drawing sits in it.
    const QPoint origin(static_cast<int>(std::floor(device.x())), static_cast<int>(std::floor(device.y())));
    const QPointF phase = QPointF(std::round((device.x() - origin.x()) * 8) / 8, std::round((device.y() - origin.y()) * 8) / 8);
    const QPoint grid = shadowGridPhase(origin);
    const QString fullKey = QStringLiteral("%1|%2x%3|%4,%5|%6|%7,%8")
                                .arg(key)
                                .arg(t.m11(), 0, 'g', 9)
                                .arg(t.m22(), 0, 'g', 9)
                                .arg(phase.x())
                                .arg(phase.y())
                                .arg(devicePixelRatio_)
                                .arg(grid.x())
                                .arg(grid.y());
    SpriteCache& cache = SpriteCache::forThisThread();
    if (std::optional<QImage> found = cache.find(fullKey))
        return {std::move(*found), origin};

    const QSize size(static_cast<int>(std::ceil(device.width() + phase.x())) + 1,
                     static_cast<int>(std::ceil(device.height() + phase.y())) + 1);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    drawAligned(image, origin, draw);
    cache.insert(fullKey, image);
    return {std::move(image), origin};
}

void GraphicsContext::drawSprite(const Sprite& cached)
{
    if (state_.blendMode == QPainter::CompositionMode_SoftLight && !state_.shadow && state_.alpha > 0) {
        if (const std::optional<PixelSurface> surface = pixelSurface()) {
            const int constAlpha = qRound(std::min(state_.alpha, 1.0) * 255);
            softLightOnto(*surface->image, surface->writable, cached.origin + surface->deviceOrigin, cached.image, constAlpha);
            markDrawn(QRectF(QPointF(cached.origin), QSizeF(cached.image.size())));
            return;
        }
    }
    render(QRectF(QPointF(cached.origin), QSizeF(cached.image.size())), false,
           [&](QPainter& p) { drawImageInBands(p, cached.origin, cached.image, cached.image.rect()); });
}

void GraphicsContext::drawCached(const QString& key, const QRectF& userBounds, const std::function<void(GraphicsContext&)>& draw)
{
    if (!drawsCopiesAlike(userBounds)) {
        draw(*this);
        return;
    }
    // A copy made at a slightly different sub-pixel position is off by less than a sixteenth of a pixel.
    drawSprite(sprite(key, userBounds, draw));
}

void GraphicsContext::drawCachedLayer(const QString& key, const QRectF& userBounds,
                                      const std::function<void(GraphicsContext&)>& draw)
{
    if (!cacheable(userBounds)) {
        beginTransparencyLayer();
        draw(*this);
        endTransparencyLayer();
        return;
    }
    drawSprite(sprite(key, userBounds, draw));
}

std::optional<GraphicsContext::PixelSurface> GraphicsContext::pixelSurface()
{
    if (!state_.deviceClips.empty())
        return std::nullopt;
    if (!layers_.empty()) {
        // A pooled buffer may be larger than its layer; only the layer's part is cleared and composited.
        Layer& layer = *layers_.back();
        return PixelSurface{&layer.buffer.image(), -layer.area.topLeft(), QRect(QPoint(0, 0), layer.area.size())};
    }
    QPaintDevice* device = painter_.device();
    if (painterClips_ || device->devType() != QInternal::Image
        || painterToDevice_ != QTransform::fromScale(devicePixelRatio_, devicePixelRatio_))
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    return PixelSurface{image, QPoint(0, 0), image->rect()};
}

QPainter& GraphicsContext::surfacePainter() const
{
    return layers_.empty() ? painter_ : *layers_.back()->painter;
}

QTransform GraphicsContext::deviceToSurface() const
{
    if (layers_.empty())
        return deviceToPainter_;
    const QPoint origin = layers_.back()->area.topLeft();
    return QTransform::fromTranslate(-origin.x(), -origin.y());
}

QRectF GraphicsContext::surfaceDeviceBounds() const
{
    if (layers_.empty())
        return baseDeviceBounds_;
    return QRectF(layers_.back()->area);
}

QRectF GraphicsContext::clipDeviceBounds() const
{
    QRectF bounds = surfaceDeviceBounds();
    for (const QPainterPath& clip : state_.deviceClips)
        bounds &= clip.boundingRect();
    return bounds;
}

QPainter& GraphicsContext::prepareSurfacePainter()
{
    QPainter& painter = surfacePainter();
    quint64& applied = layers_.empty() ? baseClipId_ : layers_.back()->clipId;
    if (applied != state_.clipId) {
        // The clip is replaced by restoring to a state saved once a clip is first set.
        if (!layers_.empty() || baseClipSaved_)
            painter.restore();
        else
            baseClipSaved_ = true;
        painter.save();
        painter.setViewTransformEnabled(false);
        painter.setWorldTransform(deviceToSurface());
        for (const QPainterPath& clip : state_.deviceClips) {
            // A rectangle clips by spans a painter handles much faster than a path's.
            if (isAxisAlignedRectangle(clip))
                painter.setClipRect(clip.boundingRect(), Qt::IntersectClip);
            else
                painter.setClipPath(clip, Qt::IntersectClip);
        }
        applied = state_.clipId;
    }
    painter.setWorldTransform(deviceToSurface());
    painter.setOpacity(std::clamp(state_.alpha, 0.0, 1.0));
    painter.setCompositionMode(state_.blendMode);
    // Set only when missing: setting them copies the painter's state.
    constexpr QPainter::RenderHints hints = QPainter::Antialiasing | QPainter::SmoothPixmapTransform;
    if ((painter.renderHints() & hints) != hints)
        painter.setRenderHints(hints);
    return painter;
}

void GraphicsContext::render(const QRectF& deviceBounds, bool userSpace, const Operation& operation)
{
    if (state_.alpha <= 0)
        return;
    if (state_.shadow && state_.shadow->color.alpha() > 0) {
        renderWithShadow(deviceBounds, userSpace, operation);
        return;
    }
    QPainter& painter = prepareSurfacePainter();
    if (userSpace)
        painter.setWorldTransform(state_.userToDevice * deviceToSurface());
    operation(painter);
    markDrawn(deviceBounds);
}

void GraphicsContext::markDrawn(const QRectF& deviceBounds)
{
    if (layers_.empty())
        return;
    Layer& layer = *layers_.back();
    const QRect drawn = (deviceBounds & clipDeviceBounds()).toAlignedRect() & layer.area;
    layer.buffer.markDirty(drawn.translated(-layer.area.topLeft()));
}

GraphicsContext::ShadowImage GraphicsContext::shadowOf(QRect area, bool userSpace, const Operation& operation,
                                                      const Shadow& shadow) const
{
    const ShadowBlur blur(shadow.blurRadius * devicePixelRatio_ / 2);
    const int f = blur.downscale();
    // The reduced grid is tied to the drawing's origin, so the same drawing
    // gets the same shadow wherever it is placed.
    area.setLeft(gridFloor(area.left(), gridAnchor_.x(), f));
    area.setTop(gridFloor(area.top(), gridAnchor_.y(), f));
    // The shape again, small: a soft shadow shows nothing finer.
    QImage reduced(QSize((area.width() + f - 1) / f, (area.height() + f - 1) / f), QImage::Format_ARGB32_Premultiplied);
    reduced.fill(Qt::transparent);
    {
        QPainter shapePainter(&reduced);
        shapePainter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QTransform toReduced = QTransform::fromTranslate(-area.x(), -area.y()) * QTransform::fromScale(1.0 / f, 1.0 / f);
        shapePainter.setWorldTransform(userSpace ? state_.userToDevice * toReduced : toReduced);
        operation(shapePainter);
    }
    ShadowBlur::Silhouette silhouette = blur.silhouette(reduced, shadow.color);
    return {std::move(silhouette.image), silhouette.rect.translated(QPointF(area.topLeft())), blur.reach() >= kSoftReach};
}

void GraphicsContext::drawShadowImage(const ShadowImage& shadow, QPointF offset)
{
    QRectF target = shadow.rect.translated(offset * devicePixelRatio_);
    // A soft shadow moved by less than half a pixel looks the same, and
    // drawn at a whole pixel it is a plain copy.
    if (shadow.soft)
        target.moveTopLeft(QPointF(std::round(target.x()), std::round(target.y())));
    prepareSurfacePainter().drawImage(target, shadow.image);
    markDrawn(target);
}

void GraphicsContext::renderWithShadow(const QRectF& deviceBounds, bool userSpace, const Operation& operation)
{
    const Shadow shadow = *state_.shadow;
    const QPointF offset = shadow.offset * devicePixelRatio_;
    const int reach = ShadowBlur(shadow.blurRadius * devicePixelRatio_ / 2).reach();

    // Only the part of the shape whose shadow can land inside the clip matters.
    const QRectF visible = surfaceDeviceBounds() & clipDeviceBounds();
    const QRectF shadowSource = visible.translated(-offset).adjusted(-reach, -reach, reach, reach);
    const QRect area = (deviceBounds & shadowSource).toAlignedRect();
    if (!area.isEmpty())
        drawShadowImage(shadowOf(area, userSpace, operation, shadow), shadow.offset);
    // Then the shape itself, on top, under the same alpha and blend mode.
    state_.shadow.reset();
    render(deviceBounds, userSpace, operation);
    state_.shadow = shadow;
}

} // namespace kestrow
