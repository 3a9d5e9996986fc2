#pragma once

#include "HardwareSimulator.h"
#include "support/LocalHttpServer.h"
#include "support/SystemFixture.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace kestrow::test {

// What the firmware screens' tests and tour stops install: four mixers on an
// older firmware behind a hub of 5.3, the last of them spoiling the image it
// stores (its CRC check fails), and a firmware server that offers 5.24.
namespace firmware_rig {

inline constexpr Firmware installed{5, 10};
inline constexpr Firmware offered{5, 24};
inline constexpr std::uint16_t corruptingMixer = 0x0104;
inline const QString folder = QStringLiteral("/firmware/");
inline const QString releaseNotes = QStringLiteral("Version 5.24\n\n- Steadier intercom\n- Faster preset recall\n");

inline SimulatorConfig simulator()
{
    SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, 4, installed);
    config.firmware.faults[corruptingMixer] = SimulatedFirmwareFault::corruptsImage;
    config.firmware.repeatRequestsAfter = std::chrono::milliseconds(100);
    return config;
}

// A transfer of a few seconds: the same 15232 packets, passed quickly.
inline void shortenTransfer(SystemTiming& timing)
{
    using namespace std::chrono_literals;
    timing.packetSpacing = 5ms;
    timing.firmwareInstall = {.tick = 1ms, .periods = {.pass = 1500us, .startPause = 100ms, .stopFollowUp = 100ms},
                              .capacity = 20000};
}

// A small image: the transfer pads it with zeros.
inline QByteArray image()
{
    QByteArray bytes(4000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

inline void serve(LocalHttpServer& server)
{
    server.route(folder + QStringLiteral("released_firmware/"),
                 {200, "text/html",
                  "<html><a href=\"kestrow_mixer_v5_2.bin\">kestrow_mixer_v5_2.bin</a>"
                  "<a href=\"kestrow_mixer_v5_24.bin\">kestrow_mixer_v5_24.bin</a></html>"});
    server.route(folder + QStringLiteral("released_firmware/release_notes_128.txt"),
                 {200, "text/plain", releaseNotes.toUtf8()});
    server.route(folder + QStringLiteral("released_firmware/kestrow_mixer_v5_24.bin"),
                 {200, "application/octet-stream", image()});
}

} // namespace firmware_rig

} // namespace kestrow::test
