#include "shell/NavigationBar.h"

#include "widgets/FittedCaption.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace kestrow {

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)), back_(new QToolButton(this)),
      titleLabel_(new FittedCaption(QString(), font(), this))
{
    layout_->setContentsMargins(8, 4, 8, 4);
    back_->setArrowType(Qt::LeftArrow);
    back_->setAutoRaise(true);
    back_->setVisible(false);
    titleLabel_->setAlignment(Qt::AlignCenter);
    // A long title shrinks or is elided, never widens the column.
    titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout_->addWidget(back_);
    layout_->addWidget(titleLabel_, 1);
    setMinimumHeight(52);
    connect(back_, &QToolButton::clicked, this, &NavigationBar::backRequested);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        background_ = value.value<QColor>();
        update();
    });
}

void NavigationBar::setTitle(const QString& title, QWidget* titleView)
{
    titleLabel_->setCaption(title);
    if (titleView_ != titleView) {
        if (titleView_) {
            layout_->removeWidget(titleView_);
            titleView_->hide();
        }
        titleView_ = titleView;
        if (titleView_) {
            titleView_->setParent(this);
            layout_->insertWidget(layout_->indexOf(titleLabel_), titleView_, 1, Qt::AlignCenter);
        }
    }
    titleLabel_->setVisible(!titleView_);
    if (titleView_)
        titleView_->show();
}

QString NavigationBar::title() const
{
    return titleLabel_->caption();
}

void NavigationBar::setBackVisible(bool visible)
{
    back_->setVisible(visible);
}

void NavigationBar::setPrefersLargeTitles(bool large)
{
    largeTitles_ = large;
    QFont font = this->font();
    font.setPointSizeF(large ? 20 : 13);
    font.setBold(large);
    titleLabel_->setCaptionFont(font);
}

void NavigationBar::setBackgroundColor(const QColor& color, int durationMs)
{
    target_ = color;
    fade_.stop();
    if (durationMs <= 0) {
        background_ = color;
        update();
        return;
    }
    // From whatever is on screen, so a quick second change turns back smoothly.
    fade_.setStartValue(background_);
    fade_.setEndValue(color);
    fade_.setDuration(durationMs);
    fade_.start();
}

void NavigationBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), background_);
}

} // namespace kestrow
