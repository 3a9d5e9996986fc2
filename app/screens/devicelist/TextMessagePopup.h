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

// The message field: every edit (a key, a deletion, a paste) is put to the
// composer first and refused as a whole when it breaks its rules.
class TextMessageEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextMessageEdit(QWidget* parent = nullptr);

    TextMessageComposer& composer() { return composer_; }
    const TextMessageComposer& composer() const { return composer_; }

signals:
    // Return: the keys leave the field.
    void editingEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Asks the composer about replacing the selection (or `before`/`after`
    // characters around the cursor when nothing is selected) with `text`.
    bool allow(const QString& text, int before = 0, int after = 0);

    TextMessageComposer composer_;
};

// The text pop-up over the device list: a field for a short message, Close,
// and Send, which hands the message to the send queue for one mixer or for
// all (0xFFFF). Each pop-up is new, with its own target. It fades in while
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
    void coverParent();
    void animatePopUpOut();
    void closeAndGiveKeysBack();

    HardwareControlHandlerProtocol* hardware_;
    std::uint16_t target_;
    QWidget* panel_;
    TextMessageEdit* edit_;
    QLabel* counter_;
    QPushButton* close_;
    QPushButton* send_;
    QPointer<QVariantAnimation> transition_;
    bool closing_ = false;
};

} // namespace kestrow
