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
    : m_painter(painter)
    , m_devicePixelRatio(painter.device()->devicePixelRatio())
    , m_baseDevice(painter.deviceTransform())
    , m_painterToDevice(painterCoordinatesToDevice(painter))
    , m_deviceToPainter(m_painterToDevice.inverted())
    , m_baseDeviceBounds(m_painterToDevice.mapRect(logicalBoundsOf(*painter.device(), m_devicePixelRatio)))
    , m_painterClips(painter.hasClipping())
{
    // Nothing shows outside the caller's clip and a widget's repainted region.
    m_visibleDeviceBounds = m_baseDeviceBounds;
    if (m_painterClips)
        m_visibleDeviceBounds &= m_baseDevice.mapRect(painter.clipBoundingRect());
    if (const QPaintEngine* engine = painter.paintEngine(); engine && !engine->systemClip().isEmpty())
        m_visibleDeviceBounds &= QRectF(engine->systemClip().boundingRect());
    const QPointF origin = m_baseDevice.map(QPointF(0, 0));
    m_gridAnchor = QPoint(static_cast<int>(std::floor(origin.x())), static_cast<int>(std::floor(origin.y())));
    m_painter.save(); // the caller's state, restored when the context goes
    // Everything is placed in device pixels through the world transform alone.
    m_painter.setViewTransformEnabled(false);
    m_state.userToDevice = m_baseDevice;
}

GraphicsContext::~GraphicsContext()
{
    while (!m_layers.empty())
        endTransparencyLayer();
    if (m_baseClipSaved)
        m_painter.restore();
    m_painter.restore();
}

void GraphicsContext::save() { m_saved.push_back(m_state); }

void GraphicsContext::restore()
{
    const size_t floor = m_layers.empty() ? 0 : m_layers.back()->savedDepth;
    if (m_saved.size() <= floor)
        return; // unbalanced restore: a layer's beginning is a floor
    m_state = std::move(m_saved.back());
    m_saved.pop_back();
}

void GraphicsContext::translate(qreal dx, qreal dy) { m_state.userToDevice.translate(dx, dy); }
void GraphicsContext::scale(qreal sx, qreal sy) { m_state.userToDevice.scale(sx, sy); }
void GraphicsContext::rotate(qreal radians) { m_state.userToDevice.rotateRadians(radians); }
void GraphicsContext::concatenate(const QTransform& transform) { m_state.userToDevice = transform * m_state.userToDevice; }

QTransform GraphicsContext::userTransform() const
{
    return m_state.userToDevice * m_baseDevice.inverted();
}

void GraphicsContext::clip(const QPainterPath& path, Qt::FillRule rule)
{
    QPainterPath clipped = m_state.userToDevice.map(path);
    clipped.setFillRule(rule);
    m_state.deviceClips.push_back(std::move(clipped));
    m_state.clipId = m_nextClipId++;
}

void GraphicsContext::clipToRect(const QRectF& rect)
{
    QPainterPath path;
    path.addRect(rect.normalized());
    clip(path);
}

void GraphicsContext::setAlpha(qreal alpha) { m_state.alpha = alpha; }
void GraphicsContext::setBlendMode(QPainter::CompositionMode mode) { m_state.blendMode = mode; }
void GraphicsContext::setShadow(const Shadow& shadow) { m_state.shadow = shadow; }
void GraphicsContext::clearShadow() { m_state.shadow.reset(); }
void GraphicsContext::setFillColor(const QColor& color) { m_state.fillColor = color; }
void GraphicsContext::setStrokeColor(const QColor& color) { m_state.strokeColor = color; }
void GraphicsContext::setLineWidth(qreal width) { m_state.lineWidth = width; }
void GraphicsContext::setLineCap(Qt::PenCapStyle cap) { m_state.lineCap = cap; }
void GraphicsContext::setLineJoin(Qt::PenJoinStyle join) { m_state.lineJoin = join; }

void GraphicsContext::setLineDash(qreal phase, const QList<qreal>& lengths)
{
    m_state.dashPhase = phase;
    m_state.dashLengths = lengths;
}

QPen GraphicsContext::pen() const
{
    QPen pen(m_state.strokeColor, m_state.lineWidth, Qt::SolidLine, m_state.lineCap, m_state.lineJoin);
    pen.setMiterLimit(kMiterLimitInWidths);
    if (!m_state.dashLengths.isEmpty() && m_state.lineWidth > 0) {
        // Qt measures dashes in pen widths; ours are in user units. An odd
        // list repeats once so that dashes and gaps alternate.
        QList<qreal> lengths = m_state.dashLengths;
        if (lengths.size() % 2 == 1)
            lengths += m_state.dashLengths;
        QList<qreal> pattern;
        pattern.reserve(lengths.size());
        for (qreal length : lengths)
            pattern.append(std::max(length, kShortestDash) / m_state.lineWidth);
        pen.setDashPattern(pattern);
        pen.setDashOffset(m_state.dashPhase / m_state.lineWidth);
    }
    return pen;
}

void GraphicsContext::fillPath(const QPainterPath& path, Qt::FillRule rule)
{
    QPainterPath filled = path;
    filled.setFillRule(rule);
    const QColor color = m_state.fillColor;
    render(m_state.userToDevice.mapRect(filled.boundingRect()), true,
           [&](QPainter& p) { p.fillPath(filled, color); });
}

void GraphicsContext::fillTurningPath(const QString& key, const QPainterPath& path, ShadowTurn shadowTurn)
{
    const QTransform& t = m_state.userToDevice;
    const qreal scale = std::hypot(t.m11(), t.m12());
    // Only a turn and an even scale: anything else changes the silhouette's shape.
    const bool turnOnly = t.type() <= QTransform::TxRotate && t.determinant() > 0
        && std::abs(std::hypot(t.m21(), t.m22()) - scale) < 1e-9 * scale && std::abs(t.m11() * t.m21() + t.m12() * t.m22()) < 1e-9 * scale * scale;
    if (!m_cachingEnabled || !m_state.shadow || m_state.shadow->color.alpha() == 0 || m_state.alpha <= 0 || !turnOnly) {
        fillPath(path);
        return;
    }
    const Shadow shadow = *m_state.shadow;
    const QString name = QStringLiteral("turning|%1|%2|%3|%4|%5")
                             .arg(key, shadowKey(shadow))
                             .arg(m_state.fillColor.alpha())
                             .arg(scale, 0, 'g', 9)
                             .arg(m_devicePixelRatio);
    SpriteCache& cache = SpriteCache::forThisThread();
    const int reach = ShadowBlur(shadow.blurRadius * m_devicePixelRatio / 2).reach();
    // The silhouette of the unturned shape, its origin at the image's (reach, reach) from the path's corner.
    const QRect area = QTransform::fromScale(scale, scale).mapRect(path.boundingRect()).toAlignedRect();
    const QRectF placed(QPointF(area.topLeft()) - QPointF(reach, reach), QSizeF(area.size()) + QSizeF(2 * reach, 2 * reach));
    std::optional<QImage> silhouette = cache.find(name);
    if (!silhouette) {
        const State kept = m_state;
        m_state.userToDevice = QTransform::fromScale(scale, scale);
        const QPoint anchor = m_gridAnchor;
        m_gridAnchor = area.topLeft();
        QPainterPath filled = path;
        filled.setFillRule(Qt::WindingFill);
        const QColor color = m_state.fillColor;
        ShadowImage image = shadowOf(area, true, [&](QPainter& p) { p.fillPath(filled, color); }, shadow);
        m_gridAnchor = anchor;
        m_state = kept;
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
    QPointF origin = t.map(QPointF(0, 0)) + shadow.offset * m_devicePixelRatio;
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
    m_state.shadow.reset();
    fillPath(path);
    m_state.shadow = shadow;
}

void GraphicsContext::strokePath(const QPainterPath& path)
{
    const QPen strokePen = pen();
    const qreal reach = m_state.lineWidth / 2 * (m_state.lineJoin == Qt::MiterJoin ? kMiterLimitInWidths * 2 : 1) + 1;
    const QRectF bounds = path.boundingRect().adjusted(-reach, -reach, reach, reach);
    render(m_state.userToDevice.mapRect(bounds), true, [&](QPainter& p) { p.strokePath(path, strokePen); });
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
    const QTransform deviceToUser = m_state.userToDevice.inverted(&invertible);
    const QRectF area = surfaceDeviceBounds() & clipDeviceBounds();
    if (!invertible || area.isEmpty())
        return;
    const QRectF userArea = deviceToUser.mapRect(area);
    const QBrush brush(gradient);
    render(area, true, [&](QPainter& p) { p.fillRect(userArea, brush); });
}

void GraphicsContext::drawImage(const QRectF& target, const QImage& image)
{
    render(m_state.userToDevice.mapRect(target), true, [&](QPainter& p) { p.drawImage(target, image); });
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
    layer->stateAtBegin = m_state;
    layer->savedDepth = m_saved.size();
    m_layers.push_back(std::move(layer));

    m_state.alpha = 1;
    m_state.blendMode = QPainter::CompositionMode_SourceOver;
    m_state.shadow.reset();
}

void GraphicsContext::endTransparencyLayer()
{
    if (m_layers.empty())
        return;
    std::unique_ptr<Layer> layer = std::move(m_layers.back());
    m_layers.pop_back();
    layer->painter->restore();
    layer->painter->end();
    m_saved.resize(std::min(m_saved.size(), layer->savedDepth));
    m_state = layer->stateAtBegin;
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
    return m_state.alpha == 1 && m_state.blendMode == QPainter::CompositionMode_SourceOver && !m_state.shadow
        && cacheable(userBounds);
}

QPoint GraphicsContext::shadowGridPhase(QPoint origin) const
{
    // The shadow grid repeats every four pixels.
    return {(origin.x() - m_gridAnchor.x()) & 3, (origin.y() - m_gridAnchor.y()) & 3};
}

void GraphicsContext::drawAligned(QImage& image, QPoint origin, const std::function<void(GraphicsContext&)>& draw) const
{
    // User space lands where it would on the surface, less the image's corner.
    drawOnImage(image, m_devicePixelRatio, m_state.userToDevice * QTransform::fromTranslate(-origin.x(), -origin.y()),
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
        aligned.m_gridAnchor = gridAnchor;
        draw(aligned);
    }
    image.setDevicePixelRatio(imageRatio);
}

void GraphicsContext::drawDeviceImage(const QImage& image, QPoint origin, const QRect& source)
{
    // Only the part that can show: copying the rest costs as much.
    const QRectF shown = (m_layers.empty() ? m_visibleDeviceBounds : surfaceDeviceBounds()) & clipDeviceBounds();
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
    const QTransform& t = m_state.userToDevice;
    const QRectF device = t.mapRect(userBounds);
    return m_cachingEnabled && t.m12() == 0 && t.m21() == 0 && !t.isRotating() && t.type() <= QTransform::TxScale && !device.isEmpty()
        && device.width() * device.height() <= 2048.0 * 2048.0;
}

GraphicsContext::Sprite GraphicsContext::sprite(const QString& key, const QRectF& userBounds,
                                               const std::function<void(GraphicsContext&)>& draw)
{
    const QTransform& t = m_state.userToDevice;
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
                                .arg(m_devicePixelRatio)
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
    if (m_state.blendMode == QPainter::CompositionMode_SoftLight && !m_state.shadow && m_state.alpha > 0) {
        if (const std::optional<PixelSurface> surface = pixelSurface()) {
            const int constAlpha = qRound(std::min(m_state.alpha, 1.0) * 255);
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
    if (!m_state.deviceClips.empty())
        return std::nullopt;
    if (!m_layers.empty()) {
        // A pooled buffer may be larger than its layer; only the layer's part is cleared and composited.
        Layer& layer = *m_layers.back();
        return PixelSurface{&layer.buffer.image(), -layer.area.topLeft(), QRect(QPoint(0, 0), layer.area.size())};
    }
    QPaintDevice* device = m_painter.device();
    if (m_painterClips || device->devType() != QInternal::Image
        || m_painterToDevice != QTransform::fromScale(m_devicePixelRatio, m_devicePixelRatio))
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    return PixelSurface{image, QPoint(0, 0), image->rect()};
}

QPainter& GraphicsContext::surfacePainter() const
{
    return m_layers.empty() ? m_painter : *m_layers.back()->painter;
}

QTransform GraphicsContext::deviceToSurface() const
{
    if (m_layers.empty())
        return m_deviceToPainter;
    const QPoint origin = m_layers.back()->area.topLeft();
    return QTransform::fromTranslate(-origin.x(), -origin.y());
}

QRectF GraphicsContext::surfaceDeviceBounds() const
{
    if (m_layers.empty())
        return m_baseDeviceBounds;
    return QRectF(m_layers.back()->area);
}

QRectF GraphicsContext::clipDeviceBounds() const
{
    QRectF bounds = surfaceDeviceBounds();
    for (const QPainterPath& clip : m_state.deviceClips)
        bounds &= clip.boundingRect();
    return bounds;
}

QPainter& GraphicsContext::prepareSurfacePainter()
{
    QPainter& painter = surfacePainter();
    quint64& applied = m_layers.empty() ? m_baseClipId : m_layers.back()->clipId;
    if (applied != m_state.clipId) {
        // The clip is replaced by restoring to a state saved once a clip is first set.
        if (!m_layers.empty() || m_baseClipSaved)
            painter.restore();
        else
            m_baseClipSaved = true;
        painter.save();
        painter.setViewTransformEnabled(false);
        painter.setWorldTransform(deviceToSurface());
        for (const QPainterPath& clip : m_state.deviceClips) {
            // A rectangle clips by spans a painter handles much faster than a path's.
            if (isAxisAlignedRectangle(clip))
                painter.setClipRect(clip.boundingRect(), Qt::IntersectClip);
            else
                painter.setClipPath(clip, Qt::IntersectClip);
        }
        applied = m_state.clipId;
    }
    painter.setWorldTransform(deviceToSurface());
    painter.setOpacity(std::clamp(m_state.alpha, 0.0, 1.0));
    painter.setCompositionMode(m_state.blendMode);
    // Set only when missing: setting them copies the painter's state.
    constexpr QPainter::RenderHints hints = QPainter::Antialiasing | QPainter::SmoothPixmapTransform;
    if ((painter.renderHints() & hints) != hints)
        painter.setRenderHints(hints);
    return painter;
}

void GraphicsContext::render(const QRectF& deviceBounds, bool userSpace, const Operation& operation)
{
    if (m_state.alpha <= 0)
        return;
    if (m_state.shadow && m_state.shadow->color.alpha() > 0) {
        renderWithShadow(deviceBounds, userSpace, operation);
        return;
    }
    QPainter& painter = prepareSurfacePainter();
    if (userSpace)
        painter.setWorldTransform(m_state.userToDevice * deviceToSurface());
    operation(painter);
    markDrawn(deviceBounds);
}

void GraphicsContext::markDrawn(const QRectF& deviceBounds)
{
    if (m_layers.empty())
        return;
    Layer& layer = *m_layers.back();
    const QRect drawn = (deviceBounds & clipDeviceBounds()).toAlignedRect() & layer.area;
    layer.buffer.markDirty(drawn.translated(-layer.area.topLeft()));
}

GraphicsContext::ShadowImage GraphicsContext::shadowOf(QRect area, bool userSpace, const Operation& operation,
                                                      const Shadow& shadow) const
{
    const ShadowBlur blur(shadow.blurRadius * m_devicePixelRatio / 2);
    const int f = blur.downscale();
    // The reduced grid is tied to the drawing's origin, so the same drawing
    // gets the same shadow wherever it is placed.
    area.setLeft(gridFloor(area.left(), m_gridAnchor.x(), f));
    area.setTop(gridFloor(area.top(), m_gridAnchor.y(), f));
    // The shape again, small: a soft shadow shows nothing finer.
    QImage reduced(QSize((area.width() + f - 1) / f, (area.height() + f - 1) / f), QImage::Format_ARGB32_Premultiplied);
    reduced.fill(Qt::transparent);
    {
        QPainter shapePainter(&reduced);
        shapePainter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QTransform toReduced = QTransform::fromTranslate(-area.x(), -area.y()) * QTransform::fromScale(1.0 / f, 1.0 / f);
        shapePainter.setWorldTransform(userSpace ? m_state.userToDevice * toReduced : toReduced);
        operation(shapePainter);
    }
    ShadowBlur::Silhouette silhouette = blur.silhouette(reduced, shadow.color);
    return {std::move(silhouette.image), silhouette.rect.translated(QPointF(area.topLeft())), blur.reach() >= kSoftReach};
}

void GraphicsContext::drawShadowImage(const ShadowImage& shadow, QPointF offset)
{
    QRectF target = shadow.rect.translated(offset * m_devicePixelRatio);
    // A soft shadow moved by less than half a pixel looks the same, and
    // drawn at a whole pixel it is a plain copy.
    if (shadow.soft)
        target.moveTopLeft(QPointF(std::round(target.x()), std::round(target.y())));
    prepareSurfacePainter().drawImage(target, shadow.image);
    markDrawn(target);
}

void GraphicsContext::renderWithShadow(const QRectF& deviceBounds, bool userSpace, const Operation& operation)
{
    const Shadow shadow = *m_state.shadow;
    const QPointF offset = shadow.offset * m_devicePixelRatio;
    const int reach = ShadowBlur(shadow.blurRadius * m_devicePixelRatio / 2).reach();

    // Only the part of the shape whose shadow can land inside the clip matters.
    const QRectF visible = surfaceDeviceBounds() & clipDeviceBounds();
    const QRectF shadowSource = visible.translated(-offset).adjusted(-reach, -reach, reach, reach);
    const QRect area = (deviceBounds & shadowSource).toAlignedRect();
    if (!area.isEmpty())
        drawShadowImage(shadowOf(area, userSpace, operation, shadow), shadow.offset);
    // Then the shape itself, on top, under the same alpha and blend mode.
    m_state.shadow.reset();
    render(deviceBounds, userSpace, operation);
    m_state.shadow = shadow;
}

} // namespace kestrow
