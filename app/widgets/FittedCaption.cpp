/*
 * Keeps the whole caption and its full-size font apart from what the label shows, and fits afresh
 * from them on each change or resize, so that a frame growing wider gets back the size and the
 * letters.
 */
#include "widgets/FittedCaption.h"

#include "widgets/FittedText.h"

namespace kestrow {

FittedCaption::FittedCaption(const QString& text, const QFont& font, QWidget* parent)
    : PictureLabel(text, parent), font_(font), caption_(text)
{
    setFont(font_);
}

void FittedCaption::setCaption(const QString& text)
{
    caption_ = text;
    setText(text);
    fit();
}

void FittedCaption::setCaptionFont(const QFont& font)
{
    font_ = font;
    setFont(font_);
    setText(caption_);
    fit();
}

void FittedCaption::resizeEvent(QResizeEvent* event)
{
    fit();
    PictureLabel::resizeEvent(event);
}

void FittedCaption::fit()
{
    const qreal room = contentsRect().width();
    // With no width to fit, the label keeps what it shows until a later resize.
    if (room <= 0)
        return;
    const FittedText fitted = fitText(caption_, font_, room);
    setFont(fitted.font);
    setText(fitted.text);
}

} // namespace kestrow
