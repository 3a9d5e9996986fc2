/*
 * Turns a QTextEdit into a passive text block whose height a layout can work out from its width.
 * The constructor removes scroll bars, frame, margin and background; setText() then tells the
 * layout to ask for sizes again, and heightForWidth() answers by laying out a copy of the
 * document.
 */
#include "widgets/WrappedText.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kestrow {

namespace {

// Room for a few letters: a narrower text would be a column of single letters.
constexpr int narrowestLetters = 12;
constexpr int preferredLetters = 48;

} // namespace

WrappedText::WrappedText(QWidget* parent) : QTextEdit(parent)
{
    // Comes before the interaction flags because setReadOnly() sets those flags itself.
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFocusPolicy(Qt::NoFocus);
    // Qt's default margin would inset the text and add to its height.
    document()->setDocumentMargin(0);
    // The window's face shows through, and the text takes a label's ink.
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    QPalette ink = palette();
    ink.setColor(QPalette::Text, ink.color(QPalette::WindowText));
    setPalette(ink);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappedText::setText(const QString& text)
{
    setPlainText(text);
    // Makes the parent layout ask again, since a new text may need another height at the same
    // width.
    updateGeometry();
}

QString WrappedText::text() const
{
    return toPlainText();
}

qreal WrappedText::widestLine() const
{
    qreal widest = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        // naturalTextWidth() counts only the room the letters use, not the width available to the
        // line. A block not yet laid out has no lines and adds nothing.
        for (int i = 0; layout && i < layout->lineCount(); ++i)
            widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
    }
    return widest;
}

int WrappedText::heightForWidth(int width) const
{
    // Measures a copy, because setting a trial width on the shown document would break its lines
    // anew.
    const std::unique_ptr<QTextDocument> measured(document()->clone());
    measured->setDefaultFont(font());
    // Clamped because QTextDocument takes a width of -1 as no limit, which would measure unwrapped
    // lines.
    measured->setTextWidth(std::max(0, width - 2 * frameWidth()));
    // Rounded up so that a height of 33.25 becomes 34 and the last line is not clipped.
    return int(std::ceil(measured->size().height())) + 2 * frameWidth();
}

QSize WrappedText::sizeHint() const
{
    const int width = fontMetrics().averageCharWidth() * preferredLetters;
    return {width, heightForWidth(width)};
}

QSize WrappedText::minimumSizeHint() const
{
    const int width = fontMetrics().averageCharWidth() * narrowestLetters;
    // Only one line high; the real height at a given width comes from heightForWidth().
    return {width, fontMetrics().lineSpacing()};
}

void WrappedText::resizeEvent(QResizeEvent* event)
{
    // Runs first, as the base class lays the text out again and may move the scroll position.
    QTextEdit::resizeEvent(event);
    // Its height follows its lines; nothing scrolls.
    verticalScrollBar()->setValue(0);
}

} // namespace kestrow
