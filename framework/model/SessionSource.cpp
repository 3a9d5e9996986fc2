/*
 * Keeps one process-wide pointer to a session source and answers reads through it. With no source
 * installed, readers get a default Session, or no settings, rather than an error.
 */
#include "model/SessionSource.h"

#include <atomic>

namespace kestrow {

namespace {
// Written by whoever installs a source, read from any thread.
std::atomic<SessionSource*> installedSource{nullptr};
} // namespace

void setSessionSource(SessionSource* source)
{
    // The pointer is not owned, so a source must outlive the readers that may have loaded it.
    installedSource.store(source, std::memory_order_release);
}

Session currentSession()
{
    if (SessionSource* source = installedSource.load(std::memory_order_acquire))
        return source->session();
    return Session();
}

std::shared_ptr<const Session> currentSessionSnapshot()
{
    if (SessionSource* source = installedSource.load(std::memory_order_acquire))
        return source->sessionSnapshot();
    return std::make_shared<const Session>();
}

std::optional<AppSettingsModel> currentGlobalSettings()
{
    if (SessionSource* source = installedSource.load(std::memory_order_acquire))
        return source->globalSettings();
    return std::nullopt;
}

} // namespace kestrow
