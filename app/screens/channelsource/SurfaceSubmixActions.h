#pragma once

#include "screens/channelsource/ChannelSourcePopup.h"
#include "screens/savemix/SaveMixPopup.h"
#include "viewmodel/SubmixEditing.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace kestrow {

class DeviceInterfaceScreenContract;

// What the control surface does with submixes and knob sources: it opens
// the source chooser on a knob's label and the save-mix pop-over under the
// Save Mix button, and carries out what the user chose there through the
// surface's delegate (the coordinator) and the store. Questions and errors
// are alerts over the surface's window.
class SurfaceSubmixActions final : public QObject, private ChannelSourcePopupDelegate {
    Q_OBJECT
public:
    SurfaceSubmixActions(Coordinator& coordinator, DeviceInterfaceScreenContract& surface, QWidget& view);
    ~SurfaceSubmixActions() override;

    // Knob `knobIndex`'s source, chosen in the pop-over that points at `label`;
    // only for mixers of firmware 5.0 and newer.
    void chooseSource(int knobIndex, QWidget& label);
    // The save-mix pop-over under `button`, for the mix shown now.
    void offerSaveMix(QWidget& button);
    // Closes both pop-overs, as the surface leaves the mixer they were opened on.
    void closePopOvers();

    // Made on the first label tap, then kept.
    ChannelSourcePopup* sourcePopup() const { return sourcePopup_; }
    SaveMixPopup* saveMixPopup() const { return saveMixPopup_; }

private:
    void channelSourceSelected(const std::optional<MapsToKnob>& source) override;
    void expandSubmix(const Submix& submix) override;
    void deleteSubmix(const Submix& submix) override;

    void performDeletion(const Submix& submix);
    void createSubmixFromCurrentMix();
    void storeNamedSubmix(const Submix& submix);
    void tellSubmixStaysHere(const Submix& submix, std::size_t submixesHeld);
    void askToUseNewSubmix(const Submix& submix);
    void useNewSubmix(const Submix& submix);
    void showStoreError(const QString& title, const StoreError& error);
    QWidget* dialogParent() const;

    Coordinator& coordinator_;
    DeviceInterfaceScreenContract& surface_;
    QWidget& view_;
    SubmixEditing editing_;
    QPointer<ChannelSourcePopup> sourcePopup_;
    QPointer<SaveMixPopup> saveMixPopup_;
    int sourceKnob_ = -1;   // the knob of the label the chooser points at
};

} // namespace kestrow
