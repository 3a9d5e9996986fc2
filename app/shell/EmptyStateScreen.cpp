/*
 * Builds a centred, wrapping grey message that fills the widget; the title is not drawn here but
 * kept as the window title for others to read.
 */
#include "shell/EmptyStateScreen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrow {

EmptyStateScreen::EmptyStateScreen(const QString& title, const QString& message, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(title);
    auto* label = new QLabel(message, this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: gray;"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

} // namespace kestrow
