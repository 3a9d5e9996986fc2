/*
 * Turns requests about sessions into calls on a worker that runs them against the store. Fetching,
 * inserting and deleting use the worker's generic operations, while a planned save passes its own
 * closure, which calls SessionRecord::write with the context the worker supplies.
 */
#include "persistence/SessionDataController.h"

#include "persistence/StoreWorker.h"
#include "persistence/DataControllerCompletions.h"
#include "persistence/SessionRecord.h"

namespace kestrow {

SessionDataController::SessionDataController(std::shared_ptr<Worker> worker)
    : worker_(std::move(worker))
{
}

void SessionDataController::fetchSessions(bool inBackground, SessionsCompletion completion)
{
    // The session loaded at start is the one saved last, never an arbitrary one.
    FetchRequest request;
    // False asks for descending order: a save gives its session the highest saveOrder so far, so
    // that session comes first.
    request.sortDescriptors = {{QString(SessionRecord::saveOrderAttribute), false}};
    auto fetched = completions::list<Session>(std::move(completion), QStringLiteral("Session Fetch error:\t"));
    if (inBackground)
        worker_->get_in_background(std::move(request), std::move(fetched));
    else
        worker_->get(std::move(request), std::move(fetched));
}

void SessionDataController::update(std::vector<Session> sessions, StoreCompletion completion)
{
    worker_->insert(std::move(sessions), std::move(completion));
}

void SessionDataController::save(SessionSave save, CurrentSession current, StoreCompletion completion)
{
    // The closure owns the save and the callback, because it may run after this method has
    // returned and its parameters are gone.
    worker_->write(
        [save = std::move(save), current = std::move(current)](StoreContext& context) {
            SessionRecord::write(save, current, context);
        },
        std::move(completion));
}

void SessionDataController::remove(std::vector<Session> sessions)
{
    worker_->remove(std::move(sessions), completions::printError());
}

void SessionDataController::deleteAll()
{
    worker_->deleteAll(completions::printFailure<Session>());
}

} // namespace kestrow
