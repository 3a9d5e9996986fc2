#pragma once

#include "viewmodel/MixerLockoutsControllerProtocol.h"

#include <QWidget>

#include <array>

namespace kestrow {

class ToggleSwitch;

// One mixer's eleven lockouts: front-panel buttons and knobs locked, presets
// write-protected. A switch sends its lock or unlock through the delegate and
// follows the mixer's own reports.
class MixerLockoutsScreen final : public QWidget, public MixerLockoutsControllerProtocol {
    Q_OBJECT
public:
    static constexpr int rowCount = 11;

    explicit MixerLockoutsScreen(Coordinator& coordinator, QWidget* parent = nullptr);
    ~MixerLockoutsScreen() override;

    // Shows the mixer's lockouts, titled after it; none changes nothing.
    void showMixer(const std::optional<Mixer>& mixer);

    // In the order of the model's fields.
    ToggleSwitch* lockoutSwitch(int row) const { return switches_.at(std::size_t(row)); }

    void modelDidChange(const Diff& diff) override;

private:
    void switchToggled(int row, bool on);

    std::array<ToggleSwitch*, rowCount> switches_{};
};

} // namespace kestrow
