#pragma once

#include "screens/channelsource/ChannelSourceItemModel.h"
#include "viewmodel/ChannelSelectionControllerProtocol.h"
#include "viewmodel/RenameContracts.h"

#include "widgets/FloatingPanel.h"

#include <QPointer>

class QAbstractButton;
class QListView;
class QPushButton;

namespace kestrow {

class AlertDialog;
class SubmixSelectionCell;

// What the chooser asks of the screen that opened it.
class ChannelSourcePopupDelegate {
public:
    virtual ~ChannelSourcePopupDelegate() = default;
    // The knob now plays `source`; none clears it.
    virtual void channelSourceSelected(const std::optional<MapsToKnob>& source) = 0;
    virtual void expandSubmix(const Submix& submix) = 0;
    virtual void deleteSubmix(const Submix& submix) = 0;
};

// The knob-source chooser: a 400 by 400 pop-over pointing at the knob's
// label, listing the hubs' input channels or the stored submixes. A tap on a
// row makes it the knob's source, or clears the source when it already is
// one; a submix row opens to rename, expand or delete its submix. It opens
// with the keys on the list, where Up and Down move an outlined row (from the
// knob's input; before one, the whole list is outlined), Return or Space taps
// it and Left and Right change the list; Tab and Shift+Tab go between the
// list and the segment shown, whose Left and Right change it, as between
// radio buttons. On a submix row the Menu key or Shift+F10 opens or
// closes it, where Tab and Shift+Tab outline its actions for Return or Space
// instead; F2 renames it and Delete deletes it, each through the button the
// mouse would press. It stays open until the user closes it (a click
// elsewhere in the window, or Escape), and follows the session while it
// exists.
class ChannelSourcePopup final : public FloatingPanel,
                                 public ChannelSelectionControllerProtocol,
                                 public RenamesSubmixProtocol {
    Q_OBJECT
public:
    static constexpr QSize preferredSize{400, 400};

    // A floating panel over `window`.
    ChannelSourcePopup(Coordinator& coordinator, QWidget& window);
    ~ChannelSourcePopup() override;

    void setDelegate(ChannelSourcePopupDelegate* delegate) { delegate_ = delegate; }

    // Opens on the knob of `mixer`, pointing at `anchor`, below it or, where
    // the window leaves no room, above it.
    void present(const Mixer& mixer, int knobIndex, QWidget& anchor);
    QWidget* anchor() const { return anchor_; }

    void showSegment(ChannelSourceSegment segment);
    QPushButton& segmentButton(ChannelSourceSegment segment) const;

    int rowCount() const;
    QWidget* cellForRow(int row) const;
    QListView& list() const { return *list_; }

    void reloadData() override;
    void renameSubmix(const Submix& submix, std::function<void(const Submix&)> completion) override;

    // The row the keys are on, if any, and its outline (around the row's
    // outlined action while it has one), shown while the list has the keys.
    std::optional<int> keyRow() const { return keyRow_; }
    QWidget& keyRowOutline() const { return *keyRowOutline_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void takeListKey(const QKeyEvent& event);
    void setKeyRow(std::optional<int> row);
    SubmixSelectionCell* keySubmixCell() const;
    QAbstractButton* keyActionButton() const;
    void stepKeyAction(int step);
    void placeKeyRowOutline();
    void makeMissingCells();
    void refreshCells(int first, int last);
    int rowOf(QWidget* cell) const;
    void rowTapped(QWidget* cell);
    void dropdownTapped(QWidget* cell);
    void renameTapped(QWidget* cell);
    void expandTapped(QWidget* cell);
    void deleteTapped(QWidget* cell);
    std::optional<Submix> submixOfCell(QWidget* cell) const;

    ChannelSourcePopupDelegate* delegate_ = nullptr;
    QPushButton* inputs_;
    QPushButton* submixes_;
    QListView* list_;
    ChannelSourceItemModel rows_;
    SectionedTableCalculator<int, ChannelSourceRow> calculator_;
    std::optional<ChannelSelectionModel> shown_;
    QPointer<QWidget> anchor_;
    std::optional<int> keyRow_;
    std::optional<int> keyAction_;   // of the key row's open actions, in their order
    QWidget* keyRowOutline_;
};

} // namespace kestrow
