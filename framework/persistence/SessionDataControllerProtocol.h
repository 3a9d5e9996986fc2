#pragma once

#include "model/Session.h"
#include "persistence/StoreError.h"
#include "persistence/SessionSave.h"

#include <functional>
#include <optional>
#include <vector>

namespace kestrow {

// The store's front for sessions. Completions run later: a foreground fetch on
// the main thread, everything else on a background thread.
class SessionDataControllerProtocol {
public:
    using SessionsCompletion = std::function<void(std::optional<std::vector<Session>>)>;
    using StoreCompletion = std::function<void(std::optional<StoreError>)>;

    virtual ~SessionDataControllerProtocol() = default;

    // Every stored session, the last saved first; none after a failure, which
    // prints "Session Fetch error:\t" and the error.
    virtual void fetchSessions(bool inBackground, SessionsCompletion completion) = 0;
    // Saves the sessions; the completion gets the error, if any.
    virtual void update(std::vector<Session> sessions, StoreCompletion completion) = 0;
    // Writes what `save` holds (see SessionRecord::write); the completion gets the
    // error, if any.
    virtual void save(SessionSave save, CurrentSession current, StoreCompletion completion) = 0;
    // Deletes the sessions; an error is printed.
    virtual void remove(std::vector<Session> sessions) = 0;
    virtual void deleteAll() = 0;
};

} // namespace kestrow
