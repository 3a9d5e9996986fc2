#include "coordinator/WorkspaceController.h"

#include "coordinator/CoordinatorLog.h"
#include "coordinator/SessionSets.h"
#include "coordinator/UserDefaults.h"
#include "network/SubmixBuilder.h"
#include "persistence/AppSettingsDataController.h"
#include "persistence/AppSettingsRecord.h"
#include "persistence/StoreWorker.h"
#include "persistence/HubDataController.h"
#include "persistence/HubRecord.h"
#include "persistence/InputChannelRecord.h"
#include "persistence/InputChannelsDataController.h"
#include "persistence/MixerDataController.h"
#include "persistence/MixerRecord.h"
#include "persistence/SessionDataController.h"
#include "persistence/SessionRecord.h"
#include "persistence/SubmixDataController.h"
#include "persistence/SubmixRecord.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <array>
#include <future>

namespace kestrow {

namespace {

// A stored mixer heard before the store loaded: hearing brings its levels,
// group, state and liveness, and joins it as a bare record. A field the
// record still holds as a bare one starts is one nobody brought or set
// meanwhile, so the stored value stands: the name, each knob's source and the
// links, and the versions with the brightness and lockouts, which the mixer
// reports together in one answer. A user's touch, stored or made meanwhile,
// stays.
Mixer withStoredFieldsKept(const Mixer& stored, Mixer heard)
{
    const Mixer bare;
    if (heard.name == bare.name)
        heard.name = stored.name;
    if (!heard.firmware) {
        heard.firmware = stored.firmware;
        heard.bootloaderFirmware = stored.bootloaderFirmware;
        heard.brightnessLevel = stored.brightnessLevel;
        heard.lockout = stored.lockout;
    }
    const std::size_t knobs =
        std::min({heard.mix.channels.size(), stored.mix.channels.size(), bare.mix.channels.size()});
    for (std::size_t knob = 0; knob < knobs; ++knob) {
        std::optional<MapsToKnob>& source = heard.mix.channels[knob].source;
        if (source == bare.mix.channels[knob].source)
            source = stored.mix.channels[knob].source;
    }
    if (heard.mix.links == bare.mix.links)
        heard.mix.links = stored.mix.links;
    heard.touched = heard.touched || stored.touched;
    return heard;
}

// The stored session with what the session in memory gained before it loaded
// laid over it (the store may load long after the start): mixers heard or
// edited, submixes made, channels renamed, hubs heard. Records the session
// gained are newer than the stored ones.
Session withChangesMadeMeanwhile(Session stored, const Session& meanwhile)
{
    for (const Mixer& mixer : meanwhile.mixers) {
        const Mixer* known = stored.mixer(mixer.id);
        session_sets::updateWith(stored.mixers, known ? withStoredFieldsKept(*known, mixer) : mixer);
    }
    for (const Submix& submix : meanwhile.submixes) {
        // One read back from a mixer carries the name of its knob: the stored
        // one, the same submix, keeps the name the user gave it.
        if (SubmixBuilder::isReadBackName(submix.name))
            session_sets::insert(stored.submixes, submix);
        else
            session_sets::updateWith(stored.submixes, submix);
    }
    const Session untouched;
    for (std::size_t index = 0; index < meanwhile.inputChannels.size(); ++index) {
        const InputChannel& channel = meanwhile.inputChannels[index];
        if (index < untouched.inputChannels.size() && channel == untouched.inputChannels[index])
            continue;
        const auto same = std::find_if(stored.inputChannels.begin(), stored.inputChannels.end(),
                                       [&](const InputChannel& held) { return held.channelNumber == channel.channelNumber; });
        if (same != stored.inputChannels.end())
            *same = channel;
    }
    for (std::size_t position = 0; position < meanwhile.hubs.size() && position < stored.hubs.size(); ++position) {
        if (meanwhile.hubs[position].id != 0)
            stored.hubs[position] = meanwhile.hubs[position];
    }
    return stored;
}

// Every setting, for those changed before the stored ones were read.
constexpr std::array settingsFields{&AppSettingsModel::getNamesFromDevices,
                                   &AppSettingsModel::syncMixerLinksWithSources,
                                   &AppSettingsModel::keepScreenFromDimming,
                                   &AppSettingsModel::mixerFirmwareUpdateAvailable};

unsigned fieldBit(bool AppSettingsModel::*field)
{
    const auto found = std::find(settingsFields.begin(), settingsFields.end(), field);
    return 1U << static_cast<unsigned>(found - settingsFields.begin());
}

} // namespace

thread_local const WorkspaceController* WorkspaceController::changingOnThisThread_ = nullptr;
thread_local Session* WorkspaceController::sessionInChange_ = nullptr;

WorkspaceController::DataControllers WorkspaceController::DataControllers::onStore(StoreStack& store)
{
    return {
        std::make_shared<AppSettingsDataController>(std::make_shared<StoreWorker<AppSettingsModel>>(store)),
        std::make_shared<SessionDataController>(std::make_shared<StoreWorker<Session>>(store)),
        std::make_shared<MixerDataController>(std::make_shared<StoreWorker<Mixer>>(store)),
        std::make_shared<HubDataController>(std::make_shared<StoreWorker<Hub>>(store)),
        std::make_shared<InputChannelsDataController>(std::make_shared<StoreWorker<InputChannel>>(store)),
        std::make_shared<SubmixDataController>(std::make_shared<StoreWorker<Submix>>(store)),
    };
}

WorkspaceController::WorkspaceController(DataControllers controllers, UserDefaults& userDefaults)
    : controllers_(std::move(controllers)), userDefaults_(userDefaults)
{
    lifetime_->workspace = this;
    loadGlobalSettings();
}

WorkspaceController::~WorkspaceController()
{
    {
        std::lock_guard lock(lifetime_->mutex);
        lifetime_->workspace = nullptr;
    }
}

void WorkspaceController::setDelegate(WorkspaceControllerDelegate* delegate)
{
    delegate_.set(delegate);
}

Session WorkspaceController::session() const
{
    return *sessionSnapshot();
}

std::shared_ptr<const Session> WorkspaceController::sessionSnapshot() const
{
    if (changingOnThisThread_ == this)
        return std::make_shared<const Session>(*sessionInChange_);
    std::lock_guard lock(publishedLock_);
    return published_;
}

Session& WorkspaceController::workingCopy()
{
    const std::shared_ptr<const Session> latest = sessionSnapshot();
    // A change reports a mixer at a time: assigning the latest session over a
    // spare one a change behind takes over only what differs, where a fresh
    // copy would allocate every list again for each report.
    if (spare_ && spare_.use_count() == 1) {
        // The last reader's release happens before the spare is written over.
        std::atomic_thread_fence(std::memory_order_acquire);
        *spare_ = *latest;
    } else {
        spare_ = std::make_shared<Session>(*latest);
    }
    return *spare_;
}

void WorkspaceController::publishWorkingCopy()
{
    std::shared_ptr<Session> replaced = std::move(spare_);
    {
        std::lock_guard lock(publishedLock_);
        published_.swap(replaced);
    }
    // Kept as the next change's spare; its readers still hold what they read.
    spare_ = std::move(replaced);
}

void WorkspaceController::setSession(Session session)
{
    modifySession([&](Session& held) { held = std::move(session); });
}

int WorkspaceController::totalNumOfInputChannels() const
{
    int total = 0;
    for (const Hub& hub : session().hubs)
        total += rawValue(hub.channelCount);
    return total;
}

std::optional<AppSettingsModel> WorkspaceController::globalSettings() const
{
    std::lock_guard lock(settingsLock_);
    return globalSettings_;
}

std::optional<AppSettingsModel> WorkspaceController::storedSettings() const
{
    std::lock_guard lock(settingsLock_);
    if (settingsLoad_ != SettingsLoad::read || !populated_)
        return std::nullopt;
    return globalSettings_;
}

void WorkspaceController::setGlobalSettings(AppSettingsModel settings)
{
    std::lock_guard lock(settingsLock_);
    globalSettings_ = settings;
}

void WorkspaceController::changeGlobalSettings(AppSettingsModel settings)
{
    changeGlobalSettings(settings, 0);
}

void WorkspaceController::settleGlobalSetting(bool AppSettingsModel::*field, bool value)
{
    AppSettingsModel settings = globalSettings().value_or(AppSettingsModel());
    settings.*field = value;
    changeGlobalSettings(settings, fieldBit(field));
}

void WorkspaceController::changeGlobalSettings(AppSettingsModel settings, unsigned settled)
{
    bool read = false;
    unsigned changed = settled;
    {
        std::lock_guard lock(settingsLock_);
        read = settingsLoad_ == SettingsLoad::read;
        if (!read) {
            const AppSettingsModel shown = globalSettings_.value_or(AppSettingsModel());
            for (std::size_t field = 0; field < settingsFields.size(); ++field) {
                if (settings.*settingsFields[field] != shown.*settingsFields[field])
                    changed |= 1U << field;
            }
            settingsChangedMeanwhile_ |= changed;
        }
        globalSettings_ = settings;
    }
    if (!controllers_.globalSettings)
        return;
    if (read) {
        controllers_.globalSettings->update({settings});
        return;
    }
    // Stored over what the store holds now, so that a quit before the read
    // ends keeps it; the read lays it over what it finds as well.
    if (changed != 0) {
        controllers_.globalSettings->updateStored([settings, changed](AppSettingsModel stored) {
            for (std::size_t field = 0; field < settingsFields.size(); ++field) {
                if (changed & (1U << field))
                    stored.*settingsFields[field] = settings.*settingsFields[field];
            }
            return stored;
        });
    }
}

bool WorkspaceController::areGlobalSettingsRead() const
{
    std::lock_guard lock(settingsLock_);
    return settingsLoad_ == SettingsLoad::read;
}

void WorkspaceController::loadGlobalSettings()
{
    if (!controllers_.globalSettings) {
        // Arrives later on the main thread, as a fetch from the store would.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            whileAlive([](WorkspaceController& workspace) { workspace.settingsRead(std::nullopt); }),
            Qt::QueuedConnection);
        return;
    }
    {
        std::lock_guard lock(settingsLock_);
        if (settingsLoad_ == SettingsLoad::read)
            return;
        // The answer of the fetch under way may be the failure of a store
        // that has loaded since: it is asked again then.
        if (settingsLoad_ == SettingsLoad::fetching) {
            fetchSettingsAgain_ = true;
            return;
        }
        settingsLoad_ = SettingsLoad::fetching;
    }
    controllers_.globalSettings->fetchSettings(
        whileAlive([](WorkspaceController& workspace, std::optional<AppSettingsModel> stored) {
            workspace.settingsRead(stored);
        }),
        whileAlive([](WorkspaceController& workspace) { workspace.settingsUnreadable(); }));
}

void WorkspaceController::settingsRead(std::optional<AppSettingsModel> stored)
{
    // What was changed before the store could be read is the latest word;
    // everything else is as stored.
    AppSettingsModel settings = stored.value_or(AppSettingsModel());
    {
        std::lock_guard lock(settingsLock_);
        for (std::size_t field = 0; field < settingsFields.size(); ++field) {
            if (settingsChangedMeanwhile_ & (1U << field))
                settings.*settingsFields[field] = globalSettings_.value().*settingsFields[field];
        }
        settingsChangedMeanwhile_ = 0;
        // Read and in place at once: a reader told they are read never gets the defaults shown meanwhile.
        globalSettings_ = settings;
        settingsLoad_ = SettingsLoad::read;
        fetchSettingsAgain_ = false;
    }
    if (controllers_.globalSettings && (!stored || settings != *stored))
        controllers_.globalSettings->update({settings});
    announceSettings(settings);
}

void WorkspaceController::settingsUnreadable()
{
    bool shownAlready = false;
    bool askedAgain = false;
    {
        std::lock_guard lock(settingsLock_);
        settingsLoad_ = SettingsLoad::unreadable;
        shownAlready = globalSettings_.has_value();
        askedAgain = std::exchange(fetchSettingsAgain_, false);
        // The screens show the defaults meanwhile; none of them is stored.
        if (!shownAlready && !askedAgain)
            globalSettings_ = AppSettingsModel();
    }
    if (askedAgain) {
        loadGlobalSettings();
        return;
    }
    if (!shownAlready)
        announceSettings(AppSettingsModel());
}

void WorkspaceController::announceSettings(const AppSettingsModel& settings)
{
    delegate_.call([&](WorkspaceControllerDelegate& delegate) { delegate.didLoadGlobalSettings(settings); });
}

void WorkspaceController::loadSession(std::optional<QUuid>)
{
    if (!controllers_.sessions) {
        populated_ = true;
        delegate_.call([](WorkspaceControllerDelegate& delegate) { delegate.didPopulateSessionData(); });
        return;
    }
    const QString removedInputChannels = QString::fromLatin1(removedInputChannelsKey);
    if (!userDefaults_.boolValue(removedInputChannels)) {
        controllers_.inputChannels->deleteAll();
        userDefaults_.setBool(removedInputChannels, true);
    }
    controllers_.hubs->deleteAll();
    controllers_.sessions->fetchSessions(
        false, whileAlive([](WorkspaceController& workspace, std::optional<std::vector<Session>> stored) {
            if (stored && !stored->empty())
                workspace.populate(std::move(stored->front()));
            else
                workspace.createNewSession();
        }));
}

void WorkspaceController::populate(Session stored)
{
    for (auto number = static_cast<int>(stored.inputChannels.size()); number < Session::defaultInputChannelCount;
         ++number)
        stored.inputChannels.push_back(InputChannel{std::nullopt, ChannelMode::mono, number});
    if (stored.hubs.size() > static_cast<std::size_t>(Session::defaultHubCount))
        stored.hubs.resize(Session::defaultHubCount);
    // Edits made while the store could not be read are kept, not thrown away.
    modifySession([&](Session& held) { held = withChangesMadeMeanwhile(std::move(stored), held); });
    populated_ = true;
    delegate_.call([](WorkspaceControllerDelegate& delegate) { delegate.didPopulateSessionData(); });
}

void WorkspaceController::createNewSession()
{
    withSessionToStore([this](Session stored) {
        controllers_.sessions->update(
            {std::move(stored)},
            whileAlive([](WorkspaceController& workspace, std::optional<StoreError> error) {
                if (error) {
                    qCWarning(coordinatorLog) << "Could not create new session:";
                    qCWarning(coordinatorLog).noquote() << error->localizedDescription();
                    return;
                }
                qCInfo(coordinatorLog) << "Created new session";
                workspace.populated_ = true;
                workspace.delegate_.call(
                    [](WorkspaceControllerDelegate& delegate) { delegate.didPopulateSessionData(); });
            }));
    });
}

bool WorkspaceController::saveSession(std::chrono::milliseconds bound)
{
    // Before the load the session in memory is a default one: saving it would
    // put it ahead of the stored session at the next start.
    if (!populated_ || !controllers_.sessions)
        return false;
    auto saved = std::make_shared<std::promise<bool>>();
    std::future<bool> outcome = saved->get_future();
    withSessionToStore([&](Session stored) {
        controllers_.sessions->update({std::move(stored)}, [saved](std::optional<StoreError> error) {
            if (error)
                qCWarning(coordinatorLog).noquote() << error->localizedDescription();
            saved->set_value(!error);
        });
    });
    return outcome.wait_for(bound) == std::future_status::ready && outcome.get();
}

void WorkspaceController::withSessionToStore(const std::function<void(Session)>& queue) const
{
    std::lock_guard turn(writerTurn_);
    queue(session());
}

} // namespace kestrow
