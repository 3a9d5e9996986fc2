#pragma once

#include "model/InputChannel.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace kestrow {

class InputChannelCell;
class ToggleSwitch;

class InputChannelCellDelegate {
public:
    virtual ~InputChannelCellDelegate() = default;

    // The user flipped the cell's stereo switch; the cell shows its new mode afterwards.
    virtual void inputChannelCellDidToggleStereo(InputChannelCell& cell) = 0;
    // The cell's channel as the session holds it now, which an abandoned edit
    // puts back: news of it may still wait while the user types.
    virtual std::optional<InputChannel> heldChannel(const InputChannelCell& cell) const = 0;
};

// One row of the input channel names: "CH n", the name, the mode and the
// stereo switch. The second channel of a stereo pair hides its name and
// switch: the pair is named and switched from its first channel.
class InputChannelCell final : public QWidget {
    Q_OBJECT
public:
    explicit InputChannelCell(QWidget* parent = nullptr);

    const std::optional<InputChannel>& channel() const { return channel_; }
    // Shows the channel; `totalChannels` decides whether Return ends the editing.
    void setChannel(const InputChannel& channel, int totalChannels);
    void setDelegate(InputChannelCellDelegate* delegate) { delegate_ = delegate; }

    // Moves the switch without telling the delegate.
    void setStereo(bool stereo);

    // The channel as the user has it now: the field's name and the switch's mode.
    InputChannel editedChannel() const;

    QLabel* channelIndicator() const { return channelIndicator_; }
    QLineEdit* nameField() const { return nameField_; }
    QLabel* modeIndicator() const { return modeIndicator_; }
    ToggleSwitch* modeToggleSwitch() const { return modeToggleSwitch_; }
    // The last channel with a name field: Return there ends the editing.
    bool returnKeyIsDone() const { return returnKeyIsDone_; }

signals:
    // Escape in the name field put the held name back; the field has let the keys go.
    void nameEditAbandoned();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showChannel(const InputChannel& channel, bool keepsTypedName);
    void toggleStereo();
    void updateModeDisplay();

    std::optional<InputChannel> channel_;
    InputChannelCellDelegate* delegate_ = nullptr;
    QLabel* channelIndicator_;
    QLineEdit* nameField_;
    QLabel* modeIndicator_;
    ToggleSwitch* modeToggleSwitch_;
    bool returnKeyIsDone_ = false;
};

} // namespace kestrow
