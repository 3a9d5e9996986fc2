#include "widgets/AlertDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrow {

AlertDialog::AlertDialog(const QString& title, const QString& message, QWidget* parent)
    : QDialog(parent), message_(new QLabel(message, this)), layout_(new QVBoxLayout(this)), buttons_(new QHBoxLayout)
{
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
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
    connect(button, &QPushButton::clicked, this, [this, handler = std::move(handler)] {
        close();
        if (handler)
            handler();
    });
    buttons_->addWidget(button);
    actions_.push_back(button);
    return button;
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
