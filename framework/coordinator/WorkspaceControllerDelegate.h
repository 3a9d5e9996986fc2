#pragma once

#include "model/AppSettingsModel.h"

namespace kestrow {

class StoredTakeIn;

// What the workspace reports once its loads have completed, and what it took
// in later from the store.
class WorkspaceControllerDelegate {
public:
    virtual ~WorkspaceControllerDelegate() = default;

    // The settings are in place in globalSettings(); on the main thread.
    virtual void didLoadGlobalSettings(const AppSettingsModel& settings) = 0;
    // The stored session, or a new one that has been saved, is in place.
    virtual void didPopulateSessionData() = 0;
    // What another copy stored since this copy read the store is in the
    // session and the settings; on the store's writing thread.
    virtual void didTakeInStoredWork(const StoredTakeIn& takenIn) = 0;
};

} // namespace kestrow
