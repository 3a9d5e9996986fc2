#pragma once

#include "coordinator/StoredTakeIn.h"
#include "coordinator/WorkspaceControllerDelegate.h"
#include "model/AppSettingsModel.h"
#include "model/Session.h"
#include "model/SessionSource.h"
#include "runtime/DelegateSlot.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace kestrow {

class AppSettingsDataControllerProtocol;
class StoreContext;
class StoreStack;
struct StoreFailure;
class HubDataControllerProtocol;
class InputChannelsDataControllerProtocol;
class MixerDataControllerProtocol;
class SessionDataControllerProtocol;
class SubmixDataControllerProtocol;
class UserDefaults;

// The one owner of the session and the application settings, and of the data
// controllers of the store. Any thread may read the session and change it.
// The session is published as an immutable snapshot: a read takes the current
// one without waiting for a change in progress. A change is one
// read-modify-write: writers take turns, each works on a copy of the latest
// snapshot and publishes the result, so changes from different threads never
// undo each other.
//
// It is the session source (model/SessionSource.h) of the system it belongs to.
class WorkspaceController final : public SessionSource {
public:
    struct DataControllers {
        std::shared_ptr<AppSettingsDataControllerProtocol> globalSettings;
        std::shared_ptr<SessionDataControllerProtocol> sessions;
        std::shared_ptr<MixerDataControllerProtocol> mixers;
        std::shared_ptr<HubDataControllerProtocol> hubs;
        std::shared_ptr<InputChannelsDataControllerProtocol> inputChannels;
        std::shared_ptr<SubmixDataControllerProtocol> submixes;

        // Each controller with a worker of its own over `store`.
        static DataControllers onStore(StoreStack& store);
    };

    // Reads nothing until asked (loadGlobalSettings(), loadSession()).
    // Without data controllers (the layers above tested alone) nothing is
    // fetched or saved: the defaults hold from the start.
    explicit WorkspaceController(DataControllers controllers, UserDefaults& userDefaults);
    ~WorkspaceController() override;

    WorkspaceController(const WorkspaceController&) = delete;
    WorkspaceController& operator=(const WorkspaceController&) = delete;

    // Non-owning; the owner clears it before it goes.
    void setDelegate(WorkspaceControllerDelegate* delegate);

    // A copy; the default session until the stored one is loaded.
    Session session() const override;
    // The current session, shared: no copy is made.
    std::shared_ptr<const Session> sessionSnapshot() const override;
    // Replaces the whole session.
    void setSession(Session session);
    // Runs `change` on the latest session and publishes the result; returns
    // what `change` returns. Inside `change` the same thread may read and
    // change the session again (a model value that looks up the current
    // session does): it sees the change in progress.
    template <typename Change>
    std::invoke_result_t<Change, Session&> modifySession(Change&& change)
    {
        if (changingOnThisThread_ == this)
            return std::forward<Change>(change)(*sessionInChange_);
        std::lock_guard turn(writerTurn_);
        Session& working = workingCopy();
        const ChangeScope scope(this, &working);
        if constexpr (std::is_void_v<std::invoke_result_t<Change, Session&>>) {
            std::forward<Change>(change)(working);
            publishWorkingCopy();
        } else {
            auto result = std::forward<Change>(change)(working);
            publishWorkingCopy();
            return result;
        }
    }
    // The sum of the hubs' channel counts.
    int totalNumOfInputChannels() const;

    // None until the stored settings (or none stored) have been read.
    std::optional<AppSettingsModel> globalSettings() const override;
    void setGlobalSettings(AppSettingsModel settings);
    // The user's change: in memory at once, and into the store.
    void changeGlobalSettings(AppSettingsModel settings);

    // Reads the stored settings, once; `finished` is told whether they are
    // in place. Main thread.
    void loadGlobalSettings(std::function<void(bool read)> finished = {});
    // True once the stored settings (or none stored) have been read.
    bool areGlobalSettingsRead() const;
    // Loads the session saved last, or saves the current one as new when
    // none is stored; `finished` is told whether the session is in place. A
    // read that fails leaves the session unpopulated and stores nothing.
    void loadSession(std::function<void(bool populated)> finished = {});
    // True once the stored session, or a saved new one, is in place.
    bool isSessionPopulated() const { return populated_; }
    // Saves the session now, once it has been populated, and waits for the
    // store at most `bound`. False when this save was not written (also when
    // the save of a take-over holds it instead, takeOverStore()).
    bool saveSession(std::chrono::milliseconds bound = std::chrono::seconds(5));
    // Once the store can be written after it was read while it could not
    // (the data folder mounted for writing again, and taken): takes what
    // another copy stored since this copy read it into the session and the
    // settings (StoredTakeIn), says so in the log, and hands both to the store
    // whole. `supersede` runs as they are read for that, while no change can
    // land: writes handed over before hold what this copy read and no more.
    // On the store's writing thread, given a context that may read and write
    // the store; a failure to read it is returned.
    std::optional<StoreFailure> takeOverStore(StoreContext& context, const std::function<void()>& supersede);
    // Channel `channel` was named `name` as the hardware reported it, or
    // renamed by a user (here or on a linked copy): at a take-over a name the
    // hardware reported gives way to another copy's stored rename
    // (StoredTakeIn::HeardNames). A heard name is noted inside its change of
    // the session, so a take-over sees the name and the note together; a
    // rename is forgotten just after its change, and a take-over between the
    // two finds the name unlike the one noted, unless the user gave the
    // hardware's own name.
    void channelNameHeard(std::size_t channel, const QString& name);
    void channelRenamed(std::size_t channel);
    // No other copy can store in the folder since this copy read the store
    // (it has held the folder from before the read): what it read need not
    // be kept for a take-over.
    void forgetWhatWasRead();
    // Hands the session as it is saved to `queue` while no change can land,
    // so saves reach the store's queue in the order of the changes they hold
    // (a save read before a deletion never lands after the deletion's write).
    void withSessionToStore(const std::function<void(Session)>& queue) const;

    UserDefaults& userDefaults() const { return userDefaults_; }
    AppSettingsDataControllerProtocol* globalSettingsController() const { return controllers_.globalSettings.get(); }
    SessionDataControllerProtocol* sessionDataController() const { return controllers_.sessions.get(); }
    MixerDataControllerProtocol* mixerDataController() const { return controllers_.mixers.get(); }
    HubDataControllerProtocol* hubDataController() const { return controllers_.hubs.get(); }
    InputChannelsDataControllerProtocol* inputChannelsDataController() const { return controllers_.inputChannels.get(); }
    SubmixDataControllerProtocol* submixDataController() const { return controllers_.submixes.get(); }

    // The user-default flag of the one-time removal of stored input channels.
    static constexpr const char* removedInputChannelsKey = "HasRemovedInputChannelsWithSessionIDsAsPrefixes";

private:
    // Marks the thread that is making a change, and the session it changes.
    class ChangeScope {
    public:
        ChangeScope(const WorkspaceController* workspace, Session* session)
        {
            changingOnThisThread_ = workspace;
            sessionInChange_ = session;
        }
        ~ChangeScope()
        {
            changingOnThisThread_ = nullptr;
            sessionInChange_ = nullptr;
        }
        ChangeScope(const ChangeScope&) = delete;
        ChangeScope& operator=(const ChangeScope&) = delete;
    };
    static thread_local const WorkspaceController* changingOnThisThread_;
    static thread_local Session* sessionInChange_;

    // The latest session, to be changed and then published; only under the writer turn.
    Session& workingCopy();
    void publishWorkingCopy();

    // Store completions may arrive after the workspace has gone; they reach it
    // only through this, and its destructor waits for one that is running.
    struct Lifetime {
        std::mutex mutex;                            // guards workspace
        WorkspaceController* workspace = nullptr;    // none once destroyed
    };
    template <typename Work>
    auto whileAlive(Work work) const
    {
        return [lifetime = lifetime_, work = std::move(work)](auto&&... arguments) {
            std::lock_guard lock(lifetime->mutex);
            if (lifetime->workspace)
                work(*lifetime->workspace, std::forward<decltype(arguments)>(arguments)...);
        };
    }

    // A stored session as the workspace holds it: 128 input channels at
    // least, four hubs at most.
    static Session normalised(Session stored);
    void populate(Session stored, const std::function<void(bool)>& finished);
    void createNewSession(const std::function<void(bool)>& finished);
    void settingsRead(std::optional<AppSettingsModel> stored);
    void announceSettings(const AppSettingsModel& settings);

    const std::shared_ptr<Lifetime> lifetime_ = std::make_shared<Lifetime>();
    const DataControllers controllers_;
    UserDefaults& userDefaults_;
    DelegateSlot<WorkspaceControllerDelegate> delegate_;

    mutable std::mutex writerTurn_;           // one change at a time; held by a save while it queues
    mutable std::mutex publishedLock_;        // guards published_
    std::shared_ptr<Session> published_ = std::make_shared<Session>();
    // The session a change works on: the one published before the last, once
    // no reader holds it (under the writer turn).
    std::shared_ptr<Session> spare_;
    std::atomic<bool> populated_{false};

    mutable std::mutex settingsLock_;          // guards globalSettings_
    std::optional<AppSettingsModel> globalSettings_;

    // What this copy read of the store, until a take-over has taken in what
    // another copy stored since (takeOverStore()); guarded by readLock_.
    mutable std::mutex readLock_;
    std::shared_ptr<const Session> readSession_;
    std::optional<AppSettingsModel> readSettings_;
    StoredTakeIn::HeardNames heardNames_; // noted only while something read is kept
};

} // namespace kestrow
