#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>

namespace kestrow {

// A view's animation frames, one every 16 ms while started. Every frame timer
// of the GUI thread ticks on one shared clock, so that the views moving at
// once are repainted together: one pass over the window per frame, not one
// per moving view.
class FrameTimer final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds interval{16};

    explicit FrameTimer(QObject* parent = nullptr) : QObject(parent) {}
    ~FrameTimer() override;

    void start();
    void stop();
    [[nodiscard]] bool isActive() const { return !clock_.isNull(); }

signals:
    void timeout();

private:
    // The clock this timer listens to while started.
    QPointer<QObject> clock_;
};

} // namespace kestrow
