#pragma once

#include "viewmodel/TextMessageComposer.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <cstdint>

class QLabel;
class QPushButton;

namespace kestrow {

class HardwareControlHandlerProtocol;

// The message field. Every change of its text, however it comes (keys,
// input methods, pastes, drops, undo and redo), is put to the composer once
// made, and a change it refuses is taken back at once, in the same step of
// undo as the edit before it.
class TextMessageEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextMessageEdit(QWidget* parent = nullptr);

    TextMessageComposer& composer() { return composer_; }
    const TextMessageComposer& composer() const { return composer_; }

signals:
    // Return: the keys leave the field.
    void editingEnded();
    // A change of the text was answered: taken, taken back or refused.
    void textChecked();

private:
    void checkChange();
    void takeBack(const TextMessageComposer::Change& change);
    void showRefusal(const QString& refusal);

    TextMessageComposer composer_;
    // The text as the composer last took it.
    QString taken_;
    bool checking_ = false;
};

// The text pop-up over the device list: a field for a short message, Close,
// and Send, which hands the message to the send queue for one mixer or for
// all (0xFFFF), and closes only once the queue has taken it. Each pop-up is new, with its own target. It fades in while
// it shrinks to its size from 130 %, and when closed grows and fades out,
// then deletes itself.
class TextMessagePopup final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::uint16_t allMixers = 0xFFFF;
    static constexpr int animationMs = 250;
    static constexpr double outerScale = 1.3;

    TextMessagePopup(HardwareControlHandlerProtocol* hardware, std::uint16_t target, QWidget* parent);

    std::uint16_t target() const { return target_; }
    TextMessageEdit* textView() const { return edit_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* closeButton() const { return close_; }
    // What the counter says can still be typed.
    QString counterText() const;
    // Why Send sent nothing, shown until the text changes; empty when it did not refuse.
    QString notSentText() const;
    // Room for its panel whole; the screen under it is never smaller while it shows.
    QSize minimumSizeHint() const override;

    void sendTextMessage();
    void closeTextMessagePopUp();
    // The pop-up's way in or out while it runs.
    QVariantAnimation* transition() const { return transition_; }
    bool isClosing() const { return closing_; }

protected:
    // Escape closes the pop-up, as Close does, wherever the keys are in it;
    // Return presses Close or Send when it has them; no other key passes
    // through it.
    void keyPressEvent(QKeyEvent* event) override;
    // The pop-up keeps the keys until it closes: Tab goes round its own controls.
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Follows its parent's size; an Escape that nothing else in the window
    // took, in the other column too, closes it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showWhatIsLeft();
    void showWhyNotSent(const QString& reason);
    void coverParent();
    void placePanel();
    int panelHeight(int width) const;
    void askForRoom();
    void animatePopUpOut();
    void closeAndGiveKeysBack();

    HardwareControlHandlerProtocol* hardware_;
    std::uint16_t target_;
    QWidget* panel_;
    TextMessageEdit* edit_;
    QLabel* counter_;
    QLabel* notSent_;
    QPushButton* close_;
    QPushButton* send_;
    QPointer<QVariantAnimation> transition_;
    bool closing_ = false;
};

} // namespace kestrow
