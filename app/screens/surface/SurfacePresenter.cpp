/*
 * Builds a new widget for each request of the control surface, with the given anchor, parent or
 * view as its parent, and shows it. No pointer is kept, so the presenter holds no state between
 * calls. An action's handler runs when its menu entry is triggered, after presentActionSheet has
 * returned.
 */
#include "screens/surface/SurfacePresenter.h"

#include "layout/PopUpPlacement.h"
#include "shell/KitDrawings.h"
#include "widgets/AlertDialog.h"
#include "widgets/ConfirmationView.h"

#include <QMenu>

namespace kestrow {

void WidgetSurfacePresenter::presentActionSheet(const QString& title, std::vector<Action> actions, QWidget& anchor)
{
    auto* menu = new QMenu(&anchor);
    // popup returns at once and nothing here keeps the menu, so it has to delete itself on
    // closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(title);
    menu->addSection(title);
    for (Action& action : actions)
        menu->addAction(action.title, menu, std::move(action.handler));
    menu->addSeparator();
    menu->addAction(QObject::tr("Cancel"));
    // Beside what opened it, not over it, inside the window.
    const QWidget& window = *anchor.window();
    const QRect opener(anchor.mapToGlobal(QPoint()), anchor.size());
    const QRect room(window.mapToGlobal(QPoint()), window.size());
    // The menu has not been shown yet, so its size hint is used for its size.
    menu->popup(PopUpPlacement::beside(opener, menu->sizeHint(), room).frame.topLeft());
}

void WidgetSurfacePresenter::presentAlert(const QString& title, const QString& message, QWidget& parent)
{
    auto* alert = new AlertDialog(title, message, &parent);
    alert->addAction(QObject::tr("OK"), AlertDialog::ActionStyle::normal, {});
    alert->open();
}

void WidgetSurfacePresenter::presentConfirmation(const QString& text, QWidget& view)
{
    auto* confirmation =
        new ConfirmationView(ConfirmationView::centredFrame(view, text), text, kitDrawings().checkmark, &view);
    confirmation->show();
    confirmation->raise();
}

} // namespace kestrow
