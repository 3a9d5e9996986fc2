/*
 * Drives alert dialogs by mouse, keys and closing the window, and checks which button's action
 * runs, how often, and that the alert is gone afterwards. The actions append their titles to a
 * list or bump a counter, and the expectations compare that record. Alerts live on the heap and
 * are deleted by a posted event after they close, so the tests send the deferred deletes by hand
 * before they look at a QPointer. The last test reads pixels of the drawn alert instead.
 */
#include "support/OpenAlerts.h"
#include "widgets/PanelColors.h"
#include "widgets/RenameAlertController.h"

#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrow::test {
namespace {

// Runs its tests once for each way of closing an alert without pressing a button. A test makes its
// alert, passes it through shown(), and hands it to close(), which takes the way from the
// parameter and checks that the alert is deleted.
class AlertClosedWithoutAChoice : public ::testing::TestWithParam<Unchosen> {
protected:
    AlertDialog* shown(AlertDialog* alert)
    {
        alert->show();
        // windowHandle() is null until the native window exists, so it is tested before
        // isExposed() is asked.
        EXPECT_TRUE(waitFor([alert] { return alert->windowHandle() && alert->windowHandle()->isExposed(); }));
        return alert;
    }

    // Closes it without a choice and lets it go.
    void close(AlertDialog* alert)
    {
        // The guard turns null when the alert is deleted, so it can still be asked after the raw
        // pointer has gone stale.
        QPointer<AlertDialog> held(alert);
        closeWithoutChoice(alert, GetParam());
        // A deferred delete is only a posted event and waits for an event loop; sending it by hand
        // makes the deletion happen before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(held.isNull()) << "a closed alert goes";
    }

    std::vector<std::string> ran;
};

TEST_P(AlertClosedWithoutAChoice, AnswersWithItsCloseActionOnce)
{
    struct Case {
        const char* what;
        std::vector<const char*> buttons;
        int closeAction;   // -1: none named
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"its only button", {"Stop"}, -1, {"Stop"}},
        {"the one named, though it comes first", {"Okay", "Sync Stereo Links"}, 0, {"Okay"}},
        {"the one named, though it comes last", {"Reboot Anyways", "Cancel"}, 1, {"Cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record belongs to the fixture and lasts through the whole table; uncleared, the
        // second case would still hold Stop from the first.
        ran.clear();
        auto* alert = new AlertDialog(QStringLiteral("Title"), QStringLiteral("Message"));
        // title points at a string literal, so an action can keep its copy of the pointer after
        // the loop has moved on.
        for (const char* title : c.buttons)
            alert->addAction(QString::fromLatin1(title), AlertDialog::ActionStyle::normal,
                             [this, title] { ran.emplace_back(title); });
        if (c.closeAction >= 0)
            alert->setCloseAction(alert->actions()[std::size_t(c.closeAction)]);
        close(shown(alert));
        // Comparing the whole list also catches an action that ran twice: the second case would
        // then read Okay, Okay.
        EXPECT_EQ(ran, c.expected);
    }
}

TEST_P(AlertClosedWithoutAChoice, TheRenameAlertCancelsWhateverTheFieldHolds)
{
    int cancelled = 0;
    std::vector<QString> applied;
    AlertDialog* alert = RenameAlertController<Mixer>().makeAlert(
        QStringLiteral("Rename Mixer"), {}, QuenvarAlertController::Style::alert, Mixer(), [&] { ++cancelled; },
        [&](const Mixer& renamed) { applied.push_back(renamed.name); });
    shown(alert);
    alert->textField()->setFocus();
    // With a name typed there is something that could be applied, so the empty list below shows
    // that closing took the cancel path.
    QTest::keyClicks(alert->textField(), QStringLiteral("Drums"));
    close(alert);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(applied.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, AlertClosedWithoutAChoice, ::testing::Values(Unchosen::escape, Unchosen::windowClose),
                         [](const ::testing::TestParamInfo<Unchosen>& info) { return nameOf(info.param); });

// A button is one answer, and the program's own removal none at all.
TEST(AlertDialog, AChoiceOrTheProgramsRemovalNeverAlsoRunsTheCloseAction)
{
    std::vector<std::string> ran;
    // Cancel is the close action, so one that ran beside a choice would show as an extra entry
    // after Continue. The record is captured by reference and has to outlive the alerts made here.
    const auto make = [&ran] {
        auto* alert = new AlertDialog(QStringLiteral("Expand Submix"), QStringLiteral("Message"));
        alert->addAction(QStringLiteral("Continue"), AlertDialog::ActionStyle::normal, [&ran] { ran.emplace_back("Continue"); });
        alert->setCloseAction(
            alert->addAction(QStringLiteral("Cancel"), AlertDialog::ActionStyle::normal, [&ran] { ran.emplace_back("Cancel"); }));
        alert->show();
        return alert;
    };

    AlertDialog* chosen = make();
    QTest::mouseClick(chosen->actions()[0], Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ran, std::vector<std::string>{"Continue"});

    ran.clear();
    QPointer<AlertDialog> removed(make());
    // Neither button is pressed here, so even the close action must stay silent while the alert
    // still gets deleted.
    removed->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(removed.isNull());
}

// An alert opens with the keys on its close action, the answer that keeps,
// and Return answers with the button that has them, as Space does; an alert
// of one button Return answers with it, as Escape does.
TEST(AlertDialog, ReturnAnswersWithTheButtonThatHasTheKeys)
{
    struct Case {
        const char* what;
        std::vector<Qt::Key> keys;
        std::vector<const char*> buttons;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"Return", {Qt::Key_Return}, {"OK"}, {"OK"}},
        {"Enter", {Qt::Key_Enter}, {"OK"}, {"OK"}},
        {"Space", {Qt::Key_Space}, {"OK"}, {"OK"}},
        {"Escape", {Qt::Key_Escape}, {"OK"}, {"OK"}},
        {"Return, two buttons", {Qt::Key_Return}, {"Continue", "Cancel"}, {"Cancel"}},
        {"Space, two buttons", {Qt::Key_Space}, {"Continue", "Cancel"}, {"Cancel"}},
        {"Tab, Return, two buttons", {Qt::Key_Tab, Qt::Key_Return}, {"Continue", "Cancel"}, {"Continue"}},
        {"Tab, Enter, three buttons", {Qt::Key_Tab, Qt::Key_Enter}, {"Cancel", "Email", "Call"}, {"Email"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> ran;
        QPointer<AlertDialog> alert(new AlertDialog(QStringLiteral("Title"), QStringLiteral("Message")));
        for (const char* title : c.buttons)
            alert->addAction(QString::fromLatin1(title), AlertDialog::ActionStyle::normal,
                             [&ran, title] { ran.emplace_back(title); });
        // Picks the button labelled Cancel where there is a choice: the last of Continue and
        // Cancel, the first of Cancel, Email and Call. From there one Tab reaches Continue in the
        // pair, by wrapping round, and Email in the three.
        QPushButton* keeps = c.buttons.size() == 2 ? alert->actions().back() : alert->actions().front();
        alert->setCloseAction(keeps);
        alert->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
        EXPECT_EQ(alert->focusWidget(), keeps) << "the keys start on the answer that keeps";
        for (const Qt::Key key : c.keys) {
            // The focus is read again for each key because Tab moves it: in the Tab, Return case
            // the Return has to go to Continue, not to the button that had the focus at first.
            QWidget* focused = alert->focusWidget();
            QTest::keyClick(focused ? focused : alert.data(), key);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(ran, c.expected);
        EXPECT_TRUE(alert.isNull());
        // Does nothing after a pass, since the guard is null by then; after a failed check it
        // removes the alert that stayed.
        delete alert.data();
    }
}

// In an alert with a text field Return is the field's while it has the keys,
// never a button's: the rename alert's own rule answers.
TEST(AlertDialog, ReturnInTheTextFieldPressesNoButton)
{
    std::vector<std::string> ran;
    QPointer<AlertDialog> alert(new AlertDialog(QStringLiteral("Title"), QStringLiteral("Message")));
    // Called for its effect, not its result: the alert has its text field from here on, and the
    // focus check below expects the keys there.
    alert->textField();
    alert->setCloseAction(alert->addAction(QStringLiteral("Cancel"), AlertDialog::ActionStyle::normal,
                                           [&ran] { ran.emplace_back("Cancel"); }));
    alert->addAction(QStringLiteral("Done"), AlertDialog::ActionStyle::normal, [&ran] { ran.emplace_back("Done"); });
    alert->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    EXPECT_EQ(alert->focusWidget(), alert->textField());
    QTest::keyClick(alert->textField(), Qt::Key_Return);
    // Neither Cancel, the close action, nor Done may have run, and the alert is still there to be
    // dismissed.
    EXPECT_TRUE(ran.empty());
    alert->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Over the black screens an alert shows the pop-overs' lighter face inside a
// lighter edge, whatever the window around it draws.
TEST(AlertDialog, StandsOutWithTheFaceAndEdgeOfThePopOvers)
{
    auto* alert = new AlertDialog(QStringLiteral("Use New Submix?"), QStringLiteral("Clear the current mix?"));
    alert->setCloseAction(alert->addAction(QStringLiteral("No"), AlertDialog::ActionStyle::normal, {}));
    alert->addAction(QStringLiteral("Yes"), AlertDialog::ActionStyle::normal, {});
    alert->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    const QImage picture = alert->grab().toImage();
    const int w = picture.width();
    const int h = picture.height();
    // Samples the middle of the left, right, top and bottom sides; the last column and row are w -
    // 1 and h - 1.
    for (const QPoint edge : {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)})
        EXPECT_EQ(picture.pixelColor(edge).rgb(), panelColors::edge.rgb()) << edge.x() << "," << edge.y();
    // Two pixels in from the corner the face has to show already, so the edge may cover no more
    // than pixels 0 and 1 there.
    EXPECT_EQ(picture.pixelColor(2, 2).rgb(), panelColors::face.rgb());
    EXPECT_NE(panelColors::face.rgb(), QColor(Qt::black).rgb());
    alert->dismiss();
}

} // namespace
} // namespace kestrow::test
