/*
 * Moves hubs between the HubMO table and the model. Reading takes two steps: fetch() copies rows
 * into loosely typed records, then toEntity() checks each one and either builds a hub or gives
 * none. Writing goes straight from the hub to a single upsert keyed by its id.
 */
#include "persistence/HubRecord.h"

#include "persistence/StoredValue.h"

namespace kestrow {

std::vector<HubRecord> HubRecord::fetch(StoreContext& context, const FetchRequest& request)
{
    std::vector<HubRecord> objects;
    // The column order is also the member order of HubRecord, since the rows below fill it by
    // position: id is 0, channelCount 1, temperature 10. A change to one needs the same change in
    // the other.
    static const QString columns = QStringLiteral("%1, channelCount, clockStatus, connection, firmware, "
                                                  "inputSelect, lastResponseTime, meters, positionInHubChain, "
                                                  "samplingRate, temperature")
                                       .arg(stored::textColumn("id"));
    QSqlQuery* query = request.select(context, entityName, columns);
    while (query && query->next()) {
        const auto number = [query](int column) {
            // An unreadable number becomes -1, which lies outside a byte, so toEntity() rejects
            // the record when it stands in a byte field such as temperature.
            return stored::integer<std::int64_t>(query->value(column)).value_or(-1);
        };
        objects.push_back({query->value(0), number(1), number(2), number(3), query->value(4), number(5),
                           stored::real(query->value(6)).value_or(0), query->value(7), number(8), number(9),
                           number(10)});
    }
    return objects;
}

std::optional<Hub> HubRecord::toEntity() const
{
    const std::optional<std::uint16_t> deviceID = stored::deviceID(id);
    const std::optional<HardwareConnection> hubConnection = hardwareConnectionFromRaw(connection);
    // Two layers: an empty outer one rejects the record, an empty inner one only leaves the
    // firmware as a new Hub has it.
    const std::optional<std::optional<Firmware>> hubFirmware = stored::firmware(firmware);
    const auto byte = [](std::int64_t value) { return std::in_range<std::uint8_t>(value); };
    if (!deviceID || !hubConnection || !hubFirmware || !byte(positionInHubChain) || !byte(temperature)
        || !byte(samplingRate) || !byte(inputSelect) || !byte(clockStatus))
        return std::nullopt;
    const QByteArray meterBytes = meters.toByteArray();
    if (meterBytes.size() > 16)
        return std::nullopt;

    Hub hub;
    hub.id = *deviceID;
    hub.setConnection(*hubConnection);
    hub.lastResponseTime = lastResponseTime;
    if (*hubFirmware)
        hub.firmware = **hubFirmware;
    hub.positionInHubChain = static_cast<std::uint8_t>(positionInHubChain);
    // The channel count has no range check, so an unknown one reads as _0 and does not cost the
    // hub. The codes below differ: a sampling rate of 300 was rejected above, while one within
    // 0-255 that matches no known rate becomes invalid.
    hub.channelCount = hubChannelCountFromRaw(channelCount).value_or(Hub::ChannelCount::_0);
    hub.setTemperature(static_cast<std::uint8_t>(temperature));
    hub.setSamplingRate(hubSamplingRateFromRaw(static_cast<std::uint8_t>(samplingRate))
                            .value_or(Hub::SamplingRate::invalid));
    hub.setInputSelect(hubInputSelectFromRaw(static_cast<std::uint8_t>(inputSelect)).value_or(Hub::InputSelect::KBUS));
    hub.setClockStatus(hubClockStatusFromRaw(static_cast<std::uint8_t>(clockStatus))
                           .value_or(Hub::ClockStatus::unlocked));
    // After the setters above: going disconnected clears the meter.
    if (!meters.isNull()) {
        Hub::Meter meter;
        // Three stored bytes set LEDs 0 to 2 and leave the others as a new Meter has them. The
        // size check above keeps the index at 15 or less.
        for (qsizetype i = 0; i < meterBytes.size(); ++i) {
            meter.LED[static_cast<std::size_t>(i)].state =
                hubMeterLedStateFromRaw(static_cast<std::uint8_t>(meterBytes[i])).value_or(HubMeterLedState::off);
        }
        hub.meter = meter;
    }
    return hub;
}

void RecordConvertible<Hub>::toRecord(const Hub& hub, StoreContext& context)
{
    QByteArray meters;
    // One byte for each LED, in the order in which toEntity() reads them back.
    for (const Hub::Meter::LEDS& led : hub.meter.LED)
        meters.append(static_cast<char>(led.state));
    // A second save of the same id updates its row in place. A null firmware makes coalesce fall
    // back to the row's own value, while the other columns are overwritten. The values follow the
    // INSERT's column list, which is not the order fetch() reads in.
    context.execute(
        QStringLiteral(
            "INSERT INTO HubMO (id, connection, lastResponseTime, firmware, positionInHubChain, channelCount, "
            "temperature, samplingRate, inputSelect, clockStatus, meters) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (id) DO UPDATE SET connection = excluded.connection, "
            "lastResponseTime = excluded.lastResponseTime, firmware = coalesce(excluded.firmware, firmware), "
            "positionInHubChain = excluded.positionInHubChain, channelCount = excluded.channelCount, "
            "temperature = excluded.temperature, samplingRate = excluded.samplingRate, "
            "inputSelect = excluded.inputSelect, clockStatus = excluded.clockStatus, meters = excluded.meters"),
        {*identifier(hub), rawValue(hub.connection()), stored::realValue(hub.lastResponseTime), stored::firmwareBytes(hub.firmware),
         hub.positionInHubChain, rawValue(hub.channelCount), hub.temperature(), int(hub.samplingRate()),
         int(hub.inputSelect()), int(hub.clockStatus()), meters});
}

} // namespace kestrow
