#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace kestrow {

// Tells when the system's network interfaces change: a link going up or down,
// gaining or losing its carrier, or an IPv4 address coming or going, as the
// kernel's routing notifications report them, so a watcher need not poll.
// Lives on the thread that made it; `changed` is emitted there.
class InterfaceChanges : public QObject {
    Q_OBJECT
public:
    explicit InterfaceChanges(QObject* parent = nullptr);
    ~InterfaceChanges() override;

    InterfaceChanges(const InterfaceChanges&) = delete;
    InterfaceChanges& operator=(const InterfaceChanges&) = delete;

    // False when the notifications cannot be had: then nothing is ever told.
    bool isOpen() const { return descriptor_ >= 0; }

signals:
    void changed();

private:
    void drain();

    int descriptor_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace kestrow
