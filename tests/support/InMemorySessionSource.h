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
        : m_session(std::make_shared<const Session>(std::move(initial))), m_settings(settings)
    {
    }

    InMemorySessionSource(const InMemorySessionSource&) = delete;
    InMemorySessionSource& operator=(const InMemorySessionSource&) = delete;

    Session session() const override { return *sessionSnapshot(); }
    std::shared_ptr<const Session> sessionSnapshot() const override
    {
        std::lock_guard lock(m_mutex);
        return m_session;
    }
    std::optional<AppSettingsModel> globalSettings() const override
    {
        std::lock_guard lock(m_mutex);
        return m_settings;
    }

    void setSession(Session session)
    {
        auto replacement = std::make_shared<const Session>(std::move(session));
        std::lock_guard lock(m_mutex);
        m_session.swap(replacement);
    }
    void setGlobalSettings(std::optional<AppSettingsModel> settings)
    {
        std::lock_guard lock(m_mutex);
        m_settings = settings;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const Session> m_session;    // guarded by m_mutex; the session itself never changes
    std::optional<AppSettingsModel> m_settings;  // guarded by m_mutex
};

} // namespace kestrow::test
