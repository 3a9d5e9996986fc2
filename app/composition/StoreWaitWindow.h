#pragma once

#include <QDialog>

#include <functional>

class QPushButton;

namespace kestrow {

class WrappedText;

// The window the program shows while it waits to read its saved session:
// which file and why it cannot be read, that Kestrow starts by itself as soon
// as it can, and a way to quit. Quit (a click, Return, Escape or the window's
// close button) runs `quit`. However small the window is made, every word of
// it shows. GUI thread.
class StoreWaitWindow final : public QDialog {
    Q_OBJECT
public:
    explicit StoreWaitWindow(std::function<void()> quit);

    void setReason(const QString& reason);
    QString reason() const;
    // The cause, which wraps inside a folder's name too long for a line.
    WrappedText* reasonView() const { return reason_; }
    QPushButton* quitButton() const { return quitButton_; }

    void reject() override;

    static QString heading();
    static QString promise();

private:
    // The smallest window is as tall as the words need at its narrowest.
    void holdWordsWhole();

    const std::function<void()> quit_;
    WrappedText* reason_;
    QPushButton* quitButton_;
};

} // namespace kestrow
