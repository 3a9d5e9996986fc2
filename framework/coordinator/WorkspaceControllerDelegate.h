#pragma once

#include "model/AppSettingsModel.h"

namespace kestrow {

// What the workspace reports once its loads have completed.
class WorkspaceControllerDelegate {
public:
    virtual ~WorkspaceControllerDelegate() = default;

    // The settings are in place in globalSettings(); on the main thread.
    virtual void didLoadGlobalSettings(const AppSettingsModel& settings) = 0;
    // The stored session, or a new one that has been saved, is in place.
    virtual void didPopulateSessionData() = 0;
};

} // namespace kestrow
