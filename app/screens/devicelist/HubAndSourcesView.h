#pragma once

#include "screens/devicelist/HubButton.h"

#include <QImage>
#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace kestrow {

// A header button that takes a drag of connected mixers: its border lights
// while a drag hovers over it, and a drop hands over the mixers' ids.
class GroupDropTarget final : public QPushButton {
    Q_OBJECT
public:
    GroupDropTarget(const QString& title, const QColor& color, QWidget* parent = nullptr);

    // What a drop of these mixer ids does.
    std::function<void(const std::vector<std::uint16_t>& ids)> dropped;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The header of the device list: the hub button, and while mixers are dragged
// the NEW GROUP and UNGROUP targets over its left and right halves. Without a
// connected hub the button is grey and takes no taps.
class HubAndSourcesView final : public QWidget {
    Q_OBJECT
public:
    enum class State { viewing, deactivated, reordering };

    HubAndSourcesView(QImage connectedIcon, QImage disconnectedIcon, QWidget* parent = nullptr);

    State currentState() const { return state_; }
    // Setting the state it has changes nothing.
    void setState(State state);

    HubButton* hubSettingsButton() const { return hubButton_; }
    GroupDropTarget* newGroupButton() const { return newGroup_; }
    GroupDropTarget* ungroupButton() const { return ungroup_; }

signals:
    void hubSettingsButtonTapped();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyState();
    void placeGroupButtons();

    QImage connectedIcon_;
    QImage disconnectedIcon_;
    HubButton* hubButton_;
    GroupDropTarget* newGroup_;
    GroupDropTarget* ungroup_;
    State state_ = State::deactivated;
};

} // namespace kestrow
