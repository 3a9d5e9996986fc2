#pragma once

#include <QObject>
#include <QString>
#include <QValidator>

#include <functional>
#include <optional>

class QPushButton;

namespace kestrow {

class AlertDialog;

// Refuses any edit after which the text would take more UTF-8 bytes than the
// limit, whole: typing, pasting and replacing a selection alike.
class Utf8LengthValidator final : public QValidator {
public:
    Utf8LengthValidator(qsizetype maxBytes, QObject* parent) : QValidator(parent), maxBytes_(maxBytes) {}
    State validate(QString& input, int& position) const override;

private:
    qsizetype maxBytes_;
};

// The rename alert's behaviour, held by the alert itself so that its watch of
// the text field ends with it. The field starts empty with the old name as its
// placeholder; "Done", and Return alike, apply only a name that is not blank;
// with a limit, every accepted edit shows how many bytes of the hardware's name
// field are left, and a name that fills the field is applied without the
// blanks it ends in.
class RenameEditor final : public QObject {
    Q_OBJECT
public:
    RenameEditor(AlertDialog& alert, const QString& currentName, std::optional<qsizetype> byteLimit,
                 std::function<void(const QString&)> applyName, std::function<void()> cancelHandler);

    QPushButton* doneAction() const { return done_; }
    static QString remainingMessage(qsizetype remaining);

private:
    void textChanged(const QString& text);
    void returnPressed();

    AlertDialog& alert_;
    std::optional<qsizetype> byteLimit_;
    std::function<void(const QString&)> applyName_;
    QPushButton* done_ = nullptr;
};

} // namespace kestrow
