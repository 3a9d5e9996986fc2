#pragma once

#include "coordinator/KestrowSystem.h"

#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace kestrow::test {

// The program's settings on a store in `folder` whose link never finds a
// network: nothing is sent anywhere, so no private network is needed.
inline SystemSettings offlineSystemSettings(const QTemporaryDir& folder)
{
    SystemSettings settings;
    settings.dataFolder = folder.path();
    settings.userDefaultsFile = folder.filePath(QStringLiteral("defaults.ini"));
    settings.link.address = QHostAddress::LocalHost;
    settings.link.makeMonitor = [] {
        return std::make_unique<ReachabilityMonitor>([] { return ReachabilityMonitor::Connection::none; },
                                                     std::chrono::milliseconds(5));
    };
    return settings;
}

} // namespace kestrow::test
