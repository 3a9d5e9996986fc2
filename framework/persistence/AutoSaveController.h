#pragma once

#include "model/Session.h"
#include "persistence/SessionDataControllerProtocol.h"
#include "runtime/SerialQueue.h"
#include "runtime/TickTimer.h"

#include <QLoggingCategory>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace kestrow {

// "kestrow.autosave": timer switches at info, failed saves at error.
Q_DECLARE_LOGGING_CATEGORY(autoSaveLog)

// Saves the current session every period while switched on, and once at the
// moment it is switched on. Ticks run on its own serial queue; the save at
// switch-on runs on the thread that switches it on.
//
// The first save writes the whole session; later ones only the mixers (their
// own rows apart from their mixes), submixes and channels that changed since
// the last save that succeeded, and delete what went since. A save that fails
// leaves that record as it was, so the next one writes it all again; a tick
// while a save still runs is skipped, so saves land in the order they were read.
class AutoSaveController {
public:
    // Hands the session to save to its argument, which queues the save; no
    // change may land between the read and the queueing.
    using SessionReader = std::function<void(const std::function<void(Session)>& queue)>;

    static constexpr std::chrono::seconds defaultPeriod{10};

    AutoSaveController(SessionReader readSession, std::shared_ptr<SessionDataControllerProtocol> sessions,
                       std::chrono::milliseconds period = defaultPeriod);
    // A tick that is running finishes first; saves already handed on still
    // complete, and no longer read the session.
    ~AutoSaveController();
    AutoSaveController(const AutoSaveController&) = delete;
    AutoSaveController& operator=(const AutoSaveController&) = delete;

    bool shouldAutoSave() const { return shouldAutoSave_; }
    // Switching on starts the timer and saves at once; switching off stops it;
    // switching to the state it is in does nothing. Call from one thread at a time.
    void setShouldAutoSave(bool shouldAutoSave);

    // Saves the current session if autosave is on; returns before the save ends.
    void saveCurrentSession();

private:
    // Shared with the saves handed to the store, which may end after the controller.
    // A tick takes `mutex` inside the reader's hold on session changes; a save's
    // re-read takes `readerMutex` and then that hold: the two never nest the other way.
    struct Saving {
        std::mutex mutex;
        SessionSaveRecord record;  // guarded by mutex
        bool inFlight = false;     // guarded by mutex
        std::mutex readerMutex;
        SessionReader readSession; // guarded by readerMutex; cleared when the controller goes
    };
    static CurrentSession currentSession(std::shared_ptr<Saving> saving);

    const SessionReader readSession_;
    const std::shared_ptr<Saving> saving_ = std::make_shared<Saving>();
    const std::shared_ptr<SessionDataControllerProtocol> sessions_;
    const std::chrono::milliseconds period_;
    std::atomic<bool> shouldAutoSave_{false};
    SerialQueue queue_;
    // Owned by the thread that switches autosave; declared after the queue it ticks on.
    std::unique_ptr<TickTimer> autoSaveTimer_;
};

} // namespace kestrow
