#include "GraphicsContext.h"

#include "LayerBufferPool.h"
#include "ShadowBlur.h"
#include "SpriteCache.h"

#include <QPaintDevice>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace kestrow {

namespace {

constexpr qreal kMiterLimitInWidths = 5; // about a 10:1 miter length, as drawings expect
constexpr qreal kShortestDash = 1e-4;    // keeps a zero-length dash's cap

QRectF deviceBoundsOf(QPainter& painter, qreal ratio)
{
    QPaintDevice* device = painter.device();
    if (device->devType() == QInternal::Image)
        return QRectF(QPointF(0, 0), QSizeF(static_cast<QImage*>(device)->size()));
    if (device->devType() == QInternal::Pixmap)
        return QRectF(QPointF(0, 0), QSizeF(static_cast<QPixmap*>(device)->size()));
    return QRectF(0, 0, device->width() * ratio, device->height() * ratio);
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
    , m_baseDeviceBounds(deviceBoundsOf(painter, m_devicePixelRatio))
{
    m_painter.save(); // the caller's state, restored when the context goes
    m_painter.save(); // replaced whenever the clip changes
    m_state.userToDevice = m_baseDevice;
}

GraphicsContext::~GraphicsContext()
{
    while (!m_layers.empty())
        endTransparencyLayer();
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
    render(QRectF(target), false, [&](QPainter& p) { p.drawImage(target.topLeft(), image, drawn); });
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

void GraphicsContext::drawCached(const QString& key, const QRectF& userBounds, const std::function<void(GraphicsContext&)>& draw)
{
    const QTransform& t = m_state.userToDevice;
    const bool plain = m_state.alpha == 1 && m_state.blendMode == QPainter::CompositionMode_SourceOver && !m_state.shadow
        && t.m12() == 0 && t.m21() == 0 && !t.isRotating() && t.type() <= QTransform::TxScale;
    const QRectF device = t.mapRect(userBounds);
    if (!plain || device.isEmpty() || device.width() * device.height() > 2048.0 * 2048.0) {
        draw(*this);
        return;
    }
    // Whole pixels for the image, eighths of a pixel for where the drawing sits in it.
    const QPoint origin(static_cast<int>(std::floor(device.x())), static_cast<int>(std::floor(device.y())));
    const QPointF phase = QPointF(std::round((device.x() - origin.x()) * 8) / 8, std::round((device.y() - origin.y()) * 8) / 8);
    const QSize size(static_cast<int>(std::ceil(device.width() + phase.x())) + 1,
                     static_cast<int>(std::ceil(device.height() + phase.y())) + 1);
    const QString fullKey = QStringLiteral("%1|%2x%3|%4,%5|%6").arg(key).arg(t.m11(), 0, 'g', 9).arg(t.m22(), 0, 'g', 9)
                                .arg(phase.x()).arg(phase.y()).arg(m_devicePixelRatio);
    SpriteCache& cache = SpriteCache::forThisThread();
    std::optional<QImage> sprite = cache.find(fullKey);
    if (!sprite) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(m_devicePixelRatio);
        {
            QPainter painter(&image);
            // User space lands where it would on the surface, less the image's corner.
            const QTransform toImage = t * QTransform::fromTranslate(-origin.x(), -origin.y());
            painter.setWorldTransform(toImage * QTransform::fromScale(1 / m_devicePixelRatio, 1 / m_devicePixelRatio));
            GraphicsContext spriteContext(painter);
            draw(spriteContext);
        }
        image.setDevicePixelRatio(1);
        cache.insert(fullKey, image);
        sprite = image;
    }
    // A copy made at a slightly different sub-pixel position is off by less than a sixteenth of a pixel.
    const QImage& image = *sprite;
    render(QRectF(QPointF(origin), QSizeF(image.size())), false, [&](QPainter& p) { p.drawImage(origin, image); });
}

QPainter& GraphicsContext::surfacePainter() const
{
    return m_layers.empty() ? m_painter : *m_layers.back()->painter;
}

QTransform GraphicsContext::deviceToSurface() const
{
    if (m_layers.empty())
        return QTransform::fromScale(1 / m_devicePixelRatio, 1 / m_devicePixelRatio);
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
        painter.restore();
        painter.save();
        painter.setWorldTransform(deviceToSurface());
        for (const QPainterPath& clip : m_state.deviceClips)
            painter.setClipPath(clip, Qt::IntersectClip);
        applied = m_state.clipId;
    }
    painter.setWorldTransform(deviceToSurface());
    painter.setOpacity(std::clamp(m_state.alpha, 0.0, 1.0));
    painter.setCompositionMode(m_state.blendMode);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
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

void GraphicsContext::renderWithShadow(const QRectF& deviceBounds, bool userSpace, const Operation& operation)
{
    const Shadow shadow = *m_state.shadow;
    const QPointF offset = shadow.offset * m_devicePixelRatio;
    const ShadowBlur blur(shadow.blurRadius * m_devicePixelRatio / 2);
    const int reach = blur.reach();
    const int f = blur.downscale();

    // Only the part of the shape whose shadow can land inside the clip matters.
    const QRectF visible = surfaceDeviceBounds() & clipDeviceBounds();
    const QRectF shadowSource = visible.translated(-offset).adjusted(-reach, -reach, reach, reach);
    const QRect area = (deviceBounds & shadowSource).toAlignedRect();
    if (!area.isEmpty()) {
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
        const ShadowBlur::Silhouette silhouette = blur.silhouette(reduced, shadow.color);
        const QRectF target = silhouette.rect.translated(QPointF(area.topLeft()) + offset);
        prepareSurfacePainter().drawImage(target, silhouette.image);
        markDrawn(target);
    }
    // Then the shape itself, on top, under the same alpha and blend mode.
    m_state.shadow.reset();
    render(deviceBounds, userSpace, operation);
    m_state.shadow = shadow;
}

} // namespace kestrow
