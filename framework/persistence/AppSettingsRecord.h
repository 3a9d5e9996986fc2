#pragma once

#include "model/AppSettingsModel.h"
#include "persistence/RecordConvertible.h"

#include <QLatin1StringView>

#include <vector>

namespace kestrow {

// The application settings in the store: a single record.
struct AppSettingsRecord {
    static constexpr QLatin1StringView entityName{"AppSettingsModelMO"};

    std::int64_t getNamesFromDevices = 0;
    std::int64_t keepScreenFromDimming = 0;
    std::int64_t mixerFirmwareUpdateAvailable = 0;
    std::int64_t syncMixerLinksWithSources = 0;

    static std::vector<AppSettingsRecord> fetch(StoreContext& context, const FetchRequest& request);
    // Each switch is on when its stored number is not 0.
    std::optional<AppSettingsModel> toEntity() const;
};

template <>
struct RecordConvertible<AppSettingsModel> {
    using Record = AppSettingsRecord;

    // The settings have no key: there is one record.
    static std::optional<QString> identifier(const AppSettingsModel&) { return std::nullopt; }
    // Overwrites the one record, or makes it; switches are stored as 1 and 0.
    static void toRecord(const AppSettingsModel& settings, StoreContext& context);
};

} // namespace kestrow
