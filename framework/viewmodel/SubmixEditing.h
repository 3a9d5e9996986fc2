#pragma once

#include "model/Submix.h"
#include "persistence/StoreError.h"

#include <functional>
#include <memory>
#include <optional>

namespace kestrow {

class DeviceInterfaceControllerDelegate;
class Coordinator;

// The changes of stored submixes the screens make: a deletion and a new
// submix made from a mix, each reaching the session, the store, the knobs
// that play it and the other copies. The store answers on its own thread;
// the answer comes back on the GUI thread while this object lives.
class SubmixEditing {
public:
    using Done = std::function<void(std::optional<StoreError>)>;

    explicit SubmixEditing(Coordinator& coordinator);
    ~SubmixEditing();

    SubmixEditing(const SubmixEditing&) = delete;
    SubmixEditing& operator=(const SubmixEditing&) = delete;

    // Clears the submix from every knob that plays it now: those of connected
    // mixers through `intents` (to the mixer and the other copies), those of
    // disconnected mixers in the session. Then it leaves the session and the
    // store; when the store refuses, the session gets it back. Either way the
    // submix change is announced, then `done` hears the store's error.
    void deleteSubmix(const Submix& submix, DeviceInterfaceControllerDelegate* intents, Done done);

    // Puts a new submix into the session and the store. Once stored it goes to
    // the other copies and is announced; `done` hears the store's error.
    void storeNewSubmix(const Submix& submix, Done done);

private:
    struct Route;

    Coordinator& coordinator_;
    const std::shared_ptr<Route> route_;
};

} // namespace kestrow
