/*
 * Holds the session and the settings in memory, fills them from the store and hands changes back
 * to it. Writers take turns on writerTurn_, work on a spare copy and swap it in under
 * publishedLock_, so a reader waits for little more than a pointer copy. Until populated_ is set
 * the session is not saved. Store completions that touch the workspace come back through
 * whileAlive(). What a load read is kept under readLock_ as the base takeOverStore() compares
 * with. writerTurn_ is taken before publishedLock_ or readLock_, never while holding either.
 */
#include "coordinator/WorkspaceController.h"

#include "coordinator/CoordinatorLog.h"
#include "coordinator/SessionBound.h"
#include "coordinator/StoredTakeIn.h"
#include "coordinator/UserDefaults.h"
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
#include "persistence/PersistenceLog.h"
#include "persistence/SessionRecord.h"
#include "persistence/StoreContext.h"
#include "persistence/SubmixDataController.h"
#include "persistence/SubmixRecord.h"

#include <future>

namespace kestrow {

// Set by ChangeScope for the length of a change. Being per thread, they let the changing thread
// re-enter modifySession() without locking writerTurn_ twice, while other threads go on reading
// the published session.
thread_local const WorkspaceController* WorkspaceController::changingOnThisThread_ = nullptr;
thread_local Session* WorkspaceController::sessionInChange_ = nullptr;

WorkspaceController::DataControllers WorkspaceController::DataControllers::onStore(StoreStack& store)
{
    // The braces fill the fields in the order DataControllers declares them, so a controller added
    // there needs its entry at the same position here.
    return {
        std::make_shared<AppSettingsDataController>(
            std::make_shared<StoreWorker<AppSettingsModel>>(store, WrittenAs::settings())),
        std::make_shared<SessionDataController>(std::make_shared<StoreWorker<Session>>(store, WrittenAs::session())),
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
    // Without a store there is nothing to read: the defaults hold at once.
    if (!controllers_.globalSettings)
        settingsRead(std::nullopt);
}

WorkspaceController::~WorkspaceController()
{
    {
        // Completions run with this mutex held, so destroying the workspace from inside one of
        // them would deadlock.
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
    // The session in change is still being written to, so the changing thread gets a copy of its
    // present state rather than a share in it.
    if (changingOnThisThread_ == this)
        return std::make_shared<const Session>(*sessionInChange_);
    std::lock_guard lock(publishedLock_);
    return published_;
}

Session& WorkspaceController::workingCopy()
{
    // modifySession() calls this before it sets up ChangeScope, so the snapshot is the published
    // session and not one in change. A change that throws is never published, and what it left in
    // the spare is overwritten here by the next one.
    const std::shared_ptr<const Session> latest = sessionSnapshot();
    // A change reports a mixer at a time: assigning the latest session over a
    // spare one a change behind takes over only what differs, where a fresh
    // copy would allocate every list again for each report.
    if (spare_ && spare_.use_count() == 1) {
        // The last reader's release happens before the spare is written over.
        std::atomic_thread_fence(std::memory_order_acquire);
        *spare_ = *latest;
    } else {
        // There is no spare yet, or a reader still holds it: that reader keeps its snapshot
        // unaltered and the change gets a session of its own.
        spare_ = std::make_shared<Session>(*latest);
    }
    return *spare_;
}

void WorkspaceController::publishWorkingCopy()
{
    // The two sessions trade places. With A published and B the spare, the change is made in B, B
    // is published and A becomes the spare; the next change first brings A up to B. Only the swap
    // needs the lock, as spare_ belongs to the writer turn.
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
    // Binding the loop to the hubs member keeps the whole temporary session alive until the loop
    // ends.
    for (const Hub& hub : session().hubs)
        total += rawValue(hub.channelCount);
    return total;
}

std::optional<AppSettingsModel> WorkspaceController::globalSettings() const
{
    std::lock_guard lock(settingsLock_);
    return globalSettings_;
}

void WorkspaceController::setGlobalSettings(AppSettingsModel settings)
{
    std::lock_guard lock(settingsLock_);
    globalSettings_ = settings;
}

void WorkspaceController::changeGlobalSettings(AppSettingsModel settings)
{
    // Memory comes first, so a reader sees the new settings without waiting for the store.
    // setGlobalSettings() has released its lock before the update is handed over.
    setGlobalSettings(settings);
    if (controllers_.globalSettings)
        controllers_.globalSettings->update({settings});
}

bool WorkspaceController::areGlobalSettingsRead() const
{
    std::lock_guard lock(settingsLock_);
    return globalSettings_.has_value();
}

void WorkspaceController::loadGlobalSettings(std::function<void(bool read)> finished)
{
    // Settings put in place by setGlobalSettings() count as read as well, since the test is only
    // whether there are any. A later load then leaves them alone and reports success at once.
    if (areGlobalSettingsRead() || !controllers_.globalSettings) {
        if (finished)
            finished(true);
        return;
    }
    controllers_.globalSettings->fetchSettings(
        whileAlive([finished](WorkspaceController& workspace, std::optional<AppSettingsModel> stored) {
            workspace.settingsRead(stored);
            if (finished)
                finished(true);
        }),
        whileAlive([finished](WorkspaceController&) {
            if (finished)
                finished(false);
        }));
}

void WorkspaceController::settingsRead(std::optional<AppSettingsModel> stored)
{
    // The value kept in readSettings_ is the one put in memory, defaults included, so a take-over
    // can tell which switches were changed here since.
    const AppSettingsModel settings = stored.value_or(AppSettingsModel());
    setGlobalSettings(settings);
    {
        std::lock_guard lock(readLock_);
        readSettings_ = settings;
    }
    // None stored: the defaults are, from now on.
    if (controllers_.globalSettings && !stored)
        controllers_.globalSettings->update({settings});
    announceSettings(settings);
}

void WorkspaceController::announceSettings(const AppSettingsModel& settings)
{
    delegate_.call([&](WorkspaceControllerDelegate& delegate) { delegate.didLoadGlobalSettings(settings); });
}

void WorkspaceController::loadSession(std::function<void(bool populated)> finished)
{
    const auto tell = [finished](bool populated) {
        if (finished)
            finished(populated);
    };
    // Without a store the first call marks the default session as populated and tells the
    // delegate. Later calls, like those after a completed load, only answer `finished`.
    if (populated_ || !controllers_.sessions) {
        if (!populated_) {
            populated_ = true;
            delegate_.call([](WorkspaceControllerDelegate& delegate) { delegate.didPopulateSessionData(); });
        }
        tell(true);
        return;
    }
    const QString removedInputChannels = QString::fromLatin1(removedInputChannelsKey);
    if (!userDefaults_.boolValue(removedInputChannels)) {
        controllers_.inputChannels->deleteAll();
        userDefaults_.setBool(removedInputChannels, true);
    }
    // No flag guards this deletion, unlike the one above: it is asked for on each load that gets
    // past the early return.
    controllers_.hubs->deleteAll();
    controllers_.sessions->fetchSessions(
        false, whileAlive([tell](WorkspaceController& workspace, std::optional<std::vector<Session>> stored) {
            // A read that failed says nothing of what is stored: a new session
            // saved now would stand beside the user's.
            if (!stored)
                tell(false);
            else if (!stored->empty())
                workspace.populate(std::move(stored->front()), tell);
            else
                workspace.createNewSession(tell);
        }));
}

Session WorkspaceController::normalised(Session stored)
{
    // Missing channels are added at the end, mono and numbered by position: a session stored with
    // 126 gets 126 and 127, and one with more than 128 keeps them all. Surplus hubs are cut from
    // the end, while fewer than four stay as they are.
    for (auto number = static_cast<int>(stored.inputChannels.size()); number < Session::defaultInputChannelCount;
         ++number)
        stored.inputChannels.push_back(InputChannel{std::nullopt, ChannelMode::mono, number});
    if (stored.hubs.size() > static_cast<std::size_t>(Session::defaultHubCount))
        stored.hubs.resize(Session::defaultHubCount);
    return stored;
}

void WorkspaceController::populate(Session stored, const std::function<void(bool)>& finished)
{
    // The session is kept in its normalised form, the same one that goes into memory, so channels
    // added by normalised() do not look like changes made here.
    auto read = std::make_shared<const Session>(normalised(std::move(stored)));
    {
        std::lock_guard lock(readLock_);
        readSession_ = read;
    }
    setSession(*read);
    // Set only after the stored session is in memory, because saveSession() takes this flag as
    // leave to write.
    populated_ = true;
    delegate_.call([](WorkspaceControllerDelegate& delegate) { delegate.didPopulateSessionData(); });
    finished(true);
}

void WorkspaceController::createNewSession(const std::function<void(bool)>& finished)
{
    withSessionToStore([this, finished](Session stored) {
        controllers_.sessions->update(
            {std::move(stored)},
            whileAlive([finished](WorkspaceController& workspace, std::optional<StoreError> error) {
                if (error) {
                    qCWarning(coordinatorLog) << "Could not create new session:";
                    qCWarning(coordinatorLog).noquote() << error->localizedDescription();
                    finished(false);
                    return;
                }
                qCInfo(coordinatorLog) << "Created new session";
                // Reached only when the store has accepted the session. After a failure the flag
                // stays false, so a later loadSession() tries again.
                workspace.populated_ = true;
                workspace.delegate_.call(
                    [](WorkspaceControllerDelegate& delegate) { delegate.didPopulateSessionData(); });
                finished(true);
            }));
    });
}

bool WorkspaceController::saveSession(std::chrono::milliseconds bound)
{
    // Before the load the session in memory is a default one: saving it would
    // put it ahead of the stored session at the next start.
    if (!populated_ || !controllers_.sessions)
        return false;
    // Shared with the completion, which may run after the wait below has timed out and this call
    // has returned.
    auto saved = std::make_shared<std::promise<bool>>();
    std::future<bool> outcome = saved->get_future();
    withSessionToStore([&](Session stored) {
        controllers_.sessions->update({std::move(stored)}, [saved](std::optional<StoreError> error) {
            if (error)
                qCWarning(coordinatorLog).noquote() << error->localizedDescription();
            saved->set_value(!error);
        });
    });
    // The wait happens after the writer turn is released, so other threads can change the session
    // meanwhile. get() is reached only when the outcome is ready, so it cannot block past the
    // bound.
    return outcome.wait_for(bound) == std::future_status::ready && outcome.get();
}

std::optional<StoreFailure> WorkspaceController::takeOverStore(StoreContext& context,
                                                               const std::function<void()>& supersede)
{
    std::shared_ptr<const Session> read;
    std::optional<AppSettingsModel> readSettings;
    {
        std::lock_guard lock(readLock_);
        read = readSession_;
        readSettings = readSettings_;
    }
    // Nothing read yet: what is read from now on is the store's as it is.
    if (!read && !readSettings)
        return std::nullopt;

    // Of the stored mixers, those the take-in can use: any other row is passed
    // over as it is read, however many another program planted.
    MixerSelection mixers;
    if (read) {
        // Mixers are named from both the session as read and the present one, which covers those
        // let go since the read and those that joined after it.
        for (const Mixer& mixer : read->mixers)
            mixers.named.insert(mixer.id);
        for (const Mixer& mixer : sessionSnapshot()->mixers)
            mixers.named.insert(mixer.id);
        mixers.othersAtMost = session_bound::untouchedMixers();
    }
    context.beginReading();
    std::vector<SessionRecord> sessions;
    if (read) {
        FetchRequest thisSession;
        thisSession.predicate = FetchPredicate::equals(QStringLiteral("id"), read->id);
        sessions = SessionRecord::fetch(context, thisSession, &mixers);
        // Another session in its place (the store replaced meanwhile): the
        // one a start would load.
        if (sessions.empty()) {
            FetchRequest lastSaved;
            lastSaved.sortDescriptors = {{QString(SessionRecord::saveOrderAttribute), false}};
            lastSaved.fetchLimit = 1;
            sessions = SessionRecord::fetch(context, lastSaved, &mixers);
        }
    }
    const std::vector<AppSettingsRecord> settings = AppSettingsRecord::fetch(context, FetchRequest());
    // Nothing has been taken in at this point, and what was read is still kept, so the take-over
    // can be tried again after a failure.
    if (std::optional<StoreFailure> failure = context.commit())
        return failure;

    StoredTakeIn takeIn;
    if (std::optional<Session> stored = sessions.empty() ? std::nullopt : sessions.front().toEntity(); stored && read) {
        // Copied out because the stored session is moved from inside the change, before its id is
        // needed.
        const QString storedID = stored->id;
        if (storedID != read->id)
            qCWarning(persistenceLog).noquote()
                << "The store holds another session than the one this copy read: it is taken in as another "
                   "copy's, and this copy's session is stored in its place";
        // Runs as one change on the latest session, so edits made while the store was being read
        // take part in the comparison.
        modifySession([&](Session& mine) {
            StoredTakeIn::HeardNames heard;
            {
                std::lock_guard lock(readLock_);
                heard = heardNames_;
            }
            takeIn.takeSession(*read, normalised(std::move(*stored)), heard, mine);
            // One session in the store: this copy's is saved as the one it takes in.
            mine.id = storedID;
        });
    }
    std::optional<AppSettingsModel> settingsNow;
    {
        // Held across both the take-in and the copy, so settings set by another thread fall wholly
        // before or wholly after them.
        std::lock_guard lock(settingsLock_);
        std::optional<AppSettingsModel> stored = settings.empty() ? std::nullopt : settings.front().toEntity();
        if (stored && readSettings && globalSettings_)
            takeIn.takeSettings(*readSettings, *stored, *globalSettings_);
        settingsNow = globalSettings_;
    }
    if (!takeIn.isEmpty()) {
        qCWarning(persistenceLog).noquote() << takeIn.said();
        delegate_.call([&](WorkspaceControllerDelegate& delegate) { delegate.didTakeInStoredWork(takeIn); });
    }

    withSessionToStore([&](Session live) {
        // Comes ahead of the updates below, so it runs before these new saves are handed over.
        supersede();
        if (populated_) {
            controllers_.sessions->update({std::move(live)}, [](std::optional<StoreError> error) {
                if (error)
                    qCWarning(coordinatorLog).noquote() << error->localizedDescription();
            });
        }
        if (settingsNow)
            controllers_.globalSettings->update({*settingsNow});
    });
    // With both bases gone, a further call returns early without reading the store, and heard
    // names are no longer noted.
    forgetWhatWasRead();
    return std::nullopt;
}

void WorkspaceController::forgetWhatWasRead()
{
    std::lock_guard lock(readLock_);
    readSession_.reset();
    readSettings_.reset();
    heardNames_.clear();
}

void WorkspaceController::channelNameHeard(std::size_t channel, const QString& name)
{
    std::lock_guard lock(readLock_);
    if (readSession_)
        heardNames_[channel] = name;
}

void WorkspaceController::channelRenamed(std::size_t channel)
{
    std::lock_guard lock(readLock_);
    // Without a note the name counts as the user's own at a take-over. Erasing a channel that has
    // none does nothing.
    heardNames_.erase(channel);
}

void WorkspaceController::withSessionToStore(const std::function<void(Session)>& queue) const
{
    // The mutex is not recursive: this must not be called from inside a change, nor may `queue`
    // start one.
    std::lock_guard turn(writerTurn_);
    queue(session());
}

} // namespace kestrow
