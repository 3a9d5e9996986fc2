/*
 * Shows one input channel as an editable name, a stereo switch and labels for its number and mode.
 * Channel data comes in through setChannel, and editedChannel reads the user's version back from
 * the widgets. The switch is the source for the mode display, so code that changes it calls
 * updateModeDisplay afterwards. A delegate is told of stereo toggles and is asked for the held
 * channel when Escape abandons a name edit.
 */
#include "screens/channelnames/InputChannelCell.h"

#include "layout/CellLayouts.h"
#include "screens/channelnames/ChannelNameValidator.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/ViewLayout.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace kestrow {

InputChannelCell::InputChannelCell(QWidget* parent)
    : QWidget(parent)
    , channelIndicator_(new QLabel(this))
    , nameField_(new QLineEdit(this))
    , modeIndicator_(new QLabel(this))
    , modeToggleSwitch_(new ToggleSwitch(this))
{
    // A fixed-width font keeps the numbers aligned from cell to cell, at the size of the cell's
    // own font.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(font().pointSizeF());
    channelIndicator_->setFont(digits);
    channelIndicator_->setStyleSheet(QStringLiteral("color: white;"));

    QFont nameFont = nameField_->font();
    nameFont.setPixelSize(20);
    nameField_->setFont(nameFont);
    nameField_->setClearButtonEnabled(true);
    // The limit is 9 bytes, not characters: four letters of two bytes each fit with 8, while a
    // fifth makes 10 and is refused.
    nameField_->setValidator(new ChannelNameValidator(nameField_));
    nameField_->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: rgb(48, 26, 51); "
                                             "border-radius: 5px; padding: 2px 6px; }"));

    QFont small = modeIndicator_->font();
    small.setPointSizeF(small.pointSizeF() - 1);
    modeIndicator_->setFont(small);
    modeIndicator_->setAlignment(Qt::AlignCenter);

    // The filter sees key presses before the name field does, which lets Escape be handled here.
    nameField_->installEventFilter(this);

    connect(modeToggleSwitch_, &ToggleSwitch::clicked, this, &InputChannelCell::toggleStereo);
    setMinimumHeight(44);
}

void InputChannelCell::setChannel(const InputChannel& channel, int totalChannels)
{
    // A name the user is typing is not taken from under the keys.
    showChannel(channel, nameField_->hasFocus() && nameField_->isModified());
    // Numbers count from 0. With 16 channels, 15 is the last, and 14 counts as last too when it is
    // stereo, because channel 15 then hides its field.
    const std::int64_t n = channel.channelNumber;
    // The first channel of the last pair is the last with a field when the pair is stereo.
    returnKeyIsDone_ = n == totalChannels - 1 || (n == totalChannels - 2 && channel.mode == ChannelMode::stereo);
}

void InputChannelCell::showChannel(const InputChannel& channel, bool keepsTypedName)
{
    // Stored before updateModeDisplay runs, which needs the new number to tell whether this is the
    // second channel of a pair.
    channel_ = channel;
    const std::int64_t n = channel.channelNumber;
    channelIndicator_->setText(QStringLiteral("CH %1").arg(n + 1));
    modeToggleSwitch_->setOn(boolValue(channel.mode), false);
    updateModeDisplay();
    nameField_->setPlaceholderText(QStringLiteral("CHANNEL %1").arg(n + 1));
    if (!keepsTypedName)
        nameField_->setText(channel.name.value_or(QString()));
}

void InputChannelCell::setStereo(bool stereo)
{
    modeToggleSwitch_->setOn(stereo, true);
    updateModeDisplay();
}

// The name is the field's text even when that is empty, so an emptied field gives an empty name
// and not a missing one. Before a channel has been set the number is -1.
InputChannel InputChannelCell::editedChannel() const
{
    InputChannel edited;
    edited.name = nameField_->text();
    edited.mode = channelModeFromFlag(modeToggleSwitch_->isOn());
    edited.channelNumber = channel_ ? channel_->channelNumber : -1;
    return edited;
}

// The delegate goes first, as it may set this cell's switch again; the display then follows the
// switch as it stands afterwards.
void InputChannelCell::toggleStereo()
{
    if (delegate_)
        delegate_->inputChannelCellDidToggleStereo(*this);
    updateModeDisplay();
}

void InputChannelCell::updateModeDisplay()
{
    const ChannelMode mode = channelModeFromFlag(modeToggleSwitch_->isOn());
    modeIndicator_->setText(titleString(mode));
    modeIndicator_->setStyleSheet(QStringLiteral("color: %1;").arg(titleColor(mode).name()));
    // Pairs start at even numbers, so in stereo channel 3, shown as CH 4, is the second of its
    // pair. It keeps its labels but loses its name field and switch, and mouse events pass through
    // it to what lies beneath.
    const bool secondOfPair = modeToggleSwitch_->isOn() && channel_ && channel_->channelNumber % 2 == 1;
    setAttribute(Qt::WA_TransparentForMouseEvents, secondOfPair);
    nameField_->setVisible(!secondOfPair);
    modeToggleSwitch_->setVisible(!secondOfPair);
}

// Escape abandons the edit: the channel as the session holds it comes back, so
// ending the editing hands nothing over.
bool InputChannelCell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != nameField_ || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
        return QWidget::eventFilter(watched, event);
    // The delegate's channel is preferred, since this cell's own copy can be older than the
    // session. If neither exists the field is emptied.
    if (const std::optional<InputChannel> held = delegate_ ? delegate_->heldChannel(*this) : channel_)
        showChannel(*held, false);
    else
        nameField_->clear();
    // Cleared before the signal, so a listener that checks the field finds no edit waiting.
    nameField_->setModified(false);
    emit nameEditAbandoned();
    // The key press is used up here and does not go on to the name field or its parents.
    return true;
}

void InputChannelCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A fresh layout each pass, so the frames follow the current size.
    InputChannelTableCellLayout<ViewLayout> layout(ViewLayout{channelIndicator_}, ViewLayout{nameField_},
                                                   ViewLayout{modeIndicator_}, ViewLayout{modeToggleSwitch_});
    // The four widgets are children of the cell, so frames worked out from its own rectangle apply
    // to them directly.
    layout.layout(QRectF(rect()));
}

} // namespace kestrow
