#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace kestrow {

// A plain alert: a title, a message, an optional text field and a row of
// buttons. A button closes the alert, then runs its handler. Closed without a
// choice (Escape, or its window's close button) it answers with its close
// action: the one set, or its only button. It opens with the keys on that
// answer, the one that keeps what the user has. Return chooses the button
// that has the keys, as Space on it does, or else the only button of an
// alert without a text field. Deletes itself once closed, with everything
// it holds.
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

    // The answer to a close without a choice; an alert of several buttons must name one.
    void setCloseAction(QPushButton* action);
    QPushButton* closeAction() const;

    // Takes the alert away without an answer: the program, not the user, is done with it.
    void dismiss();

    // The one text field, made on first call.
    QLineEdit* textField();
    bool hasTextField() const { return field_ != nullptr; }

    // Escape and the window's close button end here.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(std::size_t index);
    // What Return answers with, if anything.
    std::optional<std::size_t> returnAnswer() const;

    QLabel* message_;
    QLineEdit* field_ = nullptr;
    QVBoxLayout* layout_;
    QHBoxLayout* buttons_;
    std::vector<QPushButton*> actions_;
    std::vector<std::function<void()>> handlers_;
    QPushButton* closeAction_ = nullptr;
    bool answered_ = false;
};

} // namespace kestrow
