#pragma once

#include <QString>

#include <optional>

namespace kestrow {

// Keeps the desktop's screen saver and dimming away while switched on, through
// the desktop's inhibit call (org.freedesktop.ScreenSaver on the session bus).
// Without a session bus or without that service it logs once and does nothing.
class ScreenAwake {
public:
    explicit ScreenAwake(QString service = QStringLiteral("org.freedesktop.ScreenSaver"));
    ~ScreenAwake();

    ScreenAwake(const ScreenAwake&) = delete;
    ScreenAwake& operator=(const ScreenAwake&) = delete;

    // Inhibits or releases; repeating the current state does nothing.
    void setKeepAwake(bool keepAwake);
    bool isInhibiting() const { return cookie_.has_value(); }

private:
    bool inhibit();
    void release();

    const QString service_;
    std::optional<quint32> cookie_;
    bool reportedMissing_ = false;
};

} // namespace kestrow
