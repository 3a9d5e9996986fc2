#pragma once

#include "layout/Layout.h"

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace kestrow {

// The three arrangements of the control surface, chosen afresh on every pass.
enum class ControlSurfaceLayoutStyle { regular, wide, tall };

// What the surface needs to know of the device it runs on. The layout was
// made for tablets and phones, whose screens have a few fixed shapes; a
// desktop window can take any shape (see desktop()).
struct DeviceInformation {
    enum class Idiom { pad, other };
    enum class Orientation { unknown, portrait, portraitUpsideDown, landscapeLeft, landscapeRight, faceUp, faceDown };

    Idiom idiom = Idiom::pad;
    Orientation orientation = Orientation::unknown;
    qreal screenWidth = 0;
    // The surface's room can take any shape: each pass takes the style that
    // gives the largest knobs fitting the room, so that knobs never shrink
    // while the room grows, instead of the tablet's rule of orientation and
    // screen width.
    bool anyShape = false;

    bool isLandscape() const
    {
        return orientation == Orientation::landscapeLeft || orientation == Orientation::landscapeRight;
    }

    // The desktop: the pad idiom, a window wider than tall counts as
    // landscape, the window is the screen, and the window takes any shape.
    static DeviceInformation desktop(const QSizeF& windowSize)
    {
        return {Idiom::pad, windowSize.width() > windowSize.height() ? Orientation::landscapeLeft : Orientation::portrait,
                windowSize.width(), true};
    }
};

// Columns and rows of the sixteen channel knobs.
struct ChannelKnobGrid {
    int columns = 4;
    int rows = 4;
    friend bool operator==(const ChannelKnobGrid&, const ChannelKnobGrid&) = default;
};

// The surface as it lies in its scroll area: bounds (the origin's y is the
// scroll offset, negative while the content is pushed down) and the insets.
struct ControlSurfaceGeometry {
    QRectF bounds;
    QMarginsF contentInset;
    QMarginsF scrollIndicatorInset;   // only its top and bottom count
};

// Every frame of one pass, in the surface's own coordinates. Nothing is
// rounded or clamped: tiny bounds give zero or negative sizes.
struct ControlSurfaceFrames {
    static constexpr int channelKnobCount = 16;
    static constexpr int buttonCount = 4;   // PAN, AUX, PRESET, INTERCOM
    static constexpr qreal dividerWidth = 2.0;
    // A label is this fraction of its cell's height.
    static constexpr qreal labelHeightRatio = 6.0;

    ControlSurfaceLayoutStyle style = ControlSurfaceLayoutStyle::regular;
    QSizeF contentSize;
    std::array<QRectF, channelKnobCount> channelKnobs;
    std::array<QRectF, channelKnobCount> channelLabels;
    QRectF masterKnob;
    QRectF masterLabel;
    std::array<QRectF, buttonCount> buttons;
    std::array<QRectF, buttonCount> buttonLabels;
    QRectF presetLights;
    // Applied about the frame's centre: the wide style stands the lights on end.
    QTransform presetLightsTransform;
};

// The insets a surface of this height keeps above and below its knobs for the
// labels that stand half outside them.
QMarginsF channelLabelRoom(qreal surfaceHeight);

// The smallest room, with that label room above and below its knobs, whose
// knobs on a desktop are `knobSide` wide: the regular style's. A room at least
// as wide and as tall has knobs at least as large, whatever its shape.
QSizeF controlSurfaceMinimumSize(qreal knobSide);
// The same in the wide style, the grid beside the master knob: wider and
// shorter, for a room too short for the regular style's.
QSizeF wideControlSurfaceMinimumSize(qreal knobSide);

ControlSurfaceLayoutStyle controlSurfaceLayoutStyle(qreal surfaceWidth, const DeviceInformation& device);
ChannelKnobGrid channelKnobGrid(ControlSurfaceLayoutStyle style, DeviceInformation::Idiom idiom);
ControlSurfaceFrames controlSurfaceFrames(const ControlSurfaceGeometry& geometry, const DeviceInformation& device);

// The element a child of the surface's layout stands for.
struct ControlSurfaceElement {
    enum class Kind { channelKnob, channelLabel, masterKnob, masterLabel, button, buttonLabel, presetLights };
    Kind kind;
    int index = 0;   // knob 0-15 or button 0-3; 0 for the others

    std::optional<QRectF> frameIn(const ControlSurfaceFrames& frames) const;
};

// The surface as a Layout over its cells and labels: each child is laid out
// through a copy at its element's frame; a child naming no element of the
// surface (a fifth button) is left alone.
template <Layout Child>
class ControlSurfaceLayout {
public:
    using Content = typename Child::Content;

    ControlSurfaceLayout(std::vector<std::pair<ControlSurfaceElement, Child>> children, DeviceInformation device,
                         QMarginsF contentInset = {}, QMarginsF scrollIndicatorInset = {})
        : children_(std::move(children)), device_(device), contentInset_(contentInset),
          scrollIndicatorInset_(scrollIndicatorInset)
    {
    }

    void layout(const QRectF& bounds)
    {
        frames_ = controlSurfaceFrames({bounds, contentInset_, scrollIndicatorInset_}, device_);
        for (const auto& [element, child] : children_) {
            if (const std::optional<QRectF> frame = element.frameIn(*frames_)) {
                Child copy = child;
                copy.layout(*frame);
            }
        }
    }

    std::vector<Content> contents() const
    {
        std::vector<Content> all;
        for (const auto& entry : children_)
            appendContents(all, entry.second.contents());
        return all;
    }

    // The frames of the last pass; none before the first.
    const std::optional<ControlSurfaceFrames>& frames() const { return frames_; }

private:
    std::vector<std::pair<ControlSurfaceElement, Child>> children_;
    DeviceInformation device_;
    QMarginsF contentInset_;
    QMarginsF scrollIndicatorInset_;
    std::optional<ControlSurfaceFrames> frames_;
};

} // namespace kestrow
