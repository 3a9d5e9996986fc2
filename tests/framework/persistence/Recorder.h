#pragma once

#include "support/WaitFor.h"

#include <QThread>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrow::test {

// Records every call of a completion with the thread it ran on. The record is
// shared with the callbacks, so a completion that comes after a failed test
// gave up waiting still lands somewhere alive.
template <typename Value>
class Recorder {
public:
    auto callback()
    {
        return [record = record_](Value value) {
            std::lock_guard lock(record->lock);
            record->values.push_back(std::move(value));
            record->threads.push_back(QThread::currentThread());
        };
    }
    // Waits for `count` calls and returns them. Saves of whole sessions under
    // the sanitizers on a busy machine take a while: the bound is generous.
    std::vector<Value> waitForCalls(std::size_t count = 1)
    {
        waitFor([&] {
            std::lock_guard lock(record_->lock);
            return record_->values.size() >= count;
        }, std::chrono::seconds(90));
        std::lock_guard lock(record_->lock);
        return record_->values;
    }
    std::vector<QThread*> threads()
    {
        std::lock_guard lock(record_->lock);
        return record_->threads;
    }
    std::size_t callCount()
    {
        std::lock_guard lock(record_->lock);
        return record_->values.size();
    }

private:
    struct Record {
        std::mutex lock;
        std::vector<Value> values;    // guarded by lock
        std::vector<QThread*> threads; // guarded by lock
    };
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

inline QThread* mainThread()
{
    return QCoreApplication::instance()->thread();
}

} // namespace kestrow::test
