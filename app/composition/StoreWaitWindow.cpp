/*
 * Lays out a dialog of heading, reason, note and Quit button, and keeps its minimum height in step
 * with the text. The Quit button and Escape both end in reject(), which closes the dialog and then
 * runs the callback given at construction. A new reason replaces the old one, and the height is
 * worked out again.
 */
#include "composition/StoreWaitWindow.h"

#include "widgets/WrappedText.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrow {

StoreWaitWindow::StoreWaitWindow(std::function<void()> quit)
    : quit_(std::move(quit)), reason_(new WrappedText), quitButton_(new QPushButton(QStringLiteral("Quit")))
{
    setWindowTitle(QStringLiteral("Kestrow"));
    auto* title = new QLabel(heading());
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size: 17pt; font-weight: bold;"));
    auto* note = new QLabel(promise());
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #AAAAAA;"));
    quitButton_->setDefault(true);
    connect(quitButton_, &QPushButton::clicked, this, &StoreWaitWindow::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 36, 40, 32);
    layout->setSpacing(18);
    layout->addWidget(title);
    layout->addWidget(reason_);
    layout->addWidget(note);
    layout->addStretch();
    layout->addWidget(quitButton_, 0, Qt::AlignRight);
    // Set before holdWordsWhole(), which measures the height at this width.
    setMinimumWidth(560);
    holdWordsWhole();
    quitButton_->setFocus();
}

QString StoreWaitWindow::heading()
{
    return QStringLiteral("Kestrow cannot read its saved session yet.");
}

QString StoreWaitWindow::promise()
{
    return QStringLiteral("Kestrow keeps trying and starts as soon as it can read it. Until then it sends nothing "
                          "to the mixers and saves nothing; quitting now changes nothing.");
}

void StoreWaitWindow::setReason(const QString& reason)
{
    reason_->setText(reason);
    holdWordsWhole();
}

void StoreWaitWindow::holdWordsWhole()
{
    // The heading's own font counts.
    ensurePolished();
    // Wrapped text needs the most lines at the narrowest width, so a height that is enough there
    // is enough at wider sizes.
    setMinimumHeight(layout()->totalHeightForWidth(minimumWidth()));
}

QString StoreWaitWindow::reason() const
{
    return reason_->text();
}

void StoreWaitWindow::reject()
{
    // The dialog is hidden before the callback runs; an empty callback is skipped.
    QDialog::reject();
    if (quit_)
        quit_();
}

} // namespace kestrow
