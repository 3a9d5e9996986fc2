/*
 * Moves a content widget sideways within its frame through one animated offset, which slide()
 * drives in two halves run in sequence and setOffset() turns into a position.
 */
#include "screens/hub/SlidingPanel.h"

#include <QPropertyAnimation>

namespace kestrow {

SlidingPanel::SlidingPanel(QWidget* content, QWidget* parent) : QWidget(parent), content_(content)
{
    content_->setParent(this);
    setSizePolicy(content_->sizePolicy());
}

void SlidingPanel::setOffset(qreal offset)
{
    offset_ = offset;
    content_->move(qRound(offset_), 0);
}

void SlidingPanel::resizeEvent(QResizeEvent*)
{
    content_->resize(size());
    setOffset(offset_);
}

void SlidingPanel::slide(Direction direction, int halfMilliseconds)
{
    const qreal width = this->width();
    const qreal out = direction == Direction::left ? -width : width;
    animation_.stop();
    // Deletes the previous slide's two halves, which would otherwise run again before the new
    // ones.
    animation_.clear();
    auto* leave = new QPropertyAnimation(this, "offset");
    leave->setDuration(halfMilliseconds);
    // From wherever an interrupted slide stopped, so the content doesn't jump.
    leave->setStartValue(offset_);
    leave->setEndValue(out);
    auto* enter = new QPropertyAnimation(this, "offset");
    enter->setDuration(halfMilliseconds);
    // Back in from the side it did not leave by.
    enter->setStartValue(-out);
    // At width 300, going left runs 0 to -300, then 300 to 0.
    enter->setEndValue(0.0);
    animation_.addAnimation(leave);
    animation_.addAnimation(enter);
    animation_.start();
}

} // namespace kestrow
