#include "shell/KeysFocus.h"

#include "drawing/FocusOutline.h"
#include "widgets/FocusMark.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabBar>
#include <QTextEdit>

namespace kestrow {

namespace {

KeysFocus* watching = nullptr;

// The part of `control` a scroll area around it shows: a row wider than a
// short window's column is framed where it shows, not under the scroll bar.
QRect shownPart(const QWidget& control)
{
    QRect shown = control.rect();
    for (const QWidget* up = control.parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(up->parentWidget());
        if (area && area->viewport() == up)
            shown &= QRect(control.mapFrom(up, QPoint(0, 0)), up->size());
    }
    return shown;
}

// Where `control` is framed, or none for a control that is not: one that
// draws its own mark, or no control at all, like a screen.
std::optional<FocusMark::Frame> frameOver(const QWidget& control)
{
    if (const auto* mark = dynamic_cast<const FocusMark*>(&control))
        return mark->focusFrame();
    // A tab bar's keys move between its tabs: the current one is framed.
    if (const auto* tabs = qobject_cast<const QTabBar*>(&control))
        return FocusMark::Frame{QRectF(tabs->tabRect(tabs->currentIndex()))};
    // A scroll area's own keys scroll it: what it shows is framed, clear of
    // its scroll bars, which lie over the frame's edge otherwise.
    if (const auto* area = qobject_cast<const QScrollArea*>(&control))
        return FocusMark::Frame{QRectF(area->viewport()->geometry())};
    const bool framed = qobject_cast<const QAbstractButton*>(&control) || qobject_cast<const QLineEdit*>(&control)
        || qobject_cast<const QPlainTextEdit*>(&control) || qobject_cast<const QTextEdit*>(&control)
        || qobject_cast<const QComboBox*>(&control) || qobject_cast<const QAbstractSpinBox*>(&control)
        || qobject_cast<const QAbstractSlider*>(&control);
    return framed ? std::optional(FocusMark::Frame{QRectF(shownPart(control))}) : std::nullopt;
}

// The frame over a control, above its own children, never in the mouse's way.
class FocusFrame final : public QWidget {
    Q_OBJECT
public:
    explicit FocusFrame(QWidget& control) : QWidget(&control)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (const std::optional<FocusMark::Frame> frame = frameOver(*parentWidget())) {
            QPainter painter(this);
            focus_outline::drawFrame(painter, frame->bounds, frame->radius);
        }
    }
};

// Controls a click leaves unmarked, as on any desktop: buttons and scrolled
// text. A field or a knob a click focused is marked, since the keys act there next.
bool unmarkedByMouse(const QWidget& control)
{
    return qobject_cast<const QAbstractButton*>(&control) || qobject_cast<const QScrollArea*>(&control);
}

FocusFrame* frameOf(const QWidget& control)
{
    return control.findChild<FocusFrame*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

KeysFocus::KeysFocus(QApplication& application)
{
    Q_ASSERT(!watching);
    watching = this;
    application.installEventFilter(this);
}

KeysFocus::~KeysFocus()
{
    watching = nullptr;
}

bool KeysFocus::shows(const QWidget& control)
{
    return control.hasFocus() && !cameByMouse();
}

bool KeysFocus::cameByMouse()
{
    return watching && watching->givenByMouse_;
}

bool KeysFocus::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (auto* control = qobject_cast<QWidget*>(watched)) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::MouseFocusReason)
                givenByMouse_ = true;
            else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                givenByMouse_ = false;
            if (frameOver(*control))
                frame(*control);
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A click on the control that has the keys gives them anew, by the
        // mouse: what it opens takes them unmarked, as after any other click.
        if (QWidget* control = QApplication::focusWidget(); control && control == watched && !givenByMouse_) {
            givenByMouse_ = true;
            if (FocusFrame* frame = frameOf(*control))
                frame->setVisible(!unmarkedByMouse(*control));
        }
        break;
    case QEvent::KeyPress:
        // A key on a control a click focused shows where the keys are; a modifier alone is no key yet.
        if (QWidget* control = QApplication::focusWidget(); givenByMouse_ && control == watched) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key < Qt::Key_Shift || key > Qt::Key_ScrollLock)
                showKeys(*control);
        }
        break;
    case QEvent::FocusOut:
        if (auto* control = qobject_cast<QWidget*>(watched); control && frameOf(*control))
            frameOf(*control)->hide();
        break;
    case QEvent::Resize:
        if (QWidget* control = QApplication::focusWidget(); control == watched && frameOf(*control))
            frameOf(*control)->setGeometry(control->rect());
        break;
    case QEvent::Move:
        // A scroll moves the control under its area's edge: the part shown changes.
        if (QWidget* control = QApplication::focusWidget(); control && frameOf(*control)) {
            const auto* moved = qobject_cast<const QWidget*>(watched);
            if (moved && (moved == control || moved->isAncestorOf(control)))
                frameOf(*control)->update();
        }
        break;
    default:
        break;
    }
    return false;
}

void KeysFocus::showKeys(QWidget& control)
{
    givenByMouse_ = false;
    if (FocusFrame* frame = frameOf(control))
        frame->show();
    control.update();
}

void KeysFocus::frame(QWidget& control)
{
    FocusFrame* frame = frameOf(control);
    if (!frame)
        frame = new FocusFrame(control);
    frame->setGeometry(control.rect());
    frame->raise();
    frame->setVisible(!(givenByMouse_ && unmarkedByMouse(control)));
}

} // namespace kestrow

#include "KeysFocus.moc"
