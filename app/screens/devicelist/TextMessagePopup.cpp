#include "screens/devicelist/TextMessagePopup.h"

#include "drawing/FocusOutline.h"
#include "network/HardwareControlHandlerProtocol.h"
#include "shell/KeysFocus.h"
#include "viewmodel/NotSent.h"
#include "widgets/KeyboardCover.h"
#include "widgets/ScaleFadeEffect.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrow {

namespace {

constexpr int panelRadius = 10;
// The panel's room round it, its widest and its height without a word on why Send sent nothing.
constexpr int panelMargin = 20;
constexpr int panelWidest = 420;
constexpr int panelBaseHeight = 200;

} // namespace

TextMessageEdit::TextMessageEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setPlaceholderText(QStringLiteral("Message"));
    // Set here, not in a style sheet, which would keep the refusal's size from taking hold.
    QFont regular = font();
    regular.setPointSize(15);
    setFont(regular);
    // Every change passes here once made, the input method's and undo's too.
    connect(document(), &QTextDocument::contentsChanged, this, &TextMessageEdit::checkChange);
}

void TextMessageEdit::checkChange()
{
    const QString changed = toPlainText();
    if (checking_ || changed == taken_)
        return;
    TextMessageComposer::Edit edit;
    {
        const QScopedValueRollback busy(checking_, true);
        const TextMessageComposer::Change change = TextMessageComposer::changeBetween(taken_, changed);
        edit = composer_.shouldChangeText(taken_, change.start, change.length, change.replacement);
        if (edit.replacedText)
            showRefusal(*edit.replacedText);
        else if (edit.accepted)
            taken_ = changed;
        else
            takeBack(change);
    }
    if (edit.endsEditing)
        emit editingEnded();
    emit textChecked();
}

// Joined to the edit before it, the refused change and its taking back leave
// no step of their own for undo to bring back.
void TextMessageEdit::takeBack(const TextMessageComposer::Change& change)
{
    QTextCursor cursor(document());
    cursor.joinPreviousEditBlock();
    cursor.setPosition(change.start);
    cursor.setPosition(change.start + int(change.replacement.size()), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.insertText(taken_.sliced(change.start, change.length));
    cursor.endEditBlock();
}

void TextMessageEdit::showRefusal(const QString& refusal)
{
    QFont bold = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    bold.setBold(true);
    bold.setPointSize(17);
    setFont(bold);
    setPlainText(refusal);
    taken_ = refusal;
    // A plain text field lays out its lines by the document's option, not by block formats.
    QTextOption centred = document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    document()->setDefaultTextOption(centred);
    moveCursor(QTextCursor::End);
}

TextMessagePopup::TextMessagePopup(HardwareControlHandlerProtocol* hardware, std::uint16_t target, QWidget* parent)
    : QWidget(parent), hardware_(hardware), target_(target), panel_(new QWidget(this)),
      edit_(new TextMessageEdit(panel_)), counter_(new QLabel(panel_)), notSent_(new QLabel(panel_)),
      close_(new QPushButton(QStringLiteral("Close"), panel_)), send_(new QPushButton(QStringLiteral("Send"), panel_))
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The keys rest on the pop-up itself between edits, so Escape still closes it.
    setFocusPolicy(Qt::ClickFocus);
    panel_->setObjectName(QStringLiteral("textPanel"));
    panel_->setStyleSheet(QStringLiteral("#textPanel { background: #222; border-radius: %1px; }"
                                         "QPlainTextEdit { background: black; color: white; }"
                                         "QLabel { color: rgba(255, 255, 255, 0.6); }"
                                         "QLabel#notSent { color: #ff8a80; }")
                              .arg(panelRadius));
    auto* title = new QLabel(target == allMixers ? QStringLiteral("Text to all mixers")
                                                 : QStringLiteral("Text to mixer %1").arg(QString::number(target, 16).toUpper()),
                             panel_);
    notSent_->setObjectName(QStringLiteral("notSent"));
    notSent_->setWordWrap(true);
    notSent_->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(counter_, 1);
    buttons->addWidget(close_);
    buttons->addWidget(send_);
    auto* layout = new QVBoxLayout(panel_);
    layout->addWidget(title);
    layout->addWidget(edit_, 1);
    layout->addWidget(notSent_);
    layout->addLayout(buttons);
    connect(close_, &QPushButton::clicked, this, &TextMessagePopup::closeTextMessagePopUp);
    connect(send_, &QPushButton::clicked, this, &TextMessagePopup::sendTextMessage);
    // Every change of the text, the refusal's included, is counted once answered.
    connect(edit_, &TextMessageEdit::textChecked, this, &TextMessagePopup::showWhatIsLeft);
    connect(edit_, &TextMessageEdit::editingEnded, this, [this] { setFocus(Qt::OtherFocusReason); });
    if (parent) {
        coverParent();
        parent->installEventFilter(this);
        parent->window()->installEventFilter(this);
    }
    showWhatIsLeft();
    show();
    raise();
    askForRoom();
    edit_->setFocus();
    if (parent)
        new KeyboardCover(*this, *parent);
    transition_ = animateScaleFade(*this, outerScale, 0.0, 1.0, 1.0, animationMs);
}

QString TextMessagePopup::counterText() const
{
    return counter_->text();
}

QString TextMessagePopup::notSentText() const
{
    return notSent_->isHidden() ? QString() : notSent_->text();
}

void TextMessagePopup::showWhatIsLeft()
{
    counter_->setText(edit_->composer().leftText(edit_->toPlainText()));
    if (!notSent_->isHidden()) {
        notSent_->hide();
        placePanel();
        askForRoom();
    }
}

void TextMessagePopup::showWhyNotSent(const QString& reason)
{
    notSent_->setText(reason);
    notSent_->show();
    placePanel();
    askForRoom();
}

// The screen under the pop-up makes room for it while it shows.
void TextMessagePopup::askForRoom()
{
    if (parentWidget())
        parentWidget()->updateGeometry();
}

// A message the packet cannot carry, or the link did not take, is never
// dropped: the pop-up stays and says why.
void TextMessagePopup::sendTextMessage()
{
    if (closing_)
        return;
    const QString text = edit_->toPlainText();
    if (const std::optional<QString> refusal = edit_->composer().sendRefusal(text)) {
        showWhyNotSent(*refusal);
        return;
    }
    const QString message = edit_->composer().message(text);
    if (!message.isEmpty() && !(hardware_ && hardware_->sendTextMessage(message, target_))) {
        showWhyNotSent(not_sent::noNetwork());
        return;
    }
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
    askForRoom();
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

// A press the field lets through (any but the left button) leaves the keys
// in the field, where the press put them.
void TextMessagePopup::mousePressEvent(QMouseEvent* event)
{
    const QWidget* pressed = childAt(event->position().toPoint());
    if (pressed != edit_ && !edit_->isAncestorOf(pressed))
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
    placePanel();
}

int TextMessagePopup::panelHeight(int width) const
{
    if (notSent_->isHidden())
        return panelBaseHeight;
    const QMargins margins = panel_->layout()->contentsMargins();
    return panelBaseHeight + panel_->layout()->spacing()
           + notSent_->heightForWidth(width - margins.left() - margins.right());
}

// A fifth of the way down, as far as the whole panel stays inside the pop-up.
void TextMessagePopup::placePanel()
{
    const int width = std::min(panelWidest, this->width() - 2 * panelMargin);
    const int height = panelHeight(width);
    const int top = std::max(panelMargin, std::min(this->height() / 5, this->height() - height - panelMargin));
    panel_->setGeometry((this->width() - width) / 2, top, width, height);
}

QSize TextMessagePopup::minimumSizeHint() const
{
    const int width = panel_->minimumSizeHint().width();
    return {width + 2 * panelMargin, panelHeight(width) + 2 * panelMargin};
}

} // namespace kestrow
