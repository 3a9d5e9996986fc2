#include "GraphicsContext.h"

#include "ShadowBlur.h"

#include <QPaintDevice>
#include <QPixmap>

#include <algorithm>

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
    QImage image;
    QPoint origin;
    std::unique_ptr<QPainter> painter;
    State stateAtBegin;
    size_t savedDepth = 0;
};

GraphicsContext::GraphicsContext(QPainter& painter)
    : m_painter(painter)
    , m_devicePixelRatio(painter.device()->devicePixelRatio())
    , m_baseDevice(painter.deviceTransform())
    , m_baseDeviceBounds(deviceBoundsOf(painter, m_devicePixelRatio))
{
    m_painter.save();
    m_state.userToDevice = m_baseDevice;
}

GraphicsContext::~GraphicsContext()
{
    while (!m_layers.empty())
        endTransparencyLayer();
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
    auto layer = std::make_unique<Layer>();
    QRect area = (surfaceDeviceBounds() & clipDeviceBounds()).toAlignedRect();
    if (area.isEmpty())
        area = QRect(area.topLeft(), QSize(1, 1));
    layer->image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer->image.fill(Qt::transparent);
    layer->origin = area.topLeft();
    layer->painter = std::make_unique<QPainter>(&layer->image);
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
    layer->painter->end();
    m_saved.resize(std::min(m_saved.size(), layer->savedDepth));
    m_state = layer->stateAtBegin;
    const QPoint origin = layer->origin;
    const QImage& image = layer->image;
    render(QRectF(origin, image.size()), false, [&](QPainter& p) { p.drawImage(origin, image); });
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

QPainter& GraphicsContext::surfacePainter() const
{
    return m_layers.empty() ? m_painter : *m_layers.back()->painter;
}

QTransform GraphicsContext::deviceToSurface() const
{
    if (m_layers.empty())
        return QTransform::fromScale(1 / m_devicePixelRatio, 1 / m_devicePixelRatio);
    const QPoint origin = m_layers.back()->origin;
    return QTransform::fromTranslate(-origin.x(), -origin.y());
}

QRectF GraphicsContext::surfaceDeviceBounds() const
{
    if (m_layers.empty())
        return m_baseDeviceBounds;
    const Layer& layer = *m_layers.back();
    return QRectF(layer.origin, layer.image.size());
}

QRectF GraphicsContext::clipDeviceBounds() const
{
    QRectF bounds = surfaceDeviceBounds();
    for (const QPainterPath& clip : m_state.deviceClips)
        bounds &= clip.boundingRect();
    return bounds;
}

void GraphicsContext::prepareSurfacePainter(QPainter& painter, const QTransform& deviceToPainter) const
{
    painter.setWorldTransform(deviceToPainter);
    for (const QPainterPath& clip : m_state.deviceClips)
        painter.setClipPath(clip, Qt::IntersectClip);
    painter.setOpacity(std::clamp(m_state.alpha, 0.0, 1.0));
    painter.setCompositionMode(m_state.blendMode);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
}

void GraphicsContext::render(const QRectF& deviceBounds, bool userSpace, const Operation& operation)
{
    if (m_state.alpha <= 0)
        return;
    if (m_state.shadow && m_state.shadow->color.alpha() > 0) {
        renderWithShadow(deviceBounds, userSpace, operation);
        return;
    }
    QPainter& painter = surfacePainter();
    painter.save();
    prepareSurfacePainter(painter, deviceToSurface());
    if (userSpace)
        painter.setWorldTransform(m_state.userToDevice * deviceToSurface());
    operation(painter);
    painter.restore();
}

void GraphicsContext::renderWithShadow(const QRectF& deviceBounds, bool userSpace, const Operation& operation)
{
    const Shadow& shadow = *m_state.shadow;
    const QPointF offset = shadow.offset * m_devicePixelRatio;
    const ShadowBlur blur(shadow.blurRadius * m_devicePixelRatio / 2);
    const int margin = blur.margin();

    // Only the part of the shape whose own pixels or shadow can land inside the clip matters.
    const QRectF visible = surfaceDeviceBounds() & clipDeviceBounds();
    const QRectF reach = (visible | visible.translated(-offset)).adjusted(-margin, -margin, margin, margin);
    const QRect area = (deviceBounds & reach).toAlignedRect();
    if (area.isEmpty())
        return;

    QImage shape(area.size(), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter shapePainter(&shape);
        shapePainter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QTransform toShape = QTransform::fromTranslate(-area.x(), -area.y());
        shapePainter.setWorldTransform(userSpace ? m_state.userToDevice * toShape : toShape);
        operation(shapePainter);
    }
    const QImage silhouette = blur.silhouette(shape, shadow.color);

    QPainter& painter = surfacePainter();
    painter.save();
    prepareSurfacePainter(painter, deviceToSurface());
    painter.drawImage(QPointF(area.x() - margin, area.y() - margin) + offset, silhouette);
    painter.drawImage(QPointF(area.topLeft()), shape);
    painter.restore();
}

} // namespace kestrow
