/*
 * Implements the session protocol on top of a shared worker typed for Session, which is handed in
 * from outside.
 */
#pragma once

#include "persistence/StoreWorkerContract.h"
#include "persistence/SessionDataControllerProtocol.h"

#include <memory>

namespace kestrow {

class SessionDataController final : public SessionDataControllerProtocol {
public:
    using Worker = StoreWorkerContract<Session>;

    explicit SessionDataController(std::shared_ptr<Worker> worker);

    void fetchSessions(bool inBackground, SessionsCompletion completion) override;
    void update(std::vector<Session> sessions, StoreCompletion completion) override;
    void save(SessionSave save, CurrentSession current, StoreCompletion completion) override;
    void remove(std::vector<Session> sessions) override;
    void deleteAll() override;

private:
    // Set once at construction and never replaced. The methods use it without a check, so it must
    // not be null.
    const std::shared_ptr<Worker> worker_;
};

} // namespace kestrow
