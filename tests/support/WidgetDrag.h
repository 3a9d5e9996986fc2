#pragma once

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace kestrow::test {

// A drag held over a window, delivered as the window system delivers a drag
// to widgets: the widget under the pointer that takes drops gets enter, moves
// and leave as the pointer crosses it, and the drop on release. The offscreen
// platform's own drag ends as soon as it starts, so tests hold it with this.
class WidgetDrag {
public:
    WidgetDrag(QWidget& window, std::unique_ptr<QMimeData> data) : window_(window), data_(std::move(data)) {}
    ~WidgetDrag() { leave(); }

    // Moves the pointer to `at`, in the window's coordinates.
    void moveTo(QPoint at)
    {
        at_ = at;
        QWidget* target = targetAt(at);
        if (target != target_) {
            leave();
            target_ = target;
            accepted_ = entered_ = false;
            if (target_) {
                QDragEnterEvent enter(target_->mapFrom(&window_, at), Qt::MoveAction, data_.get(), Qt::LeftButton, {});
                QApplication::sendEvent(target_, &enter);
                accepted_ = entered_ = enter.isAccepted();
            }
        }
        // A widget that took the drag in hears every move over it, taken or not.
        if (target_ && entered_) {
            QDragMoveEvent move(target_->mapFrom(&window_, at), Qt::MoveAction, data_.get(), Qt::LeftButton, {});
            // Each move starts from the widget's last answer, as the window system hands it on.
            move.setAccepted(accepted_);
            QApplication::sendEvent(target_, &move);
            accepted_ = move.isAccepted();
        }
        QCoreApplication::processEvents();
    }

    // The widget under the pointer takes the drop here.
    bool accepted() const { return target_ && accepted_; }

    // Releases where the pointer is: a drop when it is taken there, else the drag leaves.
    void drop()
    {
        if (accepted()) {
            QDropEvent drop(target_->mapFrom(&window_, at_), Qt::MoveAction, data_.get(), Qt::LeftButton, {});
            QApplication::sendEvent(target_, &drop);
            target_ = nullptr;
        }
        leave();
        QCoreApplication::processEvents();
    }

private:
    QWidget* targetAt(QPoint at) const
    {
        QWidget* widget = window_.childAt(at);
        while (widget && !widget->acceptDrops())
            widget = widget->parentWidget();
        return widget;
    }

    void leave()
    {
        if (!target_)
            return;
        QDragLeaveEvent leave;
        QApplication::sendEvent(target_, &leave);
        target_ = nullptr;
    }

    QWidget& window_;
    std::unique_ptr<QMimeData> data_;
    QPointer<QWidget> target_;
    QPoint at_;
    bool entered_ = false;
    bool accepted_ = false;
};

} // namespace kestrow::test
