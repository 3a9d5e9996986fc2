#pragma once

#include "support/WaitFor.h"

#include <QThread>

#include <mutex>
#include <vector>

namespace kestrow::test {

// Records every call of a completion with the thread it ran on.
template <typename Value>
class Recorder {
public:
    auto callback()
    {
        return [this](Value value) {
            std::lock_guard lock(m_lock);
            m_values.push_back(std::move(value));
            m_threads.push_back(QThread::currentThread());
        };
    }
    // Waits for `count` calls and returns them.
    std::vector<Value> waitForCalls(std::size_t count = 1)
    {
        waitFor([&] {
            std::lock_guard lock(m_lock);
            return m_values.size() >= count;
        });
        std::lock_guard lock(m_lock);
        return m_values;
    }
    std::vector<QThread*> threads()
    {
        std::lock_guard lock(m_lock);
        return m_threads;
    }
    std::size_t callCount()
    {
        std::lock_guard lock(m_lock);
        return m_values.size();
    }

private:
    std::mutex m_lock;
    std::vector<Value> m_values;   // guarded by m_lock
    std::vector<QThread*> m_threads; // guarded by m_lock
};

inline QThread* mainThread()
{
    return QCoreApplication::instance()->thread();
}

} // namespace kestrow::test
