#include "widgets/RenameEditor.h"

#include "widgets/AlertDialog.h"

#include <QLineEdit>
#include <QPushButton>

namespace kestrow {

namespace {

bool isApplicable(const QString& name)
{
    return !name.trimmed().isEmpty();
}

// Typing stops at the limit, so blanks at the end of a full field are where a
// longer name was cut, not part of the name.
QString withoutCutBlanks(const QString& name, std::optional<qsizetype> byteLimit)
{
    if (!byteLimit || name.toUtf8().size() < *byteLimit)
        return name;
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1).isSpace())
        --end;
    return name.left(end);
}

} // namespace

QValidator::State Utf8LengthValidator::validate(QString& input, int&) const
{
    return input.toUtf8().size() > maxBytes_ ? Invalid : Acceptable;
}

RenameEditor::RenameEditor(AlertDialog& alert, const QString& currentName, std::optional<qsizetype> byteLimit,
                           std::function<void(const QString&)> applyName, std::function<void()> cancelHandler)
    : QObject(&alert), alert_(alert), byteLimit_(byteLimit), applyName_(std::move(applyName))
{
    // Made before the buttons, so it leads the tab order, and focused: the
    // alert opens ready for typing, and Space never lands on "Cancel".
    QLineEdit* field = alert_.textField();
    field->setFocus();
    alert_.setCloseAction(alert_.addAction(tr("Cancel"), AlertDialog::ActionStyle::destructive,
                                           std::move(cancelHandler)));
    done_ = alert_.addAction(tr("Done"), AlertDialog::ActionStyle::normal,
                             [this] { applyName_(withoutCutBlanks(alert_.textField()->text(), byteLimit_)); });
    done_->setEnabled(false);

    field->setPlaceholderText(currentName);
    if (byteLimit_)
        field->setValidator(new Utf8LengthValidator(*byteLimit_, field));
    connect(field, &QLineEdit::textChanged, this, &RenameEditor::textChanged);
    connect(field, &QLineEdit::returnPressed, this, &RenameEditor::returnPressed);
}

QString RenameEditor::remainingMessage(qsizetype remaining)
{
    return QString::number(remaining) + QStringLiteral(" characters remaining");
}

void RenameEditor::textChanged(const QString& text)
{
    if (byteLimit_)
        alert_.setMessage(remainingMessage(*byteLimit_ - text.toUtf8().size()));
    done_->setEnabled(isApplicable(text));
}

void RenameEditor::returnPressed()
{
    // The same rule as the button: a blank name is never applied.
    if (done_->isEnabled())
        done_->click();
}

} // namespace kestrow
