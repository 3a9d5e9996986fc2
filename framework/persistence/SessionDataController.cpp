#include "persistence/SessionDataController.h"

#include "persistence/CoreDataWorker.h"
#include "persistence/DataControllerCompletions.h"
#include "persistence/SessionMO.h"

namespace kestrow {

SessionDataController::SessionDataController(std::shared_ptr<Worker> worker)
    : m_worker(std::move(worker))
{
}

void SessionDataController::fetchSessions(bool inBackground, SessionsCompletion completion)
{
    // The session loaded at start is the one saved last, never an arbitrary one.
    FetchRequest request;
    request.sortDescriptors = {{QString(SessionMO::saveOrderAttribute), false}};
    auto fetched = completions::list<Session>(std::move(completion), QStringLiteral("Session Fetch error:\t"));
    if (inBackground)
        m_worker->get_in_background(std::move(request), std::move(fetched));
    else
        m_worker->get(std::move(request), std::move(fetched));
}

void SessionDataController::update(std::vector<Session> sessions, StoreCompletion completion)
{
    m_worker->insert(std::move(sessions), std::move(completion));
}

void SessionDataController::save(SessionSave save, CurrentSession current, StoreCompletion completion)
{
    m_worker->write(
        [save = std::move(save), current = std::move(current)](StoreContext& context) {
            SessionMO::write(save, current, context);
        },
        std::move(completion));
}

void SessionDataController::remove(std::vector<Session> sessions)
{
    m_worker->remove(std::move(sessions), completions::printError());
}

void SessionDataController::deleteAll()
{
    m_worker->deleteAll(completions::printFailure<Session>());
}

} // namespace kestrow
