/*
 * Turns timer ticks and the switch-on into incremental saves. saveCurrentSession() reads the
 * session, lets the save record reduce it to what changed, and hands that to the session store;
 * the completion then moves the record on. Completions hold the shared `saving_` state rather than
 * the controller, so they may run after it is gone.
 */
#include "persistence/AutoSaveController.h"

#include "persistence/SessionDataController.h"

namespace kestrow {

// Quiet unless asked for: a save every ten seconds is no news.
Q_LOGGING_CATEGORY(autoSaveLog, "kestrow.autosave", QtWarningMsg)

AutoSaveController::AutoSaveController(SessionReader readSession,
                                       std::shared_ptr<SessionDataControllerProtocol> sessions,
                                       std::chrono::milliseconds period)
    : readSession_(std::move(readSession)),
      sessions_(std::move(sessions)),
      period_(period),
      queue_(QStringLiteral("kestrow.SessionAutoSave"))
{
    queue_.thread()->setPriority(QThread::LowPriority);
    saving_->readSession = readSession_;
}

AutoSaveController::~AutoSaveController()
{
    // Taking `readerMutex` waits for a re-read in progress to end; later ones find no reader and
    // return null.
    std::lock_guard lock(saving_->readerMutex);
    saving_->readSession = nullptr;
}

CurrentSession AutoSaveController::currentSession(std::shared_ptr<Saving> saving)
{
    return [saving = std::move(saving)]() -> std::shared_ptr<const Session> {
        std::lock_guard lock(saving->readerMutex);
        if (!saving->readSession)
            return nullptr;
        std::shared_ptr<const Session> current;
        // The callback writes to a local by reference, so the reader has to call it before it
        // returns.
        saving->readSession([&](Session read) { current = std::make_shared<const Session>(std::move(read)); });
        return current;
    };
}

void AutoSaveController::setShouldAutoSave(bool shouldAutoSave)
{
    // Set before the timer is touched: the first save checks it, and a tick that comes after
    // switching off returns early.
    shouldAutoSave_ = shouldAutoSave;
    if (shouldAutoSave && !autoSaveTimer_) {
        autoSaveTimer_ = TickTimer::repeaticTimer(
            period_, [this](TickTimer&) { saveCurrentSession(); }, queue_.context());
        autoSaveTimer_->start();
        qCInfo(autoSaveLog) << "Autosave timer started";
        autoSaveTimer_->fire();
    } else if (!shouldAutoSave && autoSaveTimer_) {
        autoSaveTimer_->suspend();
        autoSaveTimer_.reset();
        qCInfo(autoSaveLog) << "Autosave timer suspended";
    }
}

void AutoSaveController::saveCurrentSession()
{
    if (!shouldAutoSave_)
        return;
    readSession_([this](Session read) {
        auto session = std::make_shared<const Session>(std::move(read));
        SessionSave save;
        {
            std::lock_guard lock(saving_->mutex);
            if (saving_->inFlight) {
                qCInfo(autoSaveLog) << "Autosave skipped: the last save still runs";
                return;
            }
            save = saving_->record.saveOf(std::move(session));
            // Leaves before `inFlight` is set, since no completion would follow to clear it.
            if (save.isEmpty())
                return;
            saving_->inFlight = true;
        }
        // Copied out beforehand because the call below moves `save` away, and its arguments are
        // evaluated in no fixed order.
        SessionFingerprints fingerprints = save.fingerprints;
        std::shared_ptr<const SessionSave::Kept> kept = save.kept;
        sessions_->save(std::move(save), currentSession(saving_),
                         [saving = saving_, fingerprints = std::move(fingerprints), kept = std::move(kept)](
                             std::optional<StoreError> error) mutable {
                             {
                                 std::lock_guard lock(saving->mutex);
                                 // Cleared after a failure too; otherwise one failed save would
                                 // make each later tick skip.
                                 saving->inFlight = false;
                                 if (!error)
                                     saving->record.saved(std::move(fingerprints), *kept);
                             }
                             if (error)
                                 qCCritical(autoSaveLog).noquote() << error->localizedDescription();
                             else
                                 qCInfo(autoSaveLog) << "Session Autosaved";
                         });
    });
}

} // namespace kestrow
