#include "screens/devicelist/TextMessagePopup.h"

#include "drawing/FocusOutline.h"
#include "network/HardwareControlHandlerProtocol.h"
#include "shell/KeysFocus.h"
#include "widgets/KeyboardCover.h"
#include "widgets/ScaleFadeEffect.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrow {

namespace {

constexpr int panelRadius = 10;

} // namespace

TextMessageEdit::TextMessageEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setPlaceholderText(QStringLiteral("Message"));
    // Set here, not in a style sheet, which would keep the refusal's size from taking hold.
    QFont regular = font();
    regular.setPointSize(15);
    setFont(regular);
}

bool TextMessageEdit::allow(const QString& text, int before, int after)
{
    const QTextCursor cursor = textCursor();
    int start = cursor.selectionStart();
    int length = cursor.selectionEnd() - start;
    if (length == 0) {
        start = std::max(0, start - before);
        length = std::min(before + after, int(toPlainText().size()) - start);
    }
    const TextMessageComposer::Edit edit = composer_.shouldChangeText(toPlainText(), start, length, text);
    if (edit.replacedText) {
        QFont bold = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        bold.setBold(true);
        bold.setPointSize(17);
        setFont(bold);
        setPlainText(*edit.replacedText);
        // A plain text field lays out its lines by the document's option, not by block formats.
        QTextOption centred = document()->defaultTextOption();
        centred.setAlignment(Qt::AlignHCenter);
        document()->setDefaultTextOption(centred);
        moveCursor(QTextCursor::End);
    }
    if (edit.endsEditing)
        emit editingEnded();
    return edit.accepted;
}

void TextMessageEdit::keyPressEvent(QKeyEvent* event)
{
    bool allowed = true;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        allowed = allow(QStringLiteral("\n"));
    else if (event->key() == Qt::Key_Backspace)
        allowed = allow(QString(), 1, 0);
    else if (event->key() == Qt::Key_Delete)
        allowed = allow(QString(), 0, 1);
    else if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)
             || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
        allowed = event->matches(QKeySequence::Paste);   // a paste is checked when it inserts
    else if (!event->text().isEmpty() && event->text().at(0).isPrint()
             && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))   // Ctrl+A selects, never types
        allowed = allow(event->text());
    if (allowed)
        QPlainTextEdit::keyPressEvent(event);
}

void TextMessageEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText() || !allow(source->text()))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

TextMessagePopup::TextMessagePopup(HardwareControlHandlerProtocol* hardware, std::uint16_t target, QWidget* parent)
    : QWidget(parent), hardware_(hardware), target_(target), panel_(new QWidget(this)),
      edit_(new TextMessageEdit(panel_)), counter_(new QLabel(panel_)),
      close_(new QPushButton(QStringLiteral("Close"), panel_)), send_(new QPushButton(QStringLiteral("Send"), panel_))
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The keys rest on the pop-up itself between edits, so Escape still closes it.
    setFocusPolicy(Qt::ClickFocus);
    panel_->setObjectName(QStringLiteral("textPanel"));
    panel_->setStyleSheet(QStringLiteral("#textPanel { background: #222; border-radius: %1px; }"
                                         "QPlainTextEdit { background: black; color: white; }"
                                         "QLabel { color: rgba(255, 255, 255, 0.6); }")
                              .arg(panelRadius));
    auto* title = new QLabel(target == allMixers ? QStringLiteral("Text to all mixers")
                                                 : QStringLiteral("Text to mixer %1").arg(QString::number(target, 16).toUpper()),
                             panel_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(counter_, 1);
    buttons->addWidget(close_);
    buttons->addWidget(send_);
    auto* layout = new QVBoxLayout(panel_);
    layout->addWidget(title);
    layout->addWidget(edit_, 1);
    layout->addLayout(buttons);
    connect(close_, &QPushButton::clicked, this, &TextMessagePopup::closeTextMessagePopUp);
    connect(send_, &QPushButton::clicked, this, &TextMessagePopup::sendTextMessage);
    // Every change of the text, the refusal's included, is counted.
    connect(edit_, &QPlainTextEdit::textChanged, this, &TextMessagePopup::showWhatIsLeft);
    connect(edit_, &TextMessageEdit::editingEnded, this, [this] { setFocus(Qt::OtherFocusReason); });
    if (parent) {
        coverParent();
        parent->installEventFilter(this);
        parent->window()->installEventFilter(this);
    }
    showWhatIsLeft();
    show();
    raise();
    edit_->setFocus();
    if (parent)
        new KeyboardCover(*this, *parent);
    transition_ = animateScaleFade(*this, outerScale, 0.0, 1.0, 1.0, animationMs);
}

QString TextMessagePopup::counterText() const
{
    return counter_->text();
}

void TextMessagePopup::showWhatIsLeft()
{
    counter_->setText(edit_->composer().leftText(edit_->toPlainText()));
}

void TextMessagePopup::sendTextMessage()
{
    if (closing_)
        return;
    const QString message = edit_->composer().message(edit_->toPlainText());
    if (!message.isEmpty() && hardware_)
        hardware_->sendTextMessage(message, target_);
    animatePopUpOut();
}

void TextMessagePopup::closeTextMessagePopUp()
{
    animatePopUpOut();
}

// On its way out it takes nothing more: a second Send would send twice.
void TextMessagePopup::animatePopUpOut()
{
    if (closing_)
        return;
    closing_ = true;
    panel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    edit_->setReadOnly(true);
    transition_ = animateScaleFade(*this, 1.0, 1.0, outerScale, 0.0, animationMs, [this] { closeAndGiveKeysBack(); });
}

// The keys go back to what lies under the pop-up, once it no longer covers it.
void TextMessagePopup::closeAndGiveKeysBack()
{
    const QWidget* focused = QApplication::focusWidget();
    const bool hadKeys = focused == this || isAncestorOf(focused);
    hide();
    if (parentWidget() && hadKeys)
        parentWidget()->setFocus(Qt::OtherFocusReason);
    close();
}

// No key passes on to the list beneath. Return presses the button that has
// the keys, as Space does: a button outside a dialog leaves it to us.
void TextMessagePopup::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (event->key() == Qt::Key_Escape)
        closeAndGiveKeysBack();
    else if (isReturn && (close_->hasFocus() || send_->hasFocus()))
        (close_->hasFocus() ? close_ : send_)->click();
    event->accept();
}

bool TextMessagePopup::focusNextPrevChild(bool next)
{
    return focusNextPrevWithin(*this, next);
}

void TextMessagePopup::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void TextMessagePopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.8));
    // Between edits the keys rest on the pop-up: the whole panel is framed.
    if (KeysFocus::shows(*this)) {
        constexpr qreal gap = 3;
        focus_outline::drawFrame(painter, QRectF(panel_->geometry()).adjusted(-gap, -gap, gap, gap),
                                 panelRadius + gap);
    }
}

bool TextMessagePopup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        coverParent();
    if (parentWidget() && watched == parentWidget()->window() && event->type() == QEvent::KeyPress && isVisible()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            closeAndGiveKeysBack();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TextMessagePopup::coverParent()
{
    setGeometry(parentWidget()->rect());
    const int width = std::min(420, this->width() - 40);
    panel_->setGeometry((this->width() - width) / 2, std::max(20, this->height() / 5), width, 200);
}

} // namespace kestrow
