/*
 * Puts its own handler in the place of Qt's message handler while it lives, and lists the messages
 * whose category is one of those asked for; none is passed on to the handler it replaced. As that
 * handler is a static function, it finds the capture through one shared pointer, under one mutex
 * that also guards the list. Only one capture may live at a time, since the destructor sets that
 * pointer to null.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace kestrow::test {

// Collects the messages of one logging category while it lives.
class LogCapture {
public:
    explicit LogCapture(const char* category) : LogCapture({category}) {}
    // The messages of each of `categories`.
    explicit LogCapture(std::initializer_list<const char*> categories) : categories_(categories.begin(), categories.end())
    {
        std::lock_guard lock(mutex());
        current() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        std::lock_guard lock(mutex());
        // Done under the lock: a message already on its way into handle() on another thread waits,
        // then finds no capture and is dropped, instead of being written to a destroyed one.
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    struct Entry {
        QtMsgType type;
        QString message;
    };
    std::vector<Entry> entries() const
    {
        std::lock_guard lock(mutex());
        return entries_;
    }
    int count(const QString& message) const
    {
        int n = 0;
        // Walks a copy that entries() made under the lock. The mutex is not recursive, so it must
        // not be held here.
        for (const Entry& entry : entries())
            n += entry.message == message;
        return n;
    }
    // Every message, each ending in a newline.
    QString text() const
    {
        QString all;
        for (const Entry& entry : entries())
            all += entry.message + QLatin1Char('\n');
        return all;
    }
    bool contains(QtMsgType type, const QString& part) const
    {
        for (const Entry& entry : entries()) {
            if (entry.type == type && entry.message.contains(part))
                return true;
        }
        return false;
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex instance;
        return instance;
    }
    static LogCapture*& current()
    {
        static LogCapture* instance = nullptr;
        return instance;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        std::lock_guard lock(mutex());
        LogCapture* capture = current();
        // Names are compared whole and by content: a capture of "a" does not take messages of
        // "a.b".
        if (capture && context.category
            && std::find(capture->categories_.begin(), capture->categories_.end(), context.category)
                   != capture->categories_.end())
            capture->entries_.push_back({type, message});
    }

    std::vector<QByteArray> categories_;
    QtMessageHandler previous_ = nullptr;
    std::vector<Entry> entries_; // guarded by mutex()
};

} // namespace kestrow::test
