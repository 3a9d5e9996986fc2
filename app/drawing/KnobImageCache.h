#pragma once

#include "DrawingArguments.h"
#include "GraphicsContext.h"
#include "KnobArtwork.h"

#include <QImage>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrow {

// Finished images of the knob drawings, so that a knob whose level moves is
// put together from copies instead of drawn. Per drawing, knob size,
// device-pixel ratio and sub-pixel position it keeps the face, the pot at
// every step of the grip's turn (the grip looks the same every notch), the
// track unlit and fully lit, revealed by each pixel's position along the
// track, and the surroundings of the lit part's moving end at each step of
// the track, where the glows differ from both. Each step's picture is made
// when a knob first stands there, or before, in the event loop's idle
// moments, for the sizes last drawn; after that a new level only copies pixels.
// What it shows is what the drawings draw, but for the rounding of
// premultiplied copies. With a frame budget, a knob in motion whose pictures
// are missing once its frame has spent the budget on new ones is shown with
// stand-ins (the nearest grip step made, the track without its end's
// picture) for that frame, and the idle moments make those pictures first; a
// knob at rest is always drawn exactly. Bounded by memory, the least recently used size
// going first. Owned by a screen that shows knobs and used on its thread.
class KnobImageCache {
public:
    // What one knob keeps between its paints: its track as last put
    // together, so that a knob repainted at the level it shows is a copy and
    // a new level changes only the pixels between the two ends.
    class KnobSlot {
        friend class KnobImageCache;
        QImage track;
        quint64 entry = 0;
        int step = -1;
        bool trackStandIn = false;
        bool standIn = false;
        bool moving = false;

    public:
        // A knob gliding or dragged may be shown with stand-ins for a frame.
        void setMoving(bool moving) { this->moving = moving; }
        // Whether the last draw showed a stand-in: the knob wants drawing
        // again once the pictures are made.
        [[nodiscard]] bool showsStandIn() const { return standIn; }
    };

    static constexpr qint64 kDefaultBudgetBytes = 64ll * 1024 * 1024;

    explicit KnobImageCache(qint64 budgetBytes = kDefaultBudgetBytes);
    ~KnobImageCache();
    KnobImageCache(const KnobImageCache&) = delete;
    KnobImageCache& operator=(const KnobImageCache&) = delete;

    // As StyleKit::drawChannelKnob and drawMasterKnob. Where copies would not
    // look like the drawing (a turned context, a layer's alpha, caching off),
    // the drawing itself is drawn.
    void drawChannelKnob(GraphicsContext& context, const ChannelKnobArgs& args, KnobSlot& slot);
    void drawMasterKnob(GraphicsContext& context, const MasterKnobArgs& args, KnobSlot& slot);

    // Makes the pictures of grip steps and of the track's moving end that no
    // knob has stood at yet, the most recently drawn size first, for about
    // `budget` at most (at least one): what the idle moments do. False when
    // there are none left to make within the memory budget.
    bool makeMissingPictures(std::chrono::microseconds budget);

    // How long the knobs of one frame may spend making pictures they need;
    // none (the default) makes every picture when first needed.
    void setFrameBudget(std::optional<std::chrono::microseconds> budget) { frameBudget_ = budget; }
    // A new frame begins: its knobs have the whole budget again.
    void beginFrame() { frameSpent_ = {}; }

    [[nodiscard]] qint64 bytes() const { return bytes_; }
    [[nodiscard]] int sizesKept() const { return static_cast<int>(entries_.size()); }
    // The grip steps and track steps of the sizes kept that have no picture yet.
    [[nodiscard]] int picturesMissing() const;

private:
    struct Key;
    struct EndPicture;
    struct Entry;
    void draw(GraphicsContext& context, const knob::KnobArtwork& artwork, const Key& identity, const QRectF& frame,
              ResizingBehavior resizing, qreal level, KnobSlot& slot);
    Entry& entryFor(GraphicsContext& context, const knob::KnobArtwork& artwork, const Key& key, QPoint origin, qreal shadowScale);
    void compose(const knob::KnobArtwork& artwork, Entry& entry, int step, bool withEnd, KnobSlot& slot);
    const EndPicture& endPicture(const knob::KnobArtwork& artwork, Entry& entry, int step);
    const QImage& gripImage(const knob::KnobArtwork& artwork, Entry& entry, int step);
    // The grip at `step`, or while this frame may not make it the nearest step made.
    const QImage& gripOrStandIn(const knob::KnobArtwork& artwork, Entry& entry, int step, KnobSlot& slot, bool& standIn);
    void want(std::vector<int>& wanted, int step);
    // Whether the knob of `slot` may make a picture expected to take `cost` now.
    [[nodiscard]] bool mayMake(const KnobSlot& slot, std::chrono::steady_clock::duration cost) const;
    // Makes a picture on demand, counting its time against the frame's budget.
    template <typename Make>
    void makeTimed(std::chrono::steady_clock::duration& cost, Make&& make);
    // Draws into `image`, whose corner lies at `corner` from the drawing's origin, as the knob lands on its surface.
    static void drawPicture(const Entry& entry, QImage& image, QPoint corner, const std::function<void(GraphicsContext&)>& draw);
    void keep(Entry& entry, const QImage& image);
    // Drops the least recently used sizes while over the budget, never the one in use.
    void trim(const Entry& inUse);

    qint64 budgetBytes_;
    qint64 bytes_ = 0;
    quint64 clock_ = 0;
    quint64 nextId_ = 1;
    std::optional<std::chrono::microseconds> frameBudget_;
    std::chrono::steady_clock::duration frameSpent_{};
    std::vector<std::unique_ptr<Entry>> entries_;
    QTimer idleWork_;
};

} // namespace kestrow
