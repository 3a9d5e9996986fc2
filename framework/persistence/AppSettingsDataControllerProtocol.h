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

    // The stored settings, on the main thread; none when nothing is stored or
    // after a failure, which prints the error.
    virtual void fetchSettings(SettingsCompletion completion) = 0;
    // Stores the settings; an error is printed.
    virtual void update(std::vector<AppSettingsModel> settings) = 0;
};

} // namespace kestrow
