#pragma once

#include <QWidget>

namespace kestrow {

// What a stack shows at its bottom before its real screen exists: a line of text.
class EmptyStateScreen final : public QWidget {
    Q_OBJECT
public:
    EmptyStateScreen(const QString& title, const QString& message, QWidget* parent = nullptr);
};

} // namespace kestrow
