#pragma once

#include <QTextEdit>

namespace kestrow {

// A read-only text that breaks its lines between words and, where a word is
// longer than a line (a folder's name), inside it: every letter shows at any
// width. It is as tall as its lines at its width, draws no frame or
// background of its own, and can be selected and copied with the mouse.
class WrappedText final : public QTextEdit {
    Q_OBJECT
public:
    explicit WrappedText(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

    // The widest line at the width the text has now.
    qreal widestLine() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace kestrow
