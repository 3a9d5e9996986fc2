#pragma once

#include "coordinator/WorkspaceControllerDelegate.h"
#include "model/AppSettingsModel.h"
#include "model/Session.h"
#include "model/SessionSource.h"
#include "runtime/DelegateSlot.h"

#include <QUuid>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <utility>

namespace kestrow {

class AppSettingsDataControllerProtocol;
class CoreDataServiceProtocol;
class HubDataControllerProtocol;
class InputChannelsDataControllerProtocol;
class MixerDataControllerProtocol;
class SessionDataControllerProtocol;
class SubmixDataControllerProtocol;
class UserDefaults;

// The one owner of the session and the application settings, and of the data
// controllers of the store. Any thread may read the session (a consistent
// copy) and change it; a change is one read-modify-write under the session's
// lock, so changes from different threads never undo each other.
//
// While it lives it is the process's session source (model/SessionSource.h).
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
        static DataControllers onStore(CoreDataServiceProtocol& store);
    };

    // The program's workspace over the program's store, made on first use.
    static WorkspaceController& shared();

    // Starts loading the settings. Without data controllers (the layers above
    // tested alone) nothing is fetched or saved: the defaults are used.
    explicit WorkspaceController(DataControllers controllers, UserDefaults& userDefaults);
    ~WorkspaceController() override;

    WorkspaceController(const WorkspaceController&) = delete;
    WorkspaceController& operator=(const WorkspaceController&) = delete;

    // Non-owning; the owner clears it before it goes.
    void setDelegate(WorkspaceControllerDelegate* delegate);

    // A copy; the default session until the stored one is loaded.
    Session session() const override;
    // Replaces the whole session.
    void setSession(Session session);
    // Runs `change` on the session under its lock and returns what it returns.
    // Inside `change` the same thread may read and change the session again (a
    // model value that looks up the current session does): it sees the change
    // in progress. Other threads wait until `change` has returned.
    template <typename Change>
    std::invoke_result_t<Change, Session&> modifySession(Change&& change)
    {
        if (changingOnThisThread_ == this)
            return std::forward<Change>(change)(session_);
        std::unique_lock lock(sessionLock_);
        const ChangeScope scope(this);
        return std::forward<Change>(change)(session_);
    }
    // The sum of the hubs' channel counts.
    int totalNumOfInputChannels() const;

    // None until the first settings load has completed.
    std::optional<AppSettingsModel> globalSettings() const override;
    void setGlobalSettings(AppSettingsModel settings);

    void loadGlobalSettings();
    // Loads the first stored session, or saves the current one as new. The
    // identifier is not consulted.
    void loadSession(std::optional<QUuid> sessionID = std::nullopt);
    // True once the stored session, or a saved new one, is in place.
    bool isSessionPopulated() const { return populated_; }
    // Saves the session now, once it has been populated, and waits for the
    // store at most `bound`. False when nothing was saved.
    bool saveSession(std::chrono::milliseconds bound = std::chrono::seconds(5));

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
    // Marks the thread that holds the session's lock for a change.
    class ChangeScope {
    public:
        explicit ChangeScope(const WorkspaceController* workspace) { changingOnThisThread_ = workspace; }
        ~ChangeScope() { changingOnThisThread_ = nullptr; }
        ChangeScope(const ChangeScope&) = delete;
        ChangeScope& operator=(const ChangeScope&) = delete;
    };
    static thread_local const WorkspaceController* changingOnThisThread_;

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

    void populate(Session stored);
    void createNewSession();
    void finishSettingsLoad(std::optional<AppSettingsModel> stored);

    const std::shared_ptr<Lifetime> lifetime_ = std::make_shared<Lifetime>();
    const DataControllers controllers_;
    UserDefaults& userDefaults_;
    DelegateSlot<WorkspaceControllerDelegate> delegate_;

    mutable std::shared_mutex sessionLock_;   // guards session_
    Session session_;
    std::atomic<bool> populated_{false};

    mutable std::mutex settingsLock_;          // guards globalSettings_
    std::optional<AppSettingsModel> globalSettings_;
};

} // namespace kestrow
