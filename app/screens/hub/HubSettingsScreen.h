#pragma once

#include "screens/hub/HubSettingsView.h"
#include "viewmodel/HubInfoControllerProtocol.h"
#include "widgets/AlertDialog.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class QPushButton;

namespace kestrow {

class HubInfoControllerDelegate;
class InputChannelsTable;

// The hub screen: the hubs of the chain with their status, statistics and
// live meters page by page, identify, and the input channel names below.
// Leaving it turns identify off and returns every hub's meters to its first
// bank; back on screen, it asks the hub again for the page it shows.
class HubSettingsScreen final : public QWidget, public HubInfoControllerProtocol, public HubSettingsViewDelegate {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds meterDataAnimation{500};
    static constexpr std::chrono::milliseconds pageChangeAnimation{100};

    explicit HubSettingsScreen(Coordinator& coordinator, QWidget* parent = nullptr);
    ~HubSettingsScreen() override;

    // The receiver of identify requests and page changes; the coordinator unless set otherwise.
    void setDelegate(HubInfoControllerDelegate* delegate) { delegate_ = delegate; }

    HubSettingsView* hubView() const { return hubView_; }
    InputChannelsTable* inputChannelsTable() const { return inputChannelsTable_; }
    QPushButton* identifyButton() const { return identifyButton_; }
    // The flashing alert, or the one saying the command was not sent.
    AlertDialog* identifyAlert() const { return identifyAlert_; }
    std::optional<int> displayedHubNum() const { return displayedHubNum_; }

    // Identifies the displayed hub until the alert's Stop.
    void identifyHub();
    void animateMeters(std::chrono::milliseconds duration);

    void modelDidChange(const Hub::Diff& diff, int slot) override;
    void metersPageDidChange() override;
    void displayedHubChanged(int positionInHubChain) override { setDisplayedHubNum(positionInHubChain); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setDisplayedHubNum(int hub);
    void refreshIdentifyAvailability();
    void showStatistics(const Hub& hub);
    // Identify off and the first meter bank, on every hub, each once.
    void resetHubs();

    Coordinator& coordinator_;
    HubInfoControllerDelegate* delegate_;
    InputChannelsTable* inputChannelsTable_;
    HubSettingsView* hubView_;
    QPushButton* identifyButton_;
    QPointer<AlertDialog> identifyAlert_;
    std::optional<int> displayedHubNum_;
    bool hubsReset_ = false;   // left since the page was last asked for
};

} // namespace kestrow
