#pragma once

#include "viewmodel/SaveMixRules.h"
#include "widgets/FloatingPanel.h"

namespace kestrow {

class SubmixSelectionActionButton;

// The save-mix pop-over under the surface's Save Mix button: one button,
// "Save Mix as Submix" in blue when the mix can become a submix, struck
// through otherwise, with the reason on the line below. It opens with the
// keys on the button. A tap on the active button closes the pop-over, then
// says `saveSelected`. Made for one showing: it deletes itself once closed.
class SaveMixPopup final : public FloatingPanel {
    Q_OBJECT
public:
    static constexpr QSize preferredSize{380, 88};

    SaveMixPopup(SubmixState state, QWidget& window);

    SubmixState state() const { return state_; }
    SubmixSelectionActionButton& saveButton() const { return *button_; }

    // Opens under the left half of `anchor`.
    void present(QWidget& anchor);

signals:
    void saveSelected();

private:
    const SubmixState state_;
    SubmixSelectionActionButton* button_;
};

} // namespace kestrow
