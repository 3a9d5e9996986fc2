/*
 * Deletes a submix from the mixers, the session and the store, and stores a new one. Each
 * operation packs its ending into a `finish` closure; the store's callback hands that to Route,
 * which queues it on the thread of its context object. Deletion changes mixers and session first
 * and asks the store last, so `finish` must put the submix back after an error.
 */
#include "viewmodel/SubmixEditing.h"

#include "coordinator/DeviceInterfaceControllerDelegate.h"
#include "coordinator/Coordinator.h"
#include "coordinator/PeerMessageSender.h"
#include "coordinator/SessionSets.h"
#include "persistence/SubmixDataControllerProtocol.h"
#include "viewmodel/SubmixDeletionRules.h"

#include <QObject>

#include <mutex>

namespace kestrow {

// Carries work from the store's thread to the GUI thread, to an owner that
// may be gone by then: the owner drops the context under the lock.
struct SubmixEditing::Route {
    std::mutex lock;                     // guards context
    // A QObject belongs to the thread that creates it, so the queued work runs on the thread that
    // made the SubmixEditing.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();

    void post(std::function<void()> work)
    {
        std::lock_guard held(lock);
        if (context)
            QMetaObject::invokeMethod(context.get(), std::move(work), Qt::QueuedConnection);
    }
};

SubmixEditing::SubmixEditing(Coordinator& coordinator)
    : coordinator_(coordinator), route_(std::make_shared<Route>())
{
}

SubmixEditing::~SubmixEditing()
{
    // Destroying the context also drops work queued but not yet run, and later posts find it null,
    // so their `done` is never called.
    std::lock_guard held(route_->lock);
    route_->context.reset();
}

void SubmixEditing::deleteSubmix(const Submix& submix, DeviceInterfaceControllerDelegate* intents, Done done)
{
    // The mixers as they are now, not as they were when the user was asked.
    for (const Mixer& user : mixersPlaying(coordinator_.session(), submix, HardwareConnection::connected)) {
        // The loop runs over copies, so it stays valid if the delegate changes the session's
        // mixers.
        if (const std::optional<Mixer> cleared = withoutSubmix(user, submix); cleared && intents)
            intents->mixerChannelSourcesChanged(*cleared);
    }
    const std::vector<std::uint16_t> offline = coordinator_.modifySession([&](Session& session) {
        std::vector<std::uint16_t> changed;
        for (std::size_t i = 0; i < session.mixers.size(); ++i) {
            const Mixer& mixer = session.mixers[i];
            if (mixer.connection() != HardwareConnection::connected) {
                if (std::optional<Mixer> cleared = withoutSubmix(mixer, submix)) {
                    // The id is read before replace, which overwrites the element `mixer` refers
                    // to.
                    changed.push_back(mixer.id);
                    session.mixers.replace(i, std::move(*cleared));
                }
            }
        }
        // Out of the session first, so no save in between writes it back.
        session_sets::remove(session.submixes, submix);
        return changed;
    });
    for (const std::uint16_t id : offline)
        coordinator_.notify(MixerUpdated{id});

    // `finish` captures the coordinator instead of `this`, so it reads no member of this object;
    // the coordinator has to outlive the queued work.
    Coordinator& coordinator = coordinator_;
    auto finish = [&coordinator, submix, done = std::move(done)](std::optional<StoreError> error) {
        if (error) {
            // Only the submix returns to the session; channels cleared above stay cleared.
            coordinator.modifySession([&](Session& session) { session_sets::updateWith(session.submixes, submix); });
            coordinator.notify(SubmixUpdated{static_cast<int>(submix.slotID())});
        } else {
            coordinator.submixDeleted(submix);   // the other copies, and the announcement
        }
        if (done)
            done(std::move(error));
    };
    SubmixDataControllerProtocol* store = coordinator_.workspace().submixDataController();
    // With no store the deletion counts as done, and `done` runs before this method returns.
    if (!store) {
        finish(std::nullopt);
        return;
    }
    store->remove({submix}, [route = route_, finish = std::move(finish)](std::optional<StoreError> error) {
        route->post([finish, error = std::move(error)]() mutable { finish(std::move(error)); });
    });
}

void SubmixEditing::storeNewSubmix(const Submix& submix, Done done)
{
    Coordinator& coordinator = coordinator_;
    auto finish = [&coordinator, submix, done = std::move(done)](std::optional<StoreError> error) {
        // After an error nothing is sent or announced here; only `done` hears of it.
        if (!error) {
            if (PeerMessageSender* peers = coordinator.peerMessages())
                peers->sendSubmix(submix);
            coordinator.notify(SubmixUpdated{static_cast<int>(submix.slotID())});
        }
        if (done)
            done(std::move(error));
    };
    coordinator_.storeNewSubmix(submix, [route = route_, finish = std::move(finish)](
                                            std::optional<StoreError> error) {
        route->post([finish, error = std::move(error)]() mutable { finish(std::move(error)); });
    });
}

} // namespace kestrow
