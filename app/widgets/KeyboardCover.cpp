/*
 * Keeps the keyboard focus off the controls that lie behind a cover. An application-wide event
 * filter watches focus changes: it notes the last uncovered widget to lose the focus, and when a
 * covered one gains it, swallows the event and sends the focus elsewhere. Tab moves are sent on
 * along the window's focus chain by the same walk that lets focusNextPrevWithin go round the
 * controls of one widget.
 */
#include "widgets/KeyboardCover.h"

#include <QApplication>
#include <QFocusEvent>
#include <QStyleHints>

namespace kestrow {

namespace {

// Whether Tab may stop on `widget`, by the rule Qt's own focus chain follows.
bool takesTab(const QWidget& widget, const QWidget& window)
{
    // StrongFocus includes TabFocus and more, so where Tab does not reach all controls, one with
    // TabFocus alone is passed over.
    const int needed = QGuiApplication::styleHints()->tabFocusBehavior() == Qt::TabFocusAllControls
                           ? Qt::TabFocus
                           : Qt::StrongFocus;
    // A widget with a focus proxy is skipped, since the focus would land on the proxy, which has
    // its own place in the chain.
    return (widget.focusPolicy() & needed) == needed && !widget.focusProxy() && widget.isEnabled()
           && widget.window() == &window && widget.isVisibleTo(&window);
}

bool isWithin(const QWidget& scope, const QWidget* widget)
{
    return widget && (widget == &scope || scope.isAncestorOf(widget));
}

// The first widget on from `from` along the window's focus chain that Tab
// may stop on and `accept` lets through, or nullptr once the chain comes round.
template <typename Accept>
QWidget* walkFocusChain(QWidget& from, bool forward, Accept accept)
{
    const QWidget& window = *from.window();
    for (QWidget* candidate = forward ? from.nextInFocusChain() : from.previousInFocusChain();
         candidate && candidate != &from;
         candidate = forward ? candidate->nextInFocusChain() : candidate->previousInFocusChain()) {
        if (takesTab(*candidate, window) && accept(*candidate))
            return candidate;
    }
    return nullptr;
}

} // namespace

KeyboardCover::KeyboardCover(QWidget& cover, QWidget& covered) : QObject(&cover), cover_(cover), covered_(&covered)
{
    // The filter sees only changes from now on, so a focus already behind the cover is moved by
    // hand just below.
    qApp->installEventFilter(this);
    if (QWidget* focused = QApplication::focusWidget(); focused && isCovered(focused))
        refuse(*focused, Qt::OtherFocusReason);
}

KeyboardCover::~KeyboardCover()
{
    qApp->removeEventFilter(this);
}

bool KeyboardCover::isCovered(const QWidget* widget) const
{
    // The cover may itself sit inside the covered widget; what it holds is exempt.
    return covered_ && isWithin(*covered_, widget) && !isWithin(cover_, widget);
}

QWidget* KeyboardCover::nextUncovered(QWidget* from, bool forward) const
{
    return from ? walkFocusChain(*from, forward, [this](const QWidget& candidate) { return !isCovered(&candidate); })
                : nullptr;
}

bool KeyboardCover::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !isCovered(widget)) {
        // Qt sends the old widget's FocusOut before the new one's FocusIn, so by the time a
        // covered control is refused this holds where the keys came from. Covered widgets are
        // never recorded.
        if (widget && event->type() == QEvent::FocusOut)
            lastFocus_ = widget;
        return false;
    }
    if (event->type() == QEvent::FocusOut || !cover_.isVisible())
        return false;
    // Taken before the widget hears it: the covered control never shows the focus.
    refuse(*widget, static_cast<QFocusEvent*>(event)->reason());
    return true;
}

void KeyboardCover::refuse(QWidget& target, Qt::FocusReason reason)
{
    const bool tabbing = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
    QWidget* next = nullptr;
    // A Tab goes on in its own direction past the covered controls; a focus given otherwise goes
    // to the cover, if that takes it.
    if (tabbing)
        next = nextUncovered(&target, reason == Qt::TabFocusReason);
    else if (cover_.focusPolicy() != Qt::NoFocus && cover_.isVisible())
        next = &cover_;
    const auto canTakeKeys = [this](const QWidget* widget) {
        return widget && widget->window() == cover_.window() && !isCovered(widget) && widget->isVisible()
               && widget->isEnabled();
    };
    // The remembered widget may since have been hidden, disabled, covered or moved to another
    // window.
    if (!next && canTakeKeys(lastFocus_))
        next = lastFocus_;
    // A Tab has already tried the whole chain, so only the other reasons search it here.
    if (!next && !tabbing)
        next = nextUncovered(&target, true);
    if (next)
        next->setFocus(reason);
    else
        target.clearFocus();
}

bool focusNextPrevWithin(QWidget& scope, bool forward)
{
    QWidget* focused = QApplication::focusWidget();
    // With the focus outside the scope, the walk starts from the scope itself.
    QWidget& from = isWithin(scope, focused) ? *focused : scope;
    // The walk runs through the whole window and comes round: from the last control inside, it
    // passes those outside and reaches the first one again.
    QWidget* next = walkFocusChain(from, forward, [&scope](const QWidget& candidate) {
        return isWithin(scope, &candidate) && &candidate != &scope;
    });
    if (!next && &from != &scope && takesTab(from, *from.window()))
        next = &from;   // the only control inside: Tab stays on it
    if (!next)
        return false;
    next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace kestrow
