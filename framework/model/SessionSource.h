#pragma once

#include "model/AppSettingsModel.h"
#include "model/Session.h"

#include <memory>
#include <optional>

namespace kestrow {

// Where a reader finds the current session and settings: the workspace in the
// program, an in-memory source in tests. Handed to each reader that needs it;
// nothing looks it up globally, so two systems in one process never meet.
// Implementations must be safe to call from any thread.
class SessionSource {
public:
    virtual ~SessionSource() = default;
    // A consistent copy, never one half-written.
    virtual Session session() const = 0;
    // The same consistent session, shared and never changed afterwards: a
    // reader that only looks pays no copy. A source that keeps its session
    // behind a shared pointer hands that out; the default copies session().
    virtual std::shared_ptr<const Session> sessionSnapshot() const
    {
        return std::make_shared<const Session>(session());
    }
    // None until the settings have been loaded.
    virtual std::optional<AppSettingsModel> globalSettings() const = 0;
};

} // namespace kestrow
