#pragma once

#include "model/Firmware.h"
#include "viewmodel/AppSettingsControllerProtocol.h"
#include "viewmodel/MixerFirmwareRow.h"
#include "viewmodel/MixerVersionPoll.h"

#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace kestrow {

class DetailButton;
class FirmwareDownloadController;
class ToggleSwitch;

struct AppSettingsOptions {
    // The firmware server's firmware folder, asked for the version on offer.
    QUrl firmwareServerUrl;
    // The update prompt for the version found (none before any was found).
    std::function<QWidget*(std::optional<Firmware>)> makeUpdatePrompt{};
    // The survey of the mixers' versions: two requests a second, for at most 30 s.
    MixerVersionPoll::Settings survey{};
};

// The application settings: the mixer firmware row (is newer firmware on
// offer for the connected mixers?), which leads to the update prompt, and the
// stored switches: keep the screen awake, and either take the hub's channel
// names (hubs of 5.0 and newer) or sync the mixers' stereo links (older hubs);
// and the tutorial row, which leads to the tutorial.
// Each appearance searches for firmware again; a search never overlaps
// another's survey and stops with the screen.
class AppSettingsScreen final : public QWidget, public AppSettingsControllerProtocol {
    Q_OBJECT
public:
    AppSettingsScreen(Coordinator& coordinator, AppSettingsOptions options, QWidget* parent = nullptr);
    ~AppSettingsScreen() override;

    // The firmware row's search: the version on offer, the mixers' versions, the count.
    void searchForFirmwareUpdates();
    void firmwareRowTapped();
    void networkErrorDetailTapped();

    std::optional<Firmware> latestFirmwareVersion() const { return latestFirmwareVersion_; }
    mixer_firmware_row::State firmwareRowState() const { return rowState_; }

    // The parts a test or the tour looks at.
    QPushButton* firmwareRow() const { return firmwareRow_; }
    QLabel* firmwareRowLabel() const { return firmwareLabel_; }
    DetailButton* networkErrorDetailButton() const { return detail_; }
    ToggleSwitch* screenLockSwitch() const { return screenLock_; }
    ToggleSwitch* autoNamingSwitch() const { return autoNaming_; }
    ToggleSwitch* syncLinksSwitch() const { return syncLinks_; }
    QWidget* autoNamingRow() const { return autoNamingRow_; }
    QWidget* linkSyncRow() const { return linkSyncRow_; }
    QLabel* autoNamingDescriptionLabel() const { return autoNamingDescription_; }
    QPushButton* tutorialRow() const { return tutorialRow_; }
    MixerVersionPoll& survey() const { return *survey_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showRow(mixer_firmware_row::State state, int outOfDate = 0);
    void updateMixerFirmwareCell();
    void updateSwitchRows();
    // The switches as the settings are held now.
    void showSettings();

    AppSettingsOptions options_;
    FirmwareDownloadController* downloader_;
    MixerVersionPoll* survey_;
    std::optional<Firmware> latestFirmwareVersion_;
    QString networkErrorDetailText_;
    mixer_firmware_row::State rowState_ = mixer_firmware_row::State::searching;
    // Numbers the searches: only the latest one's version check is shown.
    std::uint64_t search_ = 0;

    QPushButton* firmwareRow_ = nullptr;
    QLabel* firmwareLabel_;
    QLabel* disclosure_;
    DetailButton* detail_;
    ToggleSwitch* screenLock_;
    ToggleSwitch* autoNaming_;
    ToggleSwitch* syncLinks_;
    QLabel* autoNamingDescription_;
    QWidget* autoNamingRow_;
    QWidget* linkSyncRow_;
    QPushButton* tutorialRow_ = nullptr;
};

} // namespace kestrow
