/*
 * Keeps boolean flags in a QSettings backend, with one mutex around each read and write because a
 * single QSettings object is shared by all callers.
 */
#include "coordinator/UserDefaults.h"

#include <QSettings>

namespace kestrow {

UserDefaults::UserDefaults()
    : UserDefaults(std::make_unique<QSettings>(QStringLiteral("Quenvar"), QStringLiteral("Kestrow")))
{
}

UserDefaults::UserDefaults(const QString& iniFile)
    : UserDefaults(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
{
}

UserDefaults::UserDefaults(std::unique_ptr<QSettings> settings) : settings_(std::move(settings)) {}

UserDefaults::~UserDefaults() = default;

bool UserDefaults::boolValue(const QString& key) const
{
    std::lock_guard lock(mutex_);
    return settings_->value(key, false).toBool();
}

void UserDefaults::setBool(const QString& key, bool value)
{
    std::lock_guard lock(mutex_);
    settings_->setValue(key, value);
    // Writes the flag out before returning, so it does not wait for the event loop.
    settings_->sync();
}

} // namespace kestrow
