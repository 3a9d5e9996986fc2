/*
 * Makes the two line-drawn buttons on demand and moves them between the surface, their owner while
 * unused, and a navigation bar. A rebuild calls remove() and then install(); for a mere mixer
 * update follow() re-tints in place and returns false when a rebuild is needed. Which bar holds a
 * button is not stored: it is read from the button's parent. Clicks come out as this object's
 * signals.
 */
#include "screens/surface/SurfaceBarItems.h"

#include "drawing/StyleKit.h"
#include "shell/NavigationBar.h"
#include "viewmodel/SaveMixRules.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

#include <vector>

namespace kestrow {

namespace {

enum class Glyph { rename, saveMix };

// The strokes of each picture, in a square of side 1.
const std::vector<std::vector<QPointF>>& strokes(Glyph glyph)
{
    // A pencil over a writing line.
    static const std::vector<std::vector<QPointF>> pencil{
        {{0.30, 0.70}, {0.34, 0.56}, {0.62, 0.28}, {0.72, 0.38}, {0.44, 0.66}, {0.30, 0.70}},
        {{0.22, 0.80}, {0.78, 0.80}}};
    // An arrow into a tray, and the mark of a pop-over beside it.
    static const std::vector<std::vector<QPointF>> save{{{0.40, 0.20}, {0.40, 0.56}},
                                                       {{0.28, 0.44}, {0.40, 0.56}, {0.52, 0.44}},
                                                       {{0.18, 0.62}, {0.18, 0.78}, {0.62, 0.78}, {0.62, 0.62}},
                                                       {{0.76, 0.46}, {0.84, 0.54}, {0.92, 0.46}}};
    return glyph == Glyph::rename ? pencil : save;
}

// A bar button drawn as a small line picture in its tint (the palette's button text).
class GlyphButton final : public QToolButton {
public:
    GlyphButton(Glyph glyph, QWidget* parent) : QToolButton(parent), glyph_(glyph) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // Cleared so that the style writes no caption under the picture.
        option.text.clear();
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal side = height();
        // Centres the unit square: a button 48 wide and 32 high gets a side of 32 and a shift of
        // 8.
        painter.translate((width() - side) / 2, 0);
        painter.scale(side, side);
        // The pen is scaled along with the picture, so 2 / side comes out as 2 pixels at any
        // height.
        painter.setPen(QPen(palette().color(QPalette::ButtonText), 2 / side, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        for (const std::vector<QPointF>& stroke : strokes(glyph_))
            painter.drawPolyline(stroke.data(), int(stroke.size()));
    }

private:
    Glyph glyph_;
};

void tint(QToolButton& button, const QColor& color)
{
    // An equal colour returns early, which spares the palette change and the repaint it brings.
    if (button.palette().color(QPalette::ButtonText) == color)
        return;
    QPalette palette = button.palette();
    palette.setColor(QPalette::ButtonText, color);
    button.setPalette(palette);
}

} // namespace

SurfaceBarItems::SurfaceBarItems(QWidget& surface) : QObject(&surface), surface_(surface) {}

QToolButton* SurfaceBarItems::renameMixerButton()
{
    // The QPointer turns null if the button is destroyed along with its parent, so the next call
    // makes a new one, tint included.
    if (!rename_) {
        rename_ = makeButton(int(Glyph::rename), tr("Rename Mixer"), &SurfaceBarItems::renameRequested);
        tint(*rename_, StyleKit::darkGray());
    }
    return rename_;
}

QToolButton* SurfaceBarItems::saveMixButton()
{
    if (!saveMix_)
        saveMix_ = makeButton(int(Glyph::saveMix), tr("Save Mix"), &SurfaceBarItems::saveMixRequested);
    return saveMix_;
}

QColor SurfaceBarItems::saveMixTint()
{
    // Creates the button if need be, so the tint can be asked for before any install().
    return saveMixButton()->palette().color(QPalette::ButtonText);
}

void SurfaceBarItems::remove(NavigationBar* bar)
{
    for (QToolButton* button : {renameMixerButton(), saveMixButton()}) {
        // The holder is found through the parent, so unpinning must come before the setParent()
        // below. It may be another bar than the one passed in, whose indent is then left alone.
        if (auto* holder = qobject_cast<NavigationBar*>(button->parentWidget()))
            holder->unpin(button);
        button->hide();
        button->setParent(&surface_);
    }
    if (bar)
        bar->setLargeTitleIndent(0);
}

void SurfaceBarItems::install(NavigationBar& bar, const Mixer& mixer)
{
    // Tinted even when the mixer does not offer the button, so its colour is current whenever it
    // is shown.
    tintSaveMix(mixer);
    bar.setLargeTitleIndent(largeTitleIndent);
    bar.pinToBottomCorner(renameMixerButton(), Qt::LeftEdge, renameSize);
    // This only adds: a save button pinned for an earlier mixer stays until remove() takes it off.
    if (offersSaveMix(mixer))
        bar.pinToBottomCorner(saveMixButton(), Qt::RightEdge, saveMixSize);
}

bool SurfaceBarItems::follow(const Mixer& mixer)
{
    auto* bar = qobject_cast<NavigationBar*>(renameMixerButton()->parentWidget());
    // The bar must already show just what the mixer offers. If save mix is pinned and the new
    // mixer's firmware is too old, false differs from true and the caller has to rebuild.
    if (!bar || offersSaveMix(mixer) != (saveMixButton()->parentWidget() == bar))
        return false;
    tintSaveMix(mixer);
    return true;
}

bool SurfaceBarItems::offersSaveMix(const Mixer& mixer)
{
    // A mixer with no known firmware is judged as a default Firmware.
    return mixer.firmware.value_or(Firmware{}) >= Mixer::v5_FW_MIN_VERSION;
}

void SurfaceBarItems::tintSaveMix(const Mixer& mixer)
{
    tint(*saveMixButton(), saveMixButtonTint(mixer.mix) == SaveMixTint::panIndicator ? StyleKit::panIndicator()
                                                                                      : StyleKit::darkGray());
}

// The glyph travels as an int because its enum is private to this source file.
QToolButton* SurfaceBarItems::makeButton(int glyph, const QString& tip, void (SurfaceBarItems::*clicked)())
{
    auto* button = new GlyphButton(Glyph(glyph), &surface_);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    // Starts hidden, since it is a child of the surface and would otherwise appear there along
    // with it.
    button->hide();
    connect(button, &QToolButton::clicked, this, clicked);
    return button;
}

} // namespace kestrow
