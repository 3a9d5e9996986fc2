#pragma once

#include <QString>

#include <memory>
#include <mutex>

class QSettings;

namespace kestrow {

// The few one-time flags kept outside the store. Safe to use from any thread.
class UserDefaults {
public:
    // The program's: QSettings of organisation "Quenvar", application "Kestrow".
    UserDefaults();

    // Flags kept in an INI file of their own (tests).
    explicit UserDefaults(const QString& iniFile);
    ~UserDefaults();

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // An absent key reads as false.
    bool boolValue(const QString& key) const;
    void setBool(const QString& key, bool value);

private:
    explicit UserDefaults(std::unique_ptr<QSettings> settings);

    mutable std::mutex mutex_;             // guards settings_
    std::unique_ptr<QSettings> settings_;
};

} // namespace kestrow
