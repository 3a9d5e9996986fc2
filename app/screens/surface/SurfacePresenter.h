#pragma once

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace kestrow {

// How the control surface asks and tells the user: action sheets, alerts and
// the short confirmation pop-up. The program shows them with widgets; tests
// hand in a presenter that records them and picks the actions.
class SurfacePresenter {
public:
    struct Action {
        QString title;
        std::function<void()> handler;
    };

    virtual ~SurfacePresenter() = default;

    // A sheet of actions with a "Cancel" that does nothing, shown beside `anchor`.
    virtual void presentActionSheet(const QString& title, std::vector<Action> actions, QWidget& anchor) = 0;
    virtual void presentAlert(const QString& title, const QString& message, QWidget& parent) = 0;
    // The pop-up that says an action was carried out, centred on `view`.
    virtual void presentConfirmation(const QString& text, QWidget& view) = 0;
};

// The program's presenter: a menu for a sheet, an alert dialog, the
// confirmation view with the kit's tick.
class WidgetSurfacePresenter final : public SurfacePresenter {
public:
    void presentActionSheet(const QString& title, std::vector<Action> actions, QWidget& anchor) override;
    void presentAlert(const QString& title, const QString& message, QWidget& parent) override;
    void presentConfirmation(const QString& text, QWidget& view) override;
};

} // namespace kestrow
