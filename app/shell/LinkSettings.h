#pragma once

#include <QHostAddress>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace kestrow {

struct SystemSettings;

// Where the hardware link sends and where firmware comes from, as the program
// was told: each value keeps the library's default unless an override is given.
struct LinkSettings {
    // The texts given for each value (the command line's, else the environment's).
    struct Overrides {
        std::optional<QString> udpAddress;
        std::optional<QString> udpPort;
        std::optional<QString> firmwareServerUrl;
    };

    QHostAddress udpAddress;
    quint16 udpPort = 0;
    QUrl firmwareServerUrl;
    // One line for each override that does not parse; its value keeps the default.
    QStringList errors;

    static LinkSettings fromOverrides(const Overrides& overrides);
    // The destination, the port the link binds and the firmware server of a system.
    void applyTo(SystemSettings& settings) const;
};

} // namespace kestrow
