#include "KnobImageCache.h"

#include "DrawingCanvas.h"
#include "KnobGeometry.h"
#include "ShadowBlur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kestrow {

namespace {

const QRectF kCanvas(0, 0, 340, 340);
// The track's pixels are grouped in tiles of this many pixels square, each
// knowing the span of track positions it holds, so that a new level visits
// only the tiles between the old end and the new one.
constexpr int kTile = 16;
// Everything a knob drawing paints, glows included, in canvas units.
const QRectF kPaintedCanvas(-85, -85, 510, 510);

QImage transparentImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void clearPixels(QImage& image, const QRect& rect)
{
    const auto bytes = static_cast<size_t>(rect.width()) * sizeof(QRgb);
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        std::memset(reinterpret_cast<QRgb*>(image.scanLine(y)) + rect.left(), 0, bytes);
}

// The whole of `from` into `to` with its corner at `at`.
void copyPixels(const QImage& from, QImage& to, QPoint at)
{
    const auto bytes = static_cast<size_t>(from.width()) * sizeof(QRgb);
    for (int y = 0; y < from.height(); ++y)
        std::memcpy(reinterpret_cast<QRgb*>(to.scanLine(at.y() + y)) + at.x(), from.constScanLine(y), bytes);
}

// The smallest rectangle holding every pixel of the image that is not transparent.
QRect inkBounds(const QImage& image)
{
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The parts of `area` around `hole`: up to four rectangles.
template <typename Use>
void aroundHole(const QRect& area, const QRect& hole, Use&& use)
{
    const QRect cut = area & hole;
    if (cut.isEmpty()) {
        use(area);
        return;
    }
    for (const QRect& part : {QRect(QPoint(area.left(), area.top()), QPoint(area.right(), cut.top() - 1)),
                              QRect(QPoint(area.left(), cut.bottom() + 1), QPoint(area.right(), area.bottom())),
                              QRect(QPoint(area.left(), cut.top()), QPoint(cut.left() - 1, cut.bottom())),
                              QRect(QPoint(cut.right() + 1, cut.top()), QPoint(area.right(), cut.bottom()))})
        if (!part.isEmpty())
            use(part);
}

// The face, and the grip at `step` over it.
void drawFaceAndGrip(GraphicsContext& context, const knob::KnobArtwork& artwork, int step)
{
    artwork.drawFace(context);
    knob::placePot(context, knob::levelOfGripStep(step), knob::PotPart::Grip);
}

// How far a glow of `blurRadius` canvas units reaches, in device pixels.
int glowReach(qreal blurRadius, qreal shadowScale, qreal ratio)
{
    return ShadowBlur(blurRadius * shadowScale * ratio / 2).reach();
}

} // namespace

struct KnobImageCache::Key {
    enum class Drawing { channelKnob, masterKnob } drawing = Drawing::channelKnob;
    QRgb indicator = 0;
    Shadow trackGlow;
    qreal scaleX = 0, scaleY = 0;
    QPoint phase;  // eighths of a device pixel
    QPoint grid;
    qreal ratio = 1;

    friend bool operator==(const Key&, const Key&) = default;
};

// The pixels around the moving end at one step of the track that differ
// from what picking between the lit and the unlit track gives.
struct KnobImageCache::EndPicture {
    QImage pixels;
    QRect rect; // in the track's box
    bool made = false;
};

struct KnobImageCache::Entry {
    Key key;
    quint64 id = 0;
    quint64 lastUse = 0;
    qint64 bytes = 0;
    // Rectangles in device pixels from the drawing's origin.
    QImage face; // all that stands, the grip's box left empty
    QRect faceInk;
    QRect gripBox;
    std::vector<QImage> grips; // the grip's box at each step
    QRect trackBox;
    QImage unlitTrack;
    QImage litTrack;
    QRect trackInk;
    std::vector<float> trackPositions; // per pixel of the track's box
    int tileColumns = 0;
    std::vector<std::pair<float, float>> tileSpans; // the lowest and highest position in each tile
    std::vector<EndPicture> ends;                   // per step of the track
    int gripsMade = 0;
    int endsMade = 0;
    qint64 largestPicture = 0;
    int nextEnd = 0; // where the idle moments look for a missing one
    // Steps a knob was shown with a stand-in for: the idle moments make them first.
    std::vector<int> wantedGrips;
    std::vector<int> wantedEnds;
    // How long the last grip and end picture took to make.
    std::chrono::steady_clock::duration gripCost{};
    std::chrono::steady_clock::duration endCost{};
    // How the drawing lands on an image whose corner is at the drawing's
    // origin: pictures are drawn so, when a knob first needs them or ahead.
    QTransform canvasToFace;
    QPoint faceGridAnchor;
    qreal shadowScale = 1;
    QImage scratch;

    // Each pixel of `rect` from the lit or the unlit track by where it lies along the track.
    void pick(float litEnd, const QRect& rect, QImage& track) const
    {
        const int width = trackBox.width();
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const auto* lit = reinterpret_cast<const QRgb*>(litTrack.constScanLine(y));
            const auto* unlit = reinterpret_cast<const QRgb*>(unlitTrack.constScanLine(y));
            const float* along = trackPositions.data() + static_cast<size_t>(y) * width;
            auto* line = reinterpret_cast<QRgb*>(track.scanLine(y));
            for (int x = rect.left(); x <= rect.right(); ++x)
                line[x] = along[x] < litEnd ? lit[x] : unlit[x];
        }
    }

    // Picks again the tiles holding a position in [from, to): where the lit part has moved.
    void pickBetween(float from, float to, float litEnd, QImage& track) const
    {
        const QRect whole(QPoint(0, 0), trackBox.size());
        for (size_t tile = 0; tile < tileSpans.size(); ++tile) {
            const auto [lowest, highest] = tileSpans[tile];
            if (highest < from || lowest >= to)
                continue;
            const int column = static_cast<int>(tile) % tileColumns;
            const int row = static_cast<int>(tile) / tileColumns;
            pick(litEnd, QRect(column * kTile, row * kTile, kTile, kTile) & whole, track);
        }
    }
};

namespace {

// Each idle moment gives the pictures this long, so the program answers meanwhile.
constexpr auto kIdleSlice = std::chrono::milliseconds(2);
constexpr auto kIdleInterval = std::chrono::milliseconds(10);

} // namespace

KnobImageCache::KnobImageCache(qint64 budgetBytes) : budgetBytes_(budgetBytes)
{
    idleWork_.setInterval(kIdleInterval);
    QObject::connect(&idleWork_, &QTimer::timeout, [this] {
        if (!makeMissingPictures(kIdleSlice))
            idleWork_.stop();
    });
}

KnobImageCache::~KnobImageCache() = default;

void KnobImageCache::drawChannelKnob(GraphicsContext& context, const ChannelKnobArgs& args, KnobSlot& slot)
{
    Key key;
    key.drawing = Key::Drawing::channelKnob;
    key.trackGlow = args.knobTrackGlow;
    draw(context, knob::ChannelKnobArtwork(args.knobTrackGlow), key, args.frame, args.resizing, args.chLevel, slot);
}

void KnobImageCache::drawMasterKnob(GraphicsContext& context, const MasterKnobArgs& args, KnobSlot& slot)
{
    Key key;
    key.drawing = Key::Drawing::masterKnob;
    key.indicator = args.masterKnobIndicatorColor.rgba();
    key.trackGlow = args.knobTrackGlow;
    draw(context, knob::MasterKnobArtwork(args.masterKnobIndicatorColor, args.knobTrackGlow), key, args.frame, args.resizing,
         args.chLevel, slot);
}

void KnobImageCache::draw(GraphicsContext& context, const knob::KnobArtwork& artwork, const Key& identity, const QRectF& frame,
                          ResizingBehavior resizing, qreal level, KnobSlot& slot)
{
    if (!context.drawsCopiesAlike(paintedBounds(kCanvas.size(), frame, resizing))) {
        knob::drawKnob(context, artwork, frame, resizing, level);
        return;
    }
    const DrawingCanvas canvas(context, kCanvas.size(), frame, resizing);
    const QTransform& toDevice = context.deviceTransform();
    const QRectF painted = toDevice.mapRect(kPaintedCanvas);
    const QPoint origin(static_cast<int>(std::floor(painted.x())), static_cast<int>(std::floor(painted.y())));
    Key key = identity;
    key.scaleX = toDevice.m11();
    key.scaleY = toDevice.m22();
    key.phase = QPoint(static_cast<int>(std::lround((painted.x() - origin.x()) * 8)),
                       static_cast<int>(std::lround((painted.y() - origin.y()) * 8)));
    key.grid = context.shadowGridPhase(origin);
    key.ratio = context.devicePixelRatio();
    Entry& entry = entryFor(context, artwork, key, origin, canvas.shadowScale());

    const qreal clamped = knob::clampedLevel(level);
    const int grip = knob::gripStep(clamped);
    // The grip's picture covers its box; the face is drawn around it.
    aroundHole(entry.faceInk, entry.gripBox, [&](const QRect& part) { context.drawDeviceImage(entry.face, origin, part); });
    bool gripStandIn = false;
    context.drawDeviceImage(gripOrStandIn(artwork, entry, grip, slot, gripStandIn), origin + entry.gripBox.topLeft(),
                            QRect(QPoint(0, 0), entry.gripBox.size()));
    const int step = knob::trackStep(clamped);
    const bool withEnd = entry.ends[static_cast<size_t>(step)].made || mayMake(slot, entry.endCost);
    if (slot.entry != entry.id || slot.step != step || slot.trackStandIn == withEnd)
        compose(artwork, entry, step, withEnd, slot);
    context.drawDeviceImage(slot.track, origin + entry.trackBox.topLeft(), entry.trackInk);
    slot.standIn = gripStandIn || slot.trackStandIn;
}

KnobImageCache::Entry& KnobImageCache::entryFor(GraphicsContext& context, const knob::KnobArtwork& artwork, const Key& key,
                                                QPoint origin, qreal shadowScale)
{
    for (const auto& entry : entries_) {
        if (entry->key == key) {
            entry->lastUse = ++clock_;
            return *entry;
        }
    }
    auto entry = std::make_unique<Entry>();
    entry->key = key;
    entry->id = nextId_++;
    entry->lastUse = ++clock_;
    const QTransform& toDevice = context.deviceTransform();
    auto deviceBox = [&](const QRectF& canvasBox) { return toDevice.mapRect(canvasBox).toAlignedRect().translated(-origin); };
    const QRect faceBox = deviceBox(kPaintedCanvas);
    entry->gripBox = deviceBox(knob::gripBounds()) & faceBox;
    entry->trackBox = deviceBox(artwork.trackBounds()) & faceBox;

    // The face holds the grip at one turn too: its cast shadow falls outside
    // the grip's box and looks the same at every turn.
    entry->face = transparentImage(faceBox.size());
    context.drawAligned(entry->face, origin, [&](GraphicsContext& c) { drawFaceAndGrip(c, artwork, 0); });
    clearPixels(entry->face, entry->gripBox);
    entry->faceInk = inkBounds(entry->face);
    // Each step's picture is made when a knob first stands there.
    entry->grips.resize(knob::kGripStepsPerNotch);

    const QPoint trackCorner = origin + entry->trackBox.topLeft();
    entry->unlitTrack = transparentImage(entry->trackBox.size());
    context.drawAligned(entry->unlitTrack, trackCorner, [&](GraphicsContext& c) { artwork.drawTrack(c, shadowScale, 0); });
    entry->litTrack = transparentImage(entry->trackBox.size());
    context.drawAligned(entry->litTrack, trackCorner,
                        [&](GraphicsContext& c) { artwork.drawTrack(c, shadowScale, knob::kLevelFullScale); });
    // A track at any level leaves ink only where the fully lit one does.
    entry->trackInk = inkBounds(entry->litTrack);
    entry->scratch = transparentImage(entry->trackBox.size());
    entry->canvasToFace = toDevice * QTransform::fromTranslate(-origin.x(), -origin.y());
    entry->faceGridAnchor = context.gridAnchorFrom(origin);
    entry->shadowScale = shadowScale;
    entry->ends.resize(knob::kTrackSteps);
    const QTransform toCanvas = toDevice.inverted();
    const int width = entry->trackBox.width();
    const int height = entry->trackBox.height();
    entry->trackPositions.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            entry->trackPositions.push_back(static_cast<float>(
                artwork.trackPosition(toCanvas.map(QPointF(trackCorner.x() + x + 0.5, trackCorner.y() + y + 0.5)))));
    entry->tileColumns = (width + kTile - 1) / kTile;
    entry->tileSpans.assign(static_cast<size_t>(entry->tileColumns) * ((height + kTile - 1) / kTile),
                            {std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest()});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto& [lowest, highest] = entry->tileSpans[static_cast<size_t>(y / kTile * entry->tileColumns + x / kTile)];
            const float along = entry->trackPositions[static_cast<size_t>(y) * width + x];
            lowest = std::min(lowest, along);
            highest = std::max(highest, along);
        }
    }

    entry->bytes = entry->face.sizeInBytes() + entry->unlitTrack.sizeInBytes() * 3
        + static_cast<qint64>(entry->trackPositions.size() * sizeof(float));
    bytes_ += entry->bytes;
    entries_.push_back(std::move(entry));
    Entry& made = *entries_.back();
    trim(made);
    idleWork_.start();
    return made;
}

const QImage& KnobImageCache::gripImage(const knob::KnobArtwork& artwork, Entry& entry, int step)
{
    QImage& grip = entry.grips[static_cast<size_t>(step)];
    if (grip.isNull()) {
        grip = transparentImage(entry.gripBox.size());
        drawPicture(entry, grip, entry.gripBox.topLeft(), [&](GraphicsContext& c) { drawFaceAndGrip(c, artwork, step); });
        ++entry.gripsMade;
        entry.largestPicture = std::max(entry.largestPicture, grip.sizeInBytes());
        keep(entry, grip);
    }
    return grip;
}

const QImage& KnobImageCache::gripOrStandIn(const knob::KnobArtwork& artwork, Entry& entry, int step, KnobSlot& slot,
                                            bool& standIn)
{
    if (!entry.grips[static_cast<size_t>(step)].isNull())
        return entry.grips[static_cast<size_t>(step)];
    if (entry.gripsMade == 0 || mayMake(slot, entry.gripCost)) {
        makeTimed(entry.gripCost, [&] { gripImage(artwork, entry, step); });
        return entry.grips[static_cast<size_t>(step)];
    }
    standIn = true;
    want(entry.wantedGrips, step);
    // The grip looks the same every notch: the nearest step round it.
    constexpr int steps = knob::kGripStepsPerNotch;
    int nearest = 0;
    int nearestDistance = steps;
    for (int made = 0; made < steps; ++made) {
        if (entry.grips[static_cast<size_t>(made)].isNull())
            continue;
        const int apart = std::abs(made - step);
        const int distance = std::min(apart, steps - apart);
        if (distance < nearestDistance) {
            nearest = made;
            nearestDistance = distance;
        }
    }
    return entry.grips[static_cast<size_t>(nearest)];
}

bool KnobImageCache::mayMake(const KnobSlot& slot, std::chrono::steady_clock::duration cost) const
{
    return !slot.moving || !frameBudget_ || frameSpent_ + cost <= *frameBudget_;
}

void KnobImageCache::want(std::vector<int>& wanted, int step)
{
    if (std::find(wanted.begin(), wanted.end(), step) == wanted.end())
        wanted.push_back(step);
    if (!idleWork_.isActive())
        idleWork_.start();
}

template <typename Make>
void KnobImageCache::makeTimed(std::chrono::steady_clock::duration& cost, Make&& make)
{
    const auto start = std::chrono::steady_clock::now();
    make();
    cost = std::chrono::steady_clock::now() - start;
    frameSpent_ += cost;
}

void KnobImageCache::drawPicture(const Entry& entry, QImage& image, QPoint corner, const std::function<void(GraphicsContext&)>& draw)
{
    GraphicsContext::drawOnImage(image, entry.key.ratio, entry.canvasToFace * QTransform::fromTranslate(-corner.x(), -corner.y()),
                                 entry.faceGridAnchor - corner, draw);
}

const KnobImageCache::EndPicture& KnobImageCache::endPicture(const knob::KnobArtwork& artwork, Entry& entry, int step)
{
    EndPicture& end = entry.ends[static_cast<size_t>(step)];
    if (end.made)
        return end;
    end.made = true;
    ++entry.endsMade;
    // Near the moving ends the glows of the lit part and of the whole track
    // differ from both tracks; drawn there, with what glows into that box around it.
    const qreal ratio = entry.key.ratio;
    const int litReach = glowReach(artwork.litGlowBlur(), entry.shadowScale, ratio);
    const int trackReach = glowReach(artwork.trackGlowBlur(), entry.shadowScale, ratio);
    // A little more than both reaches: the ray that parts lit from unlit
    // meets the track not quite square.
    const int margin = static_cast<int>(std::ceil(1.05 * (litReach + trackReach))) + 2;
    const QRect whole(QPoint(0, 0), entry.trackBox.size());
    const QRect ends =
        entry.canvasToFace.mapRect(artwork.movingEnds(step)).toAlignedRect().translated(-entry.trackBox.topLeft())
            .adjusted(-margin, -margin, margin, margin)
        & whole;
    if (ends.isEmpty())
        return end;
    const QRect drawn = ends.adjusted(-trackReach - 2, -trackReach - 2, trackReach + 2, trackReach + 2) & whole;
    clearPixels(entry.scratch, drawn);
    drawPicture(entry, entry.scratch, entry.trackBox.topLeft(), [&](GraphicsContext& c) {
        c.clipToRect(c.deviceTransform().inverted().mapRect(QRectF(drawn)));
        artwork.drawTrack(c, entry.shadowScale, step);
    });
    // Only what picking would not give is kept.
    const auto litEnd = static_cast<float>(artwork.litEnd(step));
    const int width = whole.width();
    QRect differs;
    for (int y = ends.top(); y <= ends.bottom(); ++y) {
        const auto* drawnLine = reinterpret_cast<const QRgb*>(entry.scratch.constScanLine(y));
        const auto* lit = reinterpret_cast<const QRgb*>(entry.litTrack.constScanLine(y));
        const auto* unlit = reinterpret_cast<const QRgb*>(entry.unlitTrack.constScanLine(y));
        const float* along = entry.trackPositions.data() + static_cast<size_t>(y) * width;
        for (int x = ends.left(); x <= ends.right(); ++x)
            if (drawnLine[x] != (along[x] < litEnd ? lit[x] : unlit[x]))
                differs |= QRect(x, y, 1, 1);
    }
    end.rect = differs;
    if (!differs.isEmpty()) {
        end.pixels = entry.scratch.copy(differs);
        entry.largestPicture = std::max(entry.largestPicture, end.pixels.sizeInBytes());
        keep(entry, end.pixels);
    }
    return end;
}

void KnobImageCache::compose(const knob::KnobArtwork& artwork, Entry& entry, int step, bool withEnd, KnobSlot& slot)
{
    EndPicture& end = entry.ends[static_cast<size_t>(step)];
    if (withEnd && !end.made)
        makeTimed(entry.endCost, [&] { endPicture(artwork, entry, step); });
    if (!withEnd)
        want(entry.wantedEnds, step);
    QImage& track = slot.track;
    const auto litEnd = static_cast<float>(artwork.litEnd(step));
    if (slot.entry != entry.id || track.size() != entry.trackBox.size()) {
        if (track.size() != entry.trackBox.size())
            track = QImage(entry.trackBox.size(), QImage::Format_ARGB32_Premultiplied);
        entry.pick(litEnd, QRect(QPoint(0, 0), track.size()), track);
    } else {
        // Only the pixels between the two ends change, and those the last end's picture covered
        // (or would have: picking them again is harmless).
        const auto before = static_cast<float>(artwork.litEnd(slot.step));
        entry.pickBetween(std::min(before, litEnd), std::max(before, litEnd), litEnd, track);
        entry.pick(litEnd, entry.ends[static_cast<size_t>(slot.step)].rect, track);
    }
    if (withEnd && !end.rect.isEmpty())
        copyPixels(end.pixels, track, end.rect.topLeft());
    slot.entry = entry.id;
    slot.step = step;
    slot.trackStandIn = !withEnd;
}

bool KnobImageCache::makeMissingPictures(std::chrono::microseconds budget)
{
    const auto until = std::chrono::steady_clock::now() + budget;
    auto missing = [](const Entry& entry) { return entry.gripsMade < knob::kGripStepsPerNotch || entry.endsMade < knob::kTrackSteps; };
    while (true) {
        Entry* latest = nullptr;
        for (const auto& entry : entries_)
            if (missing(*entry) && (!latest || entry->lastUse > latest->lastUse))
                latest = entry.get();
        if (!latest)
            return false;
        Entry& entry = *latest;
        // Never at the cost of another size kept: only while a picture or two more fit the budget.
        if (bytes_ + 2 * std::max(entry.largestPicture, entry.face.sizeInBytes() / 4) > budgetBytes_)
            return false;
        const QColor indicator = QColor::fromRgba(entry.key.indicator);
        const knob::ChannelKnobArtwork channel(entry.key.trackGlow);
        const knob::MasterKnobArtwork master(indicator, entry.key.trackGlow);
        const knob::KnobArtwork& artwork = entry.key.drawing == Key::Drawing::channelKnob
            ? static_cast<const knob::KnobArtwork&>(channel)
            : master;
        // First what a knob was shown without, then the rest in order.
        auto firstWanted = [](std::vector<int>& wanted, auto made) {
            wanted.erase(wanted.begin(), std::find_if_not(wanted.begin(), wanted.end(), made));
            return wanted.empty() ? -1 : wanted.front();
        };
        const int wantedGrip = firstWanted(entry.wantedGrips, [&](int step) { return !entry.grips[static_cast<size_t>(step)].isNull(); });
        const int wantedEnd = firstWanted(entry.wantedEnds, [&](int step) { return entry.ends[static_cast<size_t>(step)].made; });
        if (wantedGrip >= 0) {
            gripImage(artwork, entry, wantedGrip);
        } else if (wantedEnd >= 0) {
            endPicture(artwork, entry, wantedEnd);
        } else if (entry.gripsMade < knob::kGripStepsPerNotch) {
            auto grip = std::find_if(entry.grips.begin(), entry.grips.end(), [](const QImage& image) { return image.isNull(); });
            gripImage(artwork, entry, static_cast<int>(grip - entry.grips.begin()));
        } else {
            while (entry.ends[static_cast<size_t>(entry.nextEnd)].made)
                ++entry.nextEnd;
            endPicture(artwork, entry, entry.nextEnd);
        }
        if (std::chrono::steady_clock::now() >= until)
            return true;
    }
}

int KnobImageCache::picturesMissing() const
{
    int missing = 0;
    for (const auto& entry : entries_)
        missing += knob::kGripStepsPerNotch - entry->gripsMade + knob::kTrackSteps - entry->endsMade;
    return missing;
}

void KnobImageCache::keep(Entry& entry, const QImage& image)
{
    entry.bytes += image.sizeInBytes();
    bytes_ += image.sizeInBytes();
    trim(entry);
}

void KnobImageCache::trim(const Entry& inUse)
{
    while (bytes_ > budgetBytes_ && entries_.size() > 1) {
        // The entry in use is the most recently used.
        auto oldest = std::min_element(entries_.begin(), entries_.end(), [&inUse](const auto& a, const auto& b) {
            return a.get() != &inUse && (b.get() == &inUse || a->lastUse < b->lastUse);
        });
        bytes_ -= (*oldest)->bytes;
        entries_.erase(oldest);
    }
}

} // namespace kestrow
