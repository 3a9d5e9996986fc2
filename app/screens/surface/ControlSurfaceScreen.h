#pragma once

#include "drawing/KnobImageCache.h"
#include "layout/ControlSurfaceLayout.h"
#include "screens/surface/ButtonCell.h"
#include "screens/surface/ChannelKnobCell.h"
#include "screens/surface/MasterKnobCell.h"
#include "screens/surface/SurfacePresenter.h"
#include "shell/MixerDetail.h"
#include "viewmodel/DeviceInterfaceScreenContract.h"
#include "viewmodel/RenameContracts.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QToolButton;

namespace kestrow {

class ChannelLabelView;
class MasterLabelView;
class ButtonLabelView;
class PresetLightsCell;
class SurfaceSubmixActions;
class SurfaceBarItems;

// The mixer control surface, the detail column's bottom screen: one mixer's
// sixteen channel knobs, master knob, PAN, AUX, PRESET and INTERCOM buttons
// and preset lights, laid out in the regular, wide or tall style by the
// surface's size. It turns what the user does into intents for the
// coordinator and follows the mixer through the contract's diffs. Without a
// mixer it shows its empty state.
class ControlSurfaceScreen final : public QWidget,
                                   public DeviceInterfaceScreenContract,
                                   public RenamesMixerProtocol,
                                   public MixerDetail,
                                   private ChannelKnobCellDelegate,
                                   private MasterKnobCellDelegate,
                                   private ButtonCellDelegate {
    Q_OBJECT
public:
    using ButtonType = MixerButton::ButtonType;

    explicit ControlSurfaceScreen(Coordinator& coordinator,
                                  std::unique_ptr<SurfacePresenter> presenter = std::make_unique<WidgetSurfacePresenter>(),
                                  QWidget* parent = nullptr);
    ~ControlSurfaceScreen() override;

    // MixerDetail: the mixer a user opened, or none.
    void showMixer(const std::optional<Mixer>& mixer) override;

    // Room for the word that no mixer is open, however narrow the window,
    // and with a mixer for knobs whose channel titles stay readable, where the
    // screen has the room.
    QSize minimumSizeHint() const override;
    // A channel title's size, in pixels, on the smallest surface.
    static constexpr int readableTitlePixels = 9;

    // The contract's cell lookups.
    ChannelKnobCellContract* channelKnobCell(int index) override;
    ChannelLabelProtocol* channelLabelView(int index) override;
    MasterKnobCellContract* masterKnobCell() override;
    MasterLabelProtocol* masterLabelView() override;
    ButtonCellContract* panButtonCell() override;
    ButtonCellContract* auxButtonCell() override;
    PresetLightsCellContract* presetLightsCell() override;
    ButtonCellContract* intercomButtonCell() override;
    void mixerNameDidChange() override;
    void modelChangesApplied() override;

    // RenamesMixerProtocol: asks for the new name in the "Rename Mixer" alert.
    void renameMixer(const Mixer& mixer, std::function<void(const Mixer&)> completion) override;

    // The PRESET button's sheets.
    void presentPresetOptions();

    // The widgets, for the tour and the tests.
    [[nodiscard]] ChannelKnobCell& channelKnob(int index) const { return *knobs_.at(std::size_t(index)); }
    [[nodiscard]] ChannelLabelView& channelLabel(int index) const { return *channelLabels_.at(std::size_t(index)); }
    [[nodiscard]] MasterKnobCell& masterKnob() const { return *master_; }
    [[nodiscard]] MasterLabelView& masterLabel() const { return *masterLabel_; }
    [[nodiscard]] const KnobImageCache& knobImages() const { return knobImages_; }
    [[nodiscard]] ButtonCell& button(ButtonType type) const { return *buttons_.at(std::size_t(type)); }
    [[nodiscard]] PresetLightsCell& presetLights() const { return *presetLights_; }
    // The bar's rename and save-mix buttons (kept off the bar while the
    // surface is not on a navigation stack's screen).
    [[nodiscard]] QToolButton* renameMixerButton() const;
    [[nodiscard]] QToolButton* saveMixButton() const;
    [[nodiscard]] QColor saveMixTint() const;
    [[nodiscard]] std::optional<ControlSurfaceLayoutStyle> layoutStyle() const { return style_; }
    // The knob-source chooser and the save-mix pop-over.
    [[nodiscard]] SurfaceSubmixActions& submixActions() const { return *submixActions_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void channelKnobCellChanged(const MixerChannelKnob& knob, ContinuousChange change, ChannelKnobCell& cell) override;
    void masterKnobCellChanged(const MixerMasterKnob& knob, ContinuousChange change) override;
    void buttonCellPressed(ButtonCell& cell) override;
    void buttonCellReleased(ButtonCell& cell) override;
    void buttonCellCancelled(ButtonCell& cell) override;

    void endIntercom(Mixer mixer);
    void presentSaveOptions();
    void presentRecallOptions();
    void presentPresetSheet(const QString& title, const QString& action, void (ControlSurfaceScreen::*choose)(int));
    void savePreset(int preset);
    void recallPreset(int preset);
    // Shown on a later turn of the event loop, after the event that asked for it.
    void later(std::function<void()> step);

    void layOut();
    void showSurface(bool shown);
    // The most the surface may take on its screen while shown.
    std::optional<QSize> roomOnScreen() const;
    // The bar: the split view's display-mode button beside the back button,
    // and the rename and save-mix buttons for the mixer shown.
    void updateNavigationItems();
    void removeNavigationItems();
    void connectSubmixActions();

    std::unique_ptr<SurfacePresenter> presenter_;
    // The knobs' drawings, kept as images for all seventeen knobs.
    KnobImageCache knobImages_;
    std::array<ChannelKnobCell*, ControlSurfaceFrames::channelKnobCount> knobs_{};
    std::array<ChannelLabelView*, ControlSurfaceFrames::channelKnobCount> channelLabels_{};
    MasterKnobCell* master_;
    MasterLabelView* masterLabel_;
    std::array<ButtonCell*, ControlSurfaceFrames::buttonCount> buttons_{};
    std::array<ButtonLabelView*, ControlSurfaceFrames::buttonCount> buttonLabels_{};
    PresetLightsCell* presetLights_;
    QLabel* emptyState_;
    SurfaceBarItems* barItems_;
    SurfaceSubmixActions* submixActions_;
    std::optional<ControlSurfaceLayoutStyle> style_;
    bool intercomHeld_ = false;
};

} // namespace kestrow
