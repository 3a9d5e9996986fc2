#include "persistence/AutoSaveController.h"

#include "persistence/SessionDataController.h"

namespace kestrow {

// Quiet unless asked for: a save every ten seconds is no news.
Q_LOGGING_CATEGORY(autoSaveLog, "com.Kestrow.Quenvar.autosave", QtWarningMsg)

AutoSaveController::AutoSaveController(SessionReader readSession,
                                       std::shared_ptr<SessionDataControllerProtocol> sessions,
                                       std::chrono::milliseconds period)
    : m_readSession(std::move(readSession)),
      m_sessions(std::move(sessions)),
      m_period(period),
      m_queue(QStringLiteral("com.Quenvar.Kestrow.SessionAutoSave"))
{
    m_queue.thread()->setPriority(QThread::LowPriority);
    m_saving->readSession = m_readSession;
}

AutoSaveController::~AutoSaveController()
{
    std::lock_guard lock(m_saving->readerMutex);
    m_saving->readSession = nullptr;
}

CurrentSession AutoSaveController::currentSession(std::shared_ptr<Saving> saving)
{
    return [saving = std::move(saving)]() -> std::shared_ptr<const Session> {
        std::lock_guard lock(saving->readerMutex);
        if (!saving->readSession)
            return nullptr;
        std::shared_ptr<const Session> current;
        saving->readSession([&](Session read) { current = std::make_shared<const Session>(std::move(read)); });
        return current;
    };
}

void AutoSaveController::setShouldAutoSave(bool shouldAutoSave)
{
    m_shouldAutoSave = shouldAutoSave;
    if (shouldAutoSave && !m_autoSaveTimer) {
        m_autoSaveTimer = TickTimer::repeaticTimer(
            m_period, [this](TickTimer&) { saveCurrentSession(); }, m_queue.context());
        m_autoSaveTimer->start();
        qCInfo(autoSaveLog) << "Autosave timer started";
        m_autoSaveTimer->fire();
    } else if (!shouldAutoSave && m_autoSaveTimer) {
        m_autoSaveTimer->suspend();
        m_autoSaveTimer.reset();
        qCInfo(autoSaveLog) << "Autosave timer suspended";
    }
}

void AutoSaveController::saveCurrentSession()
{
    if (!m_shouldAutoSave)
        return;
    m_readSession([this](Session read) {
        auto session = std::make_shared<const Session>(std::move(read));
        SessionSave save;
        {
            std::lock_guard lock(m_saving->mutex);
            if (m_saving->inFlight) {
                qCInfo(autoSaveLog) << "Autosave skipped: the last save still runs";
                return;
            }
            save = m_saving->record.saveOf(std::move(session));
            if (save.isEmpty())
                return;
            m_saving->inFlight = true;
        }
        SessionFingerprints fingerprints = save.fingerprints;
        std::shared_ptr<const SessionSave::Kept> kept = save.kept;
        m_sessions->save(std::move(save), currentSession(m_saving),
                         [saving = m_saving, fingerprints = std::move(fingerprints), kept = std::move(kept)](
                             std::optional<CoreDataWorkerError> error) mutable {
                             {
                                 std::lock_guard lock(saving->mutex);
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
