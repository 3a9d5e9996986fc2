/*
 * Shows the application settings and works out what the mixer firmware row says. A search asks the
 * server for a version that suits the hub's firmware, then starts a survey of the mixers, and the
 * end of the survey redraws the row from the session and the version found. The row's current
 * state is kept, and taps on the row and its detail button are judged by it. The switches are
 * filled from the held settings and hand changes to the controller base class, while the hub's
 * data decides which of two switches the second row holds.
 */
#include "screens/appsettings/AppSettingsScreen.h"

#include "coordinator/Coordinator.h"
#include "drawing/StyleKit.h"
#include "network/firmware/FirmwareDownloadController.h"
#include "screens/appsettings/TutorialScreen.h"
#include "shell/NavigationController.h"
#include "widgets/AlertDialog.h"
#include "widgets/Enclosing.h"
#include "widgets/DetailButton.h"
#include "widgets/GroupedTable.h"
#include "widgets/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrow {

namespace {

using mixer_firmware_row::Accessory;
using mixer_firmware_row::State;
using mixer_firmware_row::Tone;

constexpr int firmwareRowHeight = 66;
constexpr int switchRowHeight = 110;
constexpr int tutorialRowHeight = 44;

// Colours are written for style sheets; the alpha of 153 out of 255 makes the light text 60
// percent opaque. The return after the switch covers a value outside the enumerators.
QString colorOf(Tone tone)
{
    switch (tone) {
    case Tone::lightText:
        return QStringLiteral("rgba(255, 255, 255, 153)");
    case Tone::lightGray:
        return QStringLiteral("#AAAAAA");
    case Tone::white:
        return QStringLiteral("white");
    case Tone::red:
        return QStringLiteral("#FF3B30");
    }
    return QStringLiteral("white");
}

QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: white;"));
    return label;
}

// A switch row: the caption and its switch on one line, an icon before them
// and a description under them when given.
QWidget* switchRow(const QString& text, ToggleSwitch* toggle, QLabel* description, const QImage& icon = {})
{
    // The widgets are made without a parent and become children of the row through its layout,
    // which then owns them.
    auto* row = new QWidget;
    auto* line = new QHBoxLayout;
    if (!icon.isNull()) {
        auto* image = new QLabel;
        image->setPixmap(QPixmap::fromImage(icon).scaledToHeight(40, Qt::SmoothTransformation));
        line->addWidget(image);
    }
    // The stretch gives the caption the spare width and so keeps the switch at the right edge.
    line->addWidget(caption(text), 1);
    line->addWidget(toggle);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(line);
    if (description) {
        description->setWordWrap(true);
        description->setStyleSheet(QStringLiteral("color: #8E8E93; font-size: 10pt;"));
        layout->addWidget(description);
    }
    return row;
}

} // namespace

// Members are initialised in the order the class declares them. The options must come before the
// downloader and survey that read them, and the switches and the description before the rows built
// from them. The survey's predicate holds once no connected mixer lacks a firmware version.
AppSettingsScreen::AppSettingsScreen(Coordinator& coordinator, AppSettingsOptions options, QWidget* parent)
    : QWidget(parent),
      AppSettingsControllerProtocol(coordinator),
      options_(std::move(options)),
      downloader_(new FirmwareDownloadController(options_.firmwareServerUrl, this)),
      survey_(new MixerVersionPoll(coordinator, options_.survey, [](const std::vector<Mixer>& connected) {
          return !mixer_firmware_row::anyLacksFirmware(connected);
      }, this)),
      firmwareLabel_(new QLabel),
      disclosure_(GroupedTable::disclosureMark()),
      detail_(new DetailButton(QColor(0x0A, 0x84, 0xFF))),
      screenLock_(new ToggleSwitch),
      autoNaming_(new ToggleSwitch),
      syncLinks_(new ToggleSwitch),
      autoNamingDescription_(new QLabel),
      autoNamingRow_(switchRow(QStringLiteral("Get Channel Names from Hub"), autoNaming_, autoNamingDescription_)),
      linkSyncRow_(switchRow(QStringLiteral("Sync Mixer Links with Sources"), syncLinks_, nullptr,
                             StyleKit::imageOfAudioSourcesIcon(StyleKit::panIndicator())))
{
    setWindowTitle(QStringLiteral("Settings"));

    auto* table = new GroupedTable;
    table->addSection(QStringLiteral("Mixer Firmware"));
    firmwareRow_ = table->addButtonRow(firmwareRowHeight);
    auto* rowLayout = new QHBoxLayout(firmwareRow_);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(firmwareLabel_, 1);
    rowLayout->addWidget(disclosure_);
    rowLayout->addWidget(detail_);
    table->addSection(QStringLiteral("Settings"));
    table->addRow(QStringLiteral("Keep Screen Awake"), screenLock_, switchRowHeight);
    // One table row holds both switch rows; updateSwitchRows shows one and hides the other, so the
    // table itself never changes.
    auto* secondRow = new QWidget;
    auto* secondLayout = new QVBoxLayout(secondRow);
    secondLayout->setContentsMargins(0, 0, 0, 0);
    secondLayout->addWidget(autoNamingRow_);
    secondLayout->addWidget(linkSyncRow_);
    table->addWideRow(secondRow, switchRowHeight);
    table->addSection(QStringLiteral("Help"));
    tutorialRow_ = table->addDisclosureRow(QStringLiteral("Tutorial"), tutorialRowHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table);

    // The first state is set before the signals are connected, so filling the switches cannot
    // reach the handlers below and store a setting again. The row says searching until the first
    // show event starts a real search.
    showSettings();
    updateSwitchRows();
    showRow(State::searching);

    connect(syncLinks_, &ToggleSwitch::clicked, this, [this](bool on) { syncLinksSwitchToggled(on); });
    // The description depends on the switch, so it is rewritten on each click along with the
    // setting.
    connect(autoNaming_, &ToggleSwitch::clicked, this, [this](bool on) {
        autoNamingDescription_->setText(autoNamingDescription(on));
        autoNamingSwitchToggled(on);
    });
    connect(screenLock_, &ToggleSwitch::clicked, this, [this](bool on) { screenLockSwitchToggled(on); });
    connect(firmwareRow_, &QPushButton::clicked, this, &AppSettingsScreen::firmwareRowTapped);
    connect(tutorialRow_, &QPushButton::clicked, this, [this] {
        // Outside a navigation controller there is nowhere to push to, and the click does nothing.
        if (auto* stack = enclosing<NavigationController>(this))
            stack->push(new TutorialScreen);
    });
    connect(detail_, &DetailButton::clicked, this, &AppSettingsScreen::networkErrorDetailTapped);
    // Ends a search that found a version: the row is redrawn with the firmware versions the
    // session holds by then.
    connect(survey_, &MixerVersionPoll::finished, this, [this] { updateMixerFirmwareCell(); });
    // A hub that reports newer firmware changes which switch the second row holds.
    connect(&coordinator, &Coordinator::hubDataChanged, this, [this] { updateSwitchRows(); },
            Qt::QueuedConnection);
}

AppSettingsScreen::~AppSettingsScreen() = default;

void AppSettingsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    searchForFirmwareUpdates();
}

void AppSettingsScreen::showSettings()
{
    const AppSettingsModel held = appSettings();
    syncLinks_->setOn(held.syncMixerLinksWithSources, false);
    autoNaming_->setOn(held.getNamesFromDevices, false);
    // Read back from the switch, which therefore has to be set first.
    autoNamingDescription_->setText(autoNamingDescription(autoNaming_->isOn()));
    screenLock_->setOn(held.keepScreenFromDimming, false);
}

void AppSettingsScreen::updateSwitchRows()
{
    // Three outcomes: the naming switch, the naming row left blank, or the link switch. The blank
    // case keeps the row visible and hides just its contents.
    const Rows shown = rows();
    autoNamingRow_->setVisible(shown.secondRowIsAutoNaming);
    // A new hub that keeps no names leaves the row empty, as tall as the others.
    autoNamingRow_->setEnabled(shown.autoNamingShown);
    // The caption, switch and description are direct children of the row, because a nested layout
    // does not become a widget's parent. Going deeper would also show or hide the inner parts of
    // those widgets.
    for (QWidget* child : autoNamingRow_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setVisible(shown.autoNamingShown);
    linkSyncRow_->setVisible(!shown.secondRowIsAutoNaming);
}

void AppSettingsScreen::showRow(State state, int outOfDate)
{
    // Remembered because firmwareRowTapped and networkErrorDetailTapped act on the state on show.
    // A change of the row that bypassed this method would leave them acting on the old one.
    rowState_ = state;
    const mixer_firmware_row::Look look = mixer_firmware_row::look(state, outOfDate);
    // The look names a single accessory, so the disclosure mark and the detail button are not
    // visible together.
    disclosure_->setVisible(look.accessory == Accessory::disclosure);
    detail_->setVisible(look.accessory == Accessory::detail);
    firmwareRow_->setCursor(look.takesTouches ? Qt::PointingHandCursor : Qt::ArrowCursor);
    firmwareLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 13pt;").arg(colorOf(look.tone)));
    firmwareLabel_->setText(look.text);
}

void AppSettingsScreen::searchForFirmwareUpdates()
{
    const Session session = coordinator().session();
    const std::optional<Firmware> hubFirmware = session.hubs.empty() ? std::nullopt : session.hubs.front().firmware;
    // The hub's firmware decides which minimum version to ask the server for. With no hub, or one
    // whose version is not known yet, no request is made and the row is drawn from what is already
    // held.
    if (!hubFirmware) {
        updateMixerFirmwareCell();
        return;
    }
    // If search 1 is still waiting when search 2 starts, the answer to 1 finds search_ at 2 and is
    // dropped, so a late answer cannot overwrite a newer one.
    const std::uint64_t search = ++search_;
    // Becomes null when the screen is destroyed, so an answer that arrives afterwards touches
    // nothing.
    QPointer<AppSettingsScreen> self(this);
    downloader_->downloadFirmwareVersion(
        mixer_firmware_row::minimumVersionFor(*hubFirmware), downloader_->firmwareUrl(),
        [self, search](const FirmwareDownloadController::VersionResult& result) {
            if (!self || search != self->search_)
                return;
            // The result holds either an error or an optional version; an empty version means the
            // request succeeded but offered nothing. In both cases a version found by an earlier
            // search is kept.
            if (const auto* error = std::get_if<FirmwareNetworkError>(&result)) {
                self->showRow(State::networkError);
                self->networkErrorDetailText_ = error->description;
                return;
            }
            const std::optional<Firmware> found = std::get<std::optional<Firmware>>(result);
            if (!found) {
                self->updateMixerFirmwareCell();
                return;
            }
            // Must be stored before the survey starts, since the redraw at the survey's end
            // compares the mixers with it. Until then the row goes on saying searching.
            self->latestFirmwareVersion_ = found;
            // A survey still running from an earlier search redraws when it ends.
            self->survey_->start();
        });
    showRow(State::searching);
}

// Draws the row from the session as it is now, so it can be called at any time. When the flag has
// no value the result does not settle whether an update is waiting, and nothing is reported.
void AppSettingsScreen::updateMixerFirmwareCell()
{
    const Session session = coordinator().session();
    const std::optional<Firmware> hubFirmware = session.hubs.empty() ? std::nullopt : session.hubs.front().firmware;
    const std::vector<Mixer> connected = session.connectedMixers();
    const mixer_firmware_row::Redraw shown = mixer_firmware_row::redraw(connected, hubFirmware, latestFirmwareVersion_);
    showRow(shown.state, shown.outOfDate);
    // The device list's Settings button carries a badge from this.
    if (const std::optional<bool> waiting = mixer_firmware_row::updateAvailableFlag(shown, connected))
        mixerFirmwareUpdateFound(*waiting);
}

void AppSettingsScreen::firmwareRowTapped()
{
    // Only an update on offer opens the prompt; a network error has its own button.
    if (!mixer_firmware_row::look(rowState_).takesTouches || rowState_ == State::networkError)
        return;
    // Checked before the prompt is made, because a prompt without a stack to take it would have no
    // owner.
    auto* stack = enclosing<NavigationController>(this);
    if (!stack || !options_.makeUpdatePrompt)
        return;
    // The prompt gets the version of the last search that found one; a null prompt leaves the
    // settings on top.
    if (QWidget* prompt = options_.makeUpdatePrompt(latestFirmwareVersion_))
        stack->push(prompt);
}

void AppSettingsScreen::networkErrorDetailTapped()
{
    // The button is hidden in other states, but this method is public and can be called without
    // it.
    if (rowState_ != State::networkError)
        return;
    auto* alert = new AlertDialog(QStringLiteral("Network Error"),
                                  networkErrorDetailText_.isEmpty()
                                      ? QStringLiteral("An unknown network error has occurred")
                                      : networkErrorDetailText_,
                                  this);
    // Cancel has no handler and doubles as the close action, so closing the alert counts as
    // cancelling and the row keeps its error.
    alert->setCloseAction(alert->addAction(QStringLiteral("Cancel"), AlertDialog::ActionStyle::normal, {}));
    QPointer<AppSettingsScreen> self(this);
    // Try Again runs the whole search anew, under a new number, and does nothing if the screen is
    // gone by then.
    alert->addAction(QStringLiteral("Try Again"), AlertDialog::ActionStyle::normal, [self] {
        if (self)
            self->searchForFirmwareUpdates();
    });
    alert->open();
}

} // namespace kestrow
