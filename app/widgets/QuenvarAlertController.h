#pragma once

#include <QString>

class QWidget;

namespace kestrow {

class AlertDialog;

// Makes the application's plain alerts.
class QuenvarAlertController {
public:
    enum class Style { alert, actionSheet };

    virtual ~QuenvarAlertController() = default;

    // A new alert with exactly this title and message; the caller shows it.
    AlertDialog* makeAlert(const QString& title, const QString& message, Style preferredStyle,
                           QWidget* parent = nullptr) const;
};

} // namespace kestrow
