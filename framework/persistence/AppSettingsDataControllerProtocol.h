#pragma once

#include "model/AppSettingsModel.h"

#include <functional>
#include <optional>
#include <vector>

namespace kestrow {

// The store's front for the application settings, a single record.
class AppSettingsDataControllerProtocol {
public:
    using SettingsCompletion = std::function<void(std::optional<AppSettingsModel>)>;

    virtual ~AppSettingsDataControllerProtocol() = default;

    // The stored settings, on the main thread; none when nothing is stored.
    // A failure prints the error, then calls `failed` instead when one is
    // given (the store could not be read: nothing is known of what it holds),
    // else `completion` with none.
    virtual void fetchSettings(SettingsCompletion completion, std::function<void()> failed = {}) = 0;
    // Stores the settings; an error is printed.
    virtual void update(std::vector<AppSettingsModel> settings) = 0;
};

} // namespace kestrow
