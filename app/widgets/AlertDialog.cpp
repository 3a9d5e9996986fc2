#include "widgets/AlertDialog.h"

#include "widgets/PanelColors.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrow {

AlertDialog::AlertDialog(const QString& title, const QString& message, QWidget* parent)
    : QDialog(parent), message_(new QLabel(message, this)), layout_(new QVBoxLayout(this)), buttons_(new QHBoxLayout)
{
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    // Over a black screen a black alert has no edge: it takes the pop-overs' face.
    QPalette face = palette();
    face.setColor(QPalette::Window, panelColors::face);
    // A button that cannot be chosen says so: the program's green is for those that can.
    face.setColor(QPalette::Disabled, QPalette::ButtonText, panelColors::unavailableText);
    setPalette(face);
    setAutoFillBackground(true);
    auto* heading = new QLabel(title, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setAlignment(Qt::AlignCenter);
    heading->setVisible(!title.isEmpty());
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    layout_->addWidget(heading);
    layout_->addWidget(message_);
    layout_->addLayout(buttons_);
}

QString AlertDialog::message() const
{
    return message_->text();
}

void AlertDialog::setMessage(const QString& message)
{
    message_->setText(message);
}

QPushButton* AlertDialog::addAction(const QString& text, ActionStyle style, std::function<void()> handler)
{
    auto* button = new QPushButton(text, this);
    // Return belongs to the text field's own rule, never to a button.
    button->setAutoDefault(false);
    if (style == ActionStyle::destructive)
        button->setStyleSheet(QStringLiteral("color: red;"));
    const std::size_t index = actions_.size();
    connect(button, &QPushButton::clicked, this, [this, index] { choose(index); });
    buttons_->addWidget(button);
    actions_.push_back(button);
    handlers_.push_back(std::move(handler));
    return button;
}

void AlertDialog::setCloseAction(QPushButton* action)
{
    Q_ASSERT(std::find(actions_.begin(), actions_.end(), action) != actions_.end());
    closeAction_ = action;
}

QPushButton* AlertDialog::closeAction() const
{
    if (closeAction_)
        return closeAction_;
    return actions_.size() == 1 ? actions_.front() : nullptr;
}

void AlertDialog::choose(std::size_t index)
{
    if (answered_)
        return;
    answered_ = true;
    // The handler may open the next alert; this one is gone by then. done()
    // also ends a close the window itself began.
    const std::function<void()> handler = handlers_[index];
    done(QDialog::Accepted);
    if (handler)
        handler();
}

void AlertDialog::dismiss()
{
    answered_ = true;
    done(QDialog::Rejected);
}

void AlertDialog::reject()
{
    if (!answered_) {
        if (QPushButton* action = closeAction()) {
            const auto at = std::find(actions_.begin(), actions_.end(), action);
            choose(static_cast<std::size_t>(at - actions_.begin()));
            return;
        }
    }
    QDialog::reject();
}

std::optional<std::size_t> AlertDialog::returnAnswer() const
{
    const auto keyed = std::find_if(actions_.begin(), actions_.end(),
                                    [](const QPushButton* action) { return action->hasFocus(); });
    if (keyed != actions_.end())
        return (*keyed)->isEnabled() ? std::optional(std::size_t(keyed - actions_.begin())) : std::nullopt;
    // With a text field Return is the field's; with several buttons it cannot guess which.
    if (!field_ && actions_.size() == 1 && actions_.front()->isEnabled())
        return 0;
    return std::nullopt;
}

void AlertDialog::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (const std::optional<std::size_t> answer = isReturn ? returnAnswer() : std::nullopt) {
        choose(*answer);
        return;
    }
    QDialog::keyPressEvent(event);
}

void AlertDialog::showEvent(QShowEvent* event)
{
    // Every way out answers: with several buttons the alert cannot guess which.
    Q_ASSERT_X(actions_.empty() || closeAction(), "AlertDialog", qPrintable(windowTitle()));
    // The keys start on the answer that destroys nothing, so that a Space or
    // Return typed on as the alert comes up overwrites nothing.
    if (!field_ && !focusWidget() && closeAction())
        closeAction()->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

void AlertDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(panelColors::edge);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

QLineEdit* AlertDialog::textField()
{
    if (!field_) {
        field_ = new QLineEdit(this);
        layout_->insertWidget(layout_->indexOf(message_) + 1, field_);
    }
    return field_;
}

} // namespace kestrow
