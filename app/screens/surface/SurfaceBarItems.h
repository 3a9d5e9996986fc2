#pragma once

#include "model/Mixer.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSize>

class QToolButton;
class QWidget;

namespace kestrow {

class NavigationBar;

// The control surface's two buttons in its navigation bar: rename, in the
// bar's bottom leading corner, and save mix, in the bottom trailing corner for
// mixers of firmware 5.0 and newer, green exactly when the mix can be saved as
// a submix. They are made once, belong to the surface while off the bar, and
// are put back on the bar of the moment at every rebuild.
class SurfaceBarItems final : public QObject {
    Q_OBJECT
public:
    static constexpr QSize renameSize{32, 32};
    static constexpr QSize saveMixSize{48, 32};
    // The large title starts clear of the rename button.
    static constexpr int largeTitleIndent = 24;

    explicit SurfaceBarItems(QWidget& surface);

    QToolButton* renameMixerButton();
    QToolButton* saveMixButton();
    QColor saveMixTint();

    // Takes both buttons off `bar` (none: whatever bar holds them) and clears its title indent.
    void remove(NavigationBar* bar);
    // Puts the buttons that `mixer` has on `bar`.
    void install(NavigationBar& bar, const Mixer& mixer);
    // Re-tints the buttons on the bar for `mixer`, leaving the bar as it is;
    // false when they are off the bar or `mixer` has other buttons, which
    // takes install().
    bool follow(const Mixer& mixer);

signals:
    void renameRequested();
    void saveMixRequested();

private:
    static bool offersSaveMix(const Mixer& mixer);
    void tintSaveMix(const Mixer& mixer);
    // `glyph` picks the picture the button draws.
    QToolButton* makeButton(int glyph, const QString& tip, void (SurfaceBarItems::*clicked)());

    QWidget& surface_;
    QPointer<QToolButton> rename_;
    QPointer<QToolButton> saveMix_;
};

} // namespace kestrow
