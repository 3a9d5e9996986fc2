#pragma once

class QString;
class QWidget;

namespace kestrow {

class AlertDialog;
class ToggleSwitch;

// What an action whose packets the network did not take shows instead of its
// confirmation: an alert of the action's `title` saying it was not sent, with
// OK. Opened at once; it deletes itself once closed.
AlertDialog* openNotSentAlert(const QString& title, QWidget* parent);

// A switch flipped `on` whose command the network did not take: it goes back
// to where it stood, and the alert of `title` says why.
AlertDialog* switchBackNotSent(ToggleSwitch& toggle, bool on, const QString& title, QWidget* parent);

} // namespace kestrow
