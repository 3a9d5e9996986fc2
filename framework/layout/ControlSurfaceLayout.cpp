#include "layout/ControlSurfaceLayout.h"

#include <algorithm>
#include <cmath>

namespace kestrow {

namespace {

using Style = ControlSurfaceLayoutStyle;
using Frames = ControlSurfaceFrames;

constexpr qreal q = Frames::labelHeightRatio;
constexpr qreal dv = Frames::dividerWidth;   // between knob columns
constexpr qreal dh = Frames::dividerWidth;   // between knob rows
// The master knob's side, in knob or button sides.
constexpr qreal masterScale = 1.3;
// The label room above and below the knobs, at least.
constexpr qreal smallestHalfLabel = 20.0;
// Narrower than this (and than the screen), an upright surface stacks its knobs in two columns.
constexpr qreal tallWidthLimit = 375.0;

enum ButtonRow { panButton, auxButton, presetButton, intercomButton };

// Knob i of a grid with `columns` columns, x0/y0 the grid's top left.
QRectF knobFrame(int i, int columns, qreal k, qreal x0, qreal y0, qreal columnDivider)
{
    const int column = i % columns;
    const int row = i / columns;
    return {k * column + columnDivider * column + x0, k * row + dh * row + y0, k, k};
}

// Half of a label inside its knob: on the knob's top edge, or on its bottom edge.
void addChannelLabels(Frames& f, bool belowKnobs)
{
    for (int i = 0; i < Frames::channelKnobCount; ++i) {
        const QRectF& knob = f.channelKnobs[static_cast<size_t>(i)];
        const qreal h = knob.height();
        const qreal top = belowKnobs ? knob.bottom() - h / (q * 2) : knob.y() - h / (q * 2);
        f.channelLabels[static_cast<size_t>(i)] = {knob.x(), top, knob.width(), h / q};
    }
}

// As high as a channel label, centred on the button's bottom edge.
void addButtonLabels(Frames& f)
{
    const qreal l = f.channelLabels[0].height();
    for (int i = 0; i < Frames::buttonCount; ++i) {
        const QRectF& button = f.buttons[static_cast<size_t>(i)];
        f.buttonLabels[static_cast<size_t>(i)] = {button.x(), button.bottom() - l / 2, button.width(), l};
    }
}

// Inside the bottom of the master knob's square.
void addMasterLabel(Frames& f)
{
    const QRectF& m = f.masterKnob;
    const qreal l = f.channelLabels[0].height();
    f.masterLabel = {m.x(), m.bottom() - l, m.width(), l};
}

void addPresetLights(Frames& f)
{
    const QRectF& p = f.buttonLabels[presetButton];
    const QRectF& preset = f.buttons[presetButton];
    switch (f.style) {
    case Style::wide:
        f.presetLights = {p.x() + p.width() / 1.5, p.y() - (p.height() / 2 + p.height()), p.width(), p.height()};
        f.presetLightsTransform = QTransform().rotate(90).scale(0.75, 0.75);
        break;
    case Style::tall:
        f.presetLights = {p.x() + 0.125 * (0.75 * p.width()), p.y() - preset.height(), 0.75 * p.width(), p.height()};
        break;
    case Style::regular:
        f.presetLights = {p.x(), p.y() - preset.height(), p.width(), p.height()};
        break;
    }
}

// What every style places the same way once its knobs and buttons stand.
void addLabelsAndLights(Frames& f, bool channelLabelsBelowKnobs)
{
    addChannelLabels(f, channelLabelsBelowKnobs);
    addMasterLabel(f);
    addButtonLabels(f);
    addPresetLights(f);
}

struct RowMeasure {
    qreal rowHeight;
    qreal unit;   // the spacing unit of the wide and tall styles
};

// Wide and tall: the knob rows share the height the scroll offset and the insets leave.
RowMeasure measureRows(const ControlSurfaceGeometry& g, ChannelKnobGrid grid)
{
    const qreal available
        = g.bounds.height() - std::abs(g.bounds.y()) - g.contentInset.top() - g.contentInset.bottom();
    const qreal h = (available - (grid.rows - 1) * dh) / grid.rows;
    return {h, h / q / grid.columns};
}

// The knob side each style takes from the room. A room of any shape also
// keeps the wide grid and its master knob inside the width, and leaves the
// tall column of buttons at least a knob's width.
qreal wideKnobSide(const ControlSurfaceGeometry& g, ChannelKnobGrid grid, bool anyShape)
{
    const auto [h, unit] = measureRows(g, grid);
    const qreal k = h - unit;
    if (!anyShape)
        return k;
    const qreal width = g.bounds.width() - g.contentInset.left() - g.contentInset.right();
    return std::min(k, (width - (grid.columns - 1) * dv) / (grid.columns + masterScale));
}

qreal tallKnobSide(const ControlSurfaceGeometry& g, ChannelKnobGrid grid, bool anyShape)
{
    const auto [h, unit] = measureRows(g, grid);
    const qreal k = h - unit / grid.rows;
    return anyShape ? std::min(k, g.bounds.width() / (grid.columns + 1)) : k;
}

qreal regularKnobSide(const ControlSurfaceGeometry& g, ChannelKnobGrid grid, bool anyShape)
{
    const qreal c = grid.columns;
    const qreal r = grid.rows;
    const QMarginsF& inset = g.contentInset;
    const qreal widthLimited = (g.bounds.width() - inset.left() - inset.right() - (c - 1) * dv) / c;
    // The height the rows, the master knob under them and the labels above them share.
    const qreal room = g.bounds.height() - inset.top() - inset.bottom() - g.scrollIndicatorInset.top()
                       - g.scrollIndicatorInset.bottom() - std::abs(g.bounds.y() / 2) - (r - 1) * dh;
    // k / (2q) is how far a channel label stands above its knob. The tablet
    // takes the master knob of the width-limited side, which on a room much
    // wider than tall leaves the knobs far smaller than the height allows;
    // a room of any shape solves for the side whose own master knob fits.
    const qreal heightLimited = anyShape ? room / (r + 1 / (2 * q) + masterScale)
                                         : (room - widthLimited / (2 * q) - masterScale * widthLimited) / r;
    return std::min(widthLimited, heightLimited);
}

// The grid on the left, the master knob to its right, two buttons above it and two below.
void layOutWide(Frames& f, const ControlSurfaceGeometry& g, ChannelKnobGrid grid, qreal k)
{
    const qreal W = g.bounds.width();
    const qreal H = g.bounds.height();
    const qreal absY = std::abs(g.bounds.y());
    const qreal unit = measureRows(g, grid).unit;
    const qreal M = masterScale * k;
    // The margins count four knobs and three dividers whatever the grid.
    const qreal x0 = (W - 4 * k - 3 * dv - M) / 2;
    const qreal y0 = (H - absY - (4 * k + 3 * dh)) / 2 - 2 * unit;

    for (int i = 0; i < Frames::channelKnobCount; ++i)
        f.channelKnobs[static_cast<size_t>(i)] = knobFrame(i, grid.columns, k, x0, y0, dv);

    const QRectF& last = f.channelKnobs[Frames::channelKnobCount - 1];
    f.masterKnob = QRectF(last.x() + last.width(), (H - absY - M) / 2 - 2 * unit, M, M);

    const QRectF& first = f.channelKnobs[0];
    const QRectF& master = f.masterKnob;
    const qreal b = std::abs((master.y() - first.y()) / 2);
    const qreal x = master.center().x() - b / 2;
    f.buttons[panButton] = {x, first.y(), b, b};
    f.buttons[auxButton] = {x, first.y() + b, b, b};
    f.buttons[presetButton] = {x, master.bottom(), b, b};
    f.buttons[intercomButton] = {x, master.bottom() + b, b, b};

    addLabelsAndLights(f, false);
}

// Two columns of eight knobs against the left edge; to their right, from the
// top, PAN, AUX, the master knob, PRESET (the lights above it) and INTERCOM,
// sized so that the stack and its labels fit the height the knobs share.
void layOutTall(Frames& f, const ControlSurfaceGeometry& g, ChannelKnobGrid grid, qreal k)
{
    const qreal W = g.bounds.width();
    const auto [h, unit] = measureRows(g, grid);

    for (int i = 0; i < Frames::channelKnobCount; ++i)
        f.channelKnobs[static_cast<size_t>(i)] = knobFrame(i, grid.columns, k, 0, 0, 0);

    // Gaps of one unit, five above PRESET for the lights, one below INTERCOM
    // for the lower half of its label; the master knob is 1.3 buttons high.
    const qreal column = W - 2 * k;
    const qreal available = grid.rows * h + (grid.rows - 1) * dh;
    const qreal b = std::min(column, (available - 9 * unit) / (4 + masterScale));
    const qreal M = std::min(column, masterScale * b);
    const qreal x = 2 * k + (column - b) / 2;
    f.buttons[panButton] = {x, g.contentInset.top(), b, b};
    f.buttons[auxButton] = {x, f.buttons[panButton].bottom() + unit, b, b};
    f.masterKnob = {2 * k + (column - M) / 2, f.buttons[auxButton].bottom() + unit, M, M};
    f.buttons[presetButton] = {x, f.masterKnob.bottom() + 5 * unit, b, b};
    f.buttons[intercomButton] = {x, f.buttons[presetButton].bottom() + unit, b, b};

    addLabelsAndLights(f, true);
}

// The grid on top, the master knob centred under it, two buttons on each side of it.
void layOutRegular(Frames& f, const ControlSurfaceGeometry& g, ChannelKnobGrid grid, qreal k)
{
    const qreal W = g.bounds.width();
    const qreal H = g.bounds.height();
    const qreal Y = g.bounds.y();
    const qreal M = masterScale * k;
    const qreal x0 = (W - 4 * k - 3 * dv) / 2;
    const qreal y0 = (H - std::abs(Y) - (4 * k + 3 * dh + M + k / (2 * q))) / 2;

    for (int i = 0; i < Frames::channelKnobCount; ++i)
        f.channelKnobs[static_cast<size_t>(i)] = knobFrame(i, grid.columns, k, x0, y0, dv);

    const QRectF& last = f.channelKnobs[Frames::channelKnobCount - 1];
    f.masterKnob = QRectF((W - M) / 2, last.bottom(), M, M);

    const QRectF& first = f.channelKnobs[0];
    const QRectF& master = f.masterKnob;
    const qreal b = std::abs((master.x() - first.x()) / 2);
    const qreal y = master.center().y() - b / 2;
    const qreal masterRight = master.x() + master.width();
    f.buttons[panButton] = {first.x(), y, b, b};
    f.buttons[auxButton] = {first.x() + b, y, b, b};
    f.buttons[presetButton] = {masterRight, y, b, b};
    f.buttons[intercomButton] = {masterRight + b, y, b, b};

    addLabelsAndLights(f, false);
}

qreal knobSide(Style style, const ControlSurfaceGeometry& g, const DeviceInformation& device)
{
    const ChannelKnobGrid grid = channelKnobGrid(style, device.idiom);
    switch (style) {
    case Style::wide:
        return wideKnobSide(g, grid, device.anyShape);
    case Style::tall:
        return tallKnobSide(g, grid, device.anyShape);
    case Style::regular:
        return regularKnobSide(g, grid, device.anyShape);
    }
    return 0;
}

// A style and the knob side it takes from the room.
struct SizedStyle {
    Style style;
    qreal knobSide;
};

// The style the surface's width and the device call for; a room of any shape
// takes the style of the largest knobs, the first of regular, wide and tall on a tie.
SizedStyle surfaceStyle(const ControlSurfaceGeometry& g, const DeviceInformation& device)
{
    if (!device.anyShape) {
        const Style style = controlSurfaceLayoutStyle(g.bounds.width(), device);
        return {style, knobSide(style, g, device)};
    }
    SizedStyle best{Style::regular, knobSide(Style::regular, g, device)};
    for (Style style : {Style::wide, Style::tall}) {
        const qreal side = knobSide(style, g, device);
        if (side > best.knobSide)
            best = {style, side};
    }
    return best;
}

// The height of a surface whose knobs (and what stands between them) take
// `room`: past the smallest label room, a surface keeps a 4q-th of its height
// for the labels above and below them (channelLabelRoom).
qreal heightWithLabelRoom(qreal room)
{
    const qreal withSmallestLabelRoom = room + 2 * smallestHalfLabel;
    return withSmallestLabelRoom <= 4 * 2 * q * smallestHalfLabel ? withSmallestLabelRoom : room / (1 - 1 / (4 * q));
}

} // namespace

QMarginsF channelLabelRoom(qreal surfaceHeight)
{
    // Half a label is a twelfth of a knob, and no knob is taller than a
    // quarter of the surface.
    const qreal halfLabel = std::max(smallestHalfLabel, surfaceHeight / (4 * 2 * q));
    return {0, halfLabel, 0, halfLabel};
}

QSizeF controlSurfaceMinimumSize(qreal knobSide)
{
    const ChannelKnobGrid grid = channelKnobGrid(Style::regular, DeviceInformation::Idiom::pad);
    const qreal width = grid.columns * knobSide + (grid.columns - 1) * dv;
    // The rows, the master knob and the labels above them, as regularKnobSide shares the height.
    const qreal room = knobSide * (grid.rows + 1 / (2 * q) + masterScale) + (grid.rows - 1) * dh;
    return {width, heightWithLabelRoom(room)};
}

QSizeF wideControlSurfaceMinimumSize(qreal knobSide)
{
    const ChannelKnobGrid grid = channelKnobGrid(Style::wide, DeviceInformation::Idiom::pad);
    // The grid and the master knob beside it, as wideKnobSide keeps them inside the width.
    const qreal width = (grid.columns + masterScale) * knobSide + (grid.columns - 1) * dv;
    // A knob is its row's height less a spacing unit.
    const qreal rowHeight = knobSide / (1 - 1 / (q * grid.columns));
    return {width, heightWithLabelRoom(grid.rows * rowHeight + (grid.rows - 1) * dh)};
}

ControlSurfaceLayoutStyle controlSurfaceLayoutStyle(qreal surfaceWidth, const DeviceInformation& device)
{
    const bool asWideAsTheScreen = surfaceWidth >= device.screenWidth;
    if (device.isLandscape())
        return asWideAsTheScreen ? Style::wide : Style::regular;
    if (asWideAsTheScreen)
        return Style::regular;
    return surfaceWidth < tallWidthLimit ? Style::tall : Style::regular;
}

ChannelKnobGrid channelKnobGrid(ControlSurfaceLayoutStyle style, DeviceInformation::Idiom idiom)
{
    switch (style) {
    case Style::regular:
        return {4, 4};
    case Style::wide:
        return idiom == DeviceInformation::Idiom::pad ? ChannelKnobGrid{4, 4} : ChannelKnobGrid{8, 2};
    case Style::tall:
        return {2, 8};
    }
    return {};
}

ControlSurfaceFrames controlSurfaceFrames(const ControlSurfaceGeometry& geometry, const DeviceInformation& device)
{
    Frames frames;
    const SizedStyle sized = surfaceStyle(geometry, device);
    frames.style = sized.style;
    frames.contentSize = geometry.bounds.size();
    const ChannelKnobGrid grid = channelKnobGrid(frames.style, device.idiom);
    const qreal k = sized.knobSide;
    switch (frames.style) {
    case Style::wide:
        layOutWide(frames, geometry, grid, k);
        break;
    case Style::tall:
        layOutTall(frames, geometry, grid, k);
        break;
    case Style::regular:
        layOutRegular(frames, geometry, grid, k);
        break;
    }
    return frames;
}

std::optional<QRectF> ControlSurfaceElement::frameIn(const ControlSurfaceFrames& frames) const
{
    const auto at = [this](const auto& list) -> std::optional<QRectF> {
        if (index < 0 || static_cast<size_t>(index) >= list.size())
            return std::nullopt;
        return list[static_cast<size_t>(index)];
    };
    switch (kind) {
    case Kind::channelKnob:
        return at(frames.channelKnobs);
    case Kind::channelLabel:
        return at(frames.channelLabels);
    case Kind::masterKnob:
        return frames.masterKnob;
    case Kind::masterLabel:
        return frames.masterLabel;
    case Kind::button:
        return at(frames.buttons);
    case Kind::buttonLabel:
        return at(frames.buttonLabels);
    case Kind::presetLights:
        return frames.presetLights;
    }
    return std::nullopt;
}

} // namespace kestrow
