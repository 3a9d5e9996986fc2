#include "shell/NavigationController.h"

#include "shell/KeysFocus.h"
#include "shell/NavigationBar.h"
#include "shell/WifiUnreachableView.h"

#include <QEvent>
#include <QApplication>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrow {

NavigationController::NavigationController(ShellDrawings::WifiUnreachableIconDrawing bannerDrawing, QWidget* parent)
    : QWidget(parent),
      bannerDrawing_(std::move(bannerDrawing)),
      bar_(new NavigationBar(this)),
      stack_(new QStackedWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addWidget(stack_, 1);
    connect(bar_, &NavigationBar::backRequested, this, &NavigationController::goBack);
}

NavigationController::~NavigationController() = default;

void NavigationController::push(QWidget* screen)
{
    const bool keysHere = hasKeys();
    // Read before the screen that goes hands the keys on.
    const Qt::FocusReason reason = keysReason();
    emit willShowScreen(screen);
    entries_.push_back(Entry{screen, {}, {}, {}});
    if (bannerShown_)
        addBanner(entries_.back());
    stack_->addWidget(screen);
    stack_->setCurrentWidget(screen);
    screen->installEventFilter(this);
    refreshBar();
    if (keysHere)
        giveKeysTo(*screen, reason);
    emit didShowScreen(screen);
}

bool NavigationController::pop()
{
    if (entries_.size() < 2)
        return false;
    QWidget* const revealed = entries_[entries_.size() - 2].screen;
    const bool keysHere = hasKeys();
    const Qt::FocusReason reason = keysReason();
    emit willShowScreen(revealed);
    Entry popped = entries_.back();
    entries_.pop_back();
    delete popped.bannerView.data();
    delete popped.ownTitleView.data();
    stack_->removeWidget(popped.screen);
    popped.screen->deleteLater();
    stack_->setCurrentWidget(revealed);
    refreshBar();
    if (keysHere)
        giveKeysTo(*revealed, reason);
    emit didShowScreen(revealed);
    return true;
}

// A screen a click brought takes the keys as the click gave them: unmarked.
Qt::FocusReason NavigationController::keysReason()
{
    return KeysFocus::cameByMouse() ? Qt::MouseFocusReason : Qt::OtherFocusReason;
}

void NavigationController::giveKeysTo(QWidget& screen, Qt::FocusReason reason)
{
    // The screen that went may have passed them on to this one already, as a Tab would.
    if (QWidget* focused = QApplication::focusWidget(); focused && screen.isAncestorOf(focused))
        focused->clearFocus();
    screen.setFocus(reason);
}

// The keys go to the screen that shows when they went to this stack, or nowhere.
bool NavigationController::hasKeys() const
{
    const QWidget* focused = QApplication::focusWidget();
    return !focused || isAncestorOf(focused);
}

bool NavigationController::goBack()
{
    if (pop())
        return true;
    if (!backFromBottom_)
        return false;
    emit backFromBottomRequested();
    return true;
}

void NavigationController::keyPressEvent(QKeyEvent* event)
{
    // Only as far as the back button reaches: a screen that hides the bar keeps its own ways out.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !bar_->isHidden() && goBack())
        return;
    QWidget::keyPressEvent(event);
}

std::vector<QWidget*> NavigationController::screens() const
{
    std::vector<QWidget*> result;
    result.reserve(entries_.size());
    for (const Entry& entry : entries_)
        result.push_back(entry.screen);
    return result;
}

QWidget* NavigationController::topScreen() const
{
    return entries_.empty() ? nullptr : entries_.back().screen;
}

void NavigationController::setTitleView(QWidget* screen, QWidget* titleView)
{
    Entry* entry = entryFor(screen);
    if (!entry)
        return;
    if (entry->ownTitleView != titleView)
        delete entry->ownTitleView.data();
    entry->ownTitleView = titleView;
    if (titleView)
        adoptTitleView(titleView);
    refreshBar();
}

QWidget* NavigationController::titleView(QWidget* screen) const
{
    const Entry* entry = entryFor(screen);
    if (!entry)
        return nullptr;
    return entry->bannerView ? entry->bannerView.data() : entry->ownTitleView.data();
}

void NavigationController::setLeftBarButtonItem(QWidget* screen, QWidget* item)
{
    Entry* entry = entryFor(screen);
    if (!entry || entry->leftItem == item)
        return;
    entry->leftItem = item;
    refreshBar();
}

void NavigationController::setOffersBackFromBottom(bool offers, const QString& title)
{
    backFromBottom_ = offers;
    backFromBottomTitle_ = title;
    refreshBar();
}

void NavigationController::setShowsUnreachableBanner(bool shows)
{
    bannerShown_ = shows;
    for (Entry& entry : entries_) {
        // A fresh icon per screen at every change; only the banner's own icons go.
        delete entry.bannerView.data();
        if (shows)
            addBanner(entry);
    }
    refreshBar();
}

// A screen that retitles itself on top, or under the top one, retitles the bar.
bool NavigationController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowTitleChange && entryFor(static_cast<QWidget*>(watched)))
        refreshBar();
    return QWidget::eventFilter(watched, event);
}

NavigationController::Entry* NavigationController::entryFor(QWidget* screen)
{
    auto found = std::find_if(entries_.begin(), entries_.end(), [screen](const Entry& e) { return e.screen == screen; });
    return found == entries_.end() ? nullptr : &*found;
}

const NavigationController::Entry* NavigationController::entryFor(QWidget* screen) const
{
    return const_cast<NavigationController*>(this)->entryFor(screen);
}

void NavigationController::addBanner(Entry& entry)
{
    auto* icon = new WifiUnreachableView(bannerDrawing_);
    adoptTitleView(icon);
    entry.bannerView = icon;
}

void NavigationController::adoptTitleView(QWidget* view)
{
    // The bar holds every title view; only the top screen's is shown.
    view->setParent(bar_);
    view->hide();
}

void NavigationController::refreshBar()
{
    QWidget* top = topScreen();
    const bool underAnother = entries_.size() > 1;
    bar_->setBack(underAnother || backFromBottom_,
                  underAnother ? entries_[entries_.size() - 2].screen->windowTitle() : backFromBottomTitle_);
    bar_->setTitle(top ? top->windowTitle() : QString(), top ? titleView(top) : nullptr);
    const Entry* shown = top ? entryFor(top) : nullptr;
    bar_->setLeadingItem(shown ? shown->leftItem.data() : nullptr);
}

} // namespace kestrow
