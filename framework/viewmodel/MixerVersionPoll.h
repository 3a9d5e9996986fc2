#pragma once

#include "model/Mixer.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

namespace kestrow {

class Coordinator;

// Asks every mixer for its versions on a steady beat until the connected
// mixers have told what the asker needs, or the passes run out. The first
// pass comes at once; each pass first looks at the session, so answers that
// arrive during the last beat still count. Bounded, stopped with its owner,
// and a start while it runs changes nothing. GUI thread only.
class MixerVersionPoll final : public QObject {
    Q_OBJECT
public:
    using Answered = std::function<bool(const std::vector<Mixer>& connectedMixers)>;

    struct Settings {
        std::chrono::milliseconds period{1000};
        // Copies of each request.
        int copies = 2;
        // Requests before it gives up; the look after the last one still counts.
        int maximumRequests = 30;
    };

    MixerVersionPoll(Coordinator& coordinator, Settings settings, Answered answered,
                     QObject* parent = nullptr);

    // True when it started; false while a poll runs.
    bool start();
    void stop();
    bool isRunning() const { return running_; }
    int requestsSent() const { return requests_; }

signals:
    // Once per start, unless stopped first: `answered` false when the passes ran out.
    void finished(bool answered);

private:
    void pass();

    Coordinator& coordinator_;
    const Settings settings_;
    const Answered answered_;
    QTimer timer_;
    int requests_ = 0;
    bool running_ = false;
};

} // namespace kestrow
