/*
 * Hands readers a session as an immutable shared snapshot that a test can replace while other
 * threads read. Setters and getters meet at one mutex, and a reader keeps the snapshot it took,
 * unchanged by later replacements.
 */
#pragma once

#include "model/SessionSource.h"

#include <memory>
#include <mutex>
#include <optional>

namespace kestrow::test {

// A session held in memory, handed to the readers under test.
class InMemorySessionSource final : public SessionSource {
public:
    explicit InMemorySessionSource(Session initial = Session(),
                                   std::optional<AppSettingsModel> settings = AppSettingsModel())
        : session_(std::make_shared<const Session>(std::move(initial))), settings_(settings)
    {
    }

    InMemorySessionSource(const InMemorySessionSource&) = delete;
    InMemorySessionSource& operator=(const InMemorySessionSource&) = delete;

    // The temporary snapshot keeps the session alive while it is copied, and the copying happens
    // after the mutex is let go.
    Session session() const override { return *sessionSnapshot(); }
    std::shared_ptr<const Session> sessionSnapshot() const override
    {
        std::lock_guard lock(mutex_);
        return session_;
    }
    std::optional<AppSettingsModel> globalSettings() const override
    {
        std::lock_guard lock(mutex_);
        return settings_;
    }

    void setSession(Session session)
    {
        // Built before locking; after the swap it holds the former session. Declared ahead of the
        // lock, it is destroyed after the unlock, so readers don't wait for that.
        auto replacement = std::make_shared<const Session>(std::move(session));
        std::lock_guard lock(mutex_);
        session_.swap(replacement);
    }
    void setGlobalSettings(std::optional<AppSettingsModel> settings)
    {
        std::lock_guard lock(mutex_);
        settings_ = settings;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const Session> session_;    // guarded by mutex_; the session itself never changes
    std::optional<AppSettingsModel> settings_;  // guarded by mutex_
};

} // namespace kestrow::test
