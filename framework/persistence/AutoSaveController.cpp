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
    m_readSession([this](Session session) {
        std::vector<Session> sessions;
        sessions.push_back(std::move(session));
        m_sessions->update(std::move(sessions), [](std::optional<CoreDataWorkerError> error) {
            if (error)
                qCCritical(autoSaveLog).noquote() << error->localizedDescription();
            else
                qCInfo(autoSaveLog) << "Session Autosaved";
        });
    });
}

} // namespace kestrow
