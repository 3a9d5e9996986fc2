/*
 * Carries the settings between their database row and the model: fetch() turns rows into records,
 * toEntity() turns numbers into switches, and toRecord() writes the switches back. Values travel
 * by position, so a column list and the values that go with it have to change together.
 */
#include "persistence/AppSettingsRecord.h"

#include "persistence/StoredValue.h"

namespace kestrow {

std::vector<AppSettingsRecord> AppSettingsRecord::fetch(StoreContext& context, const FetchRequest& request)
{
    std::vector<AppSettingsRecord> objects;
    // The columns stand in the order of the record's fields, which the braces below fill by
    // position; swapping two here would swap two switches without a compile error.
    QSqlQuery* query = request.select(
        context, entityName,
        QLatin1StringView("getNamesFromDevices, keepScreenFromDimming, mixerFirmwareUpdateAvailable, "
                          "syncMixerLinksWithSources"));
    // A null query gives an empty list, just as a table without rows does.
    while (query && query->next()) {
        // A column that yields no integer counts as 0, which toEntity() reads as off.
        objects.push_back({stored::integer<std::int64_t>(query->value(0)).value_or(0),
                           stored::integer<std::int64_t>(query->value(1)).value_or(0),
                           stored::integer<std::int64_t>(query->value(2)).value_or(0),
                           stored::integer<std::int64_t>(query->value(3)).value_or(0)});
    }
    return objects;
}

std::optional<AppSettingsModel> AppSettingsRecord::toEntity() const
{
    AppSettingsModel settings;
    settings.getNamesFromDevices = getNamesFromDevices != 0;
    settings.syncMixerLinksWithSources = syncMixerLinksWithSources != 0;
    settings.keepScreenFromDimming = keepScreenFromDimming != 0;
    settings.mixerFirmwareUpdateAvailable = mixerFirmwareUpdateAvailable != 0;
    return settings;
}

void RecordConvertible<AppSettingsModel>::toRecord(const AppSettingsModel& settings,
                                                                 StoreContext& context)
{
    // `single` is 1 in each insert, so a later save conflicts with the row already there and
    // updates it instead of adding a second.
    context.execute(QStringLiteral(
                        "INSERT INTO AppSettingsModelMO (single, getNamesFromDevices, keepScreenFromDimming, "
                        "mixerFirmwareUpdateAvailable, syncMixerLinksWithSources) VALUES (1, ?, ?, ?, ?) "
                        "ON CONFLICT (single) DO UPDATE SET getNamesFromDevices = excluded.getNamesFromDevices, "
                        "keepScreenFromDimming = excluded.keepScreenFromDimming, "
                        "mixerFirmwareUpdateAvailable = excluded.mixerFirmwareUpdateAvailable, "
                        "syncMixerLinksWithSources = excluded.syncMixerLinksWithSources"),
                    {int(settings.getNamesFromDevices), int(settings.keepScreenFromDimming),
                     int(settings.mixerFirmwareUpdateAvailable), int(settings.syncMixerLinksWithSources)});
}

} // namespace kestrow
