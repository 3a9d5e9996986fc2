#pragma once

#include "model/Mixer.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace kestrow {

// What the control surface puts in its navigation bar: the rename button,
// the mixer's name, and the save-mix button, shown for mixers of firmware 5.0
// and newer and tinted green exactly when the mix can be saved as a submix.
class SurfaceTitleView final : public QWidget {
    Q_OBJECT
public:
    explicit SurfaceTitleView(QWidget* parent = nullptr);

    // Shows the mixer's name and buttons; none shows the bare bar.
    void setMixer(const std::optional<Mixer>& mixer);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QToolButton* renameButton() const { return rename_; }
    [[nodiscard]] QToolButton* saveMixButton() const { return saveMix_; }
    [[nodiscard]] QColor saveMixTint() const;

signals:
    void renameRequested();
    void saveMixRequested();

private:
    QToolButton* rename_;
    QLabel* title_;
    QToolButton* saveMix_;
};

} // namespace kestrow
