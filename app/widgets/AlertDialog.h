#pragma once

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace kestrow {

// A plain alert: a title, a message, an optional text field and a row of
// buttons. A button closes the alert, then runs its handler. Deletes itself
// once closed, with everything it holds.
class AlertDialog final : public QDialog {
    Q_OBJECT
public:
    enum class ActionStyle { normal, destructive };

    AlertDialog(const QString& title, const QString& message, QWidget* parent = nullptr);

    QString message() const;
    void setMessage(const QString& message);

    // Buttons appear in the order they are added.
    QPushButton* addAction(const QString& text, ActionStyle style, std::function<void()> handler);
    const std::vector<QPushButton*>& actions() const { return actions_; }

    // The one text field, made on first call.
    QLineEdit* textField();
    bool hasTextField() const { return field_ != nullptr; }

private:
    QLabel* message_;
    QLineEdit* field_ = nullptr;
    QVBoxLayout* layout_;
    QHBoxLayout* buttons_;
    std::vector<QPushButton*> actions_;
};

} // namespace kestrow
