#pragma once

#include "model/AppSettingsModel.h"
#include "model/Session.h"

#include <memory>
#include <optional>

namespace kestrow {

// The model's one way to the current session and settings. The workspace
// installs itself at start-up and removes itself before it goes; tests install
// an in-memory source. Implementations must be safe to call from any thread.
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

// Process-wide; nullptr removes the installed source.
void setSessionSource(SessionSource* source);

// Session() when no source is installed.
Session currentSession();
std::shared_ptr<const Session> currentSessionSnapshot();
std::optional<AppSettingsModel> currentGlobalSettings();

} // namespace kestrow
