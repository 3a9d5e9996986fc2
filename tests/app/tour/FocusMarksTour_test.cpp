#include "KeyboardTour.h"

#include "drawing/FocusOutline.h"
#include "drawing/StyleKit.h"
#include "screens/appsettings/AppSettingsScreen.h"
#include "screens/appsettings/TutorialScreen.h"
#include "screens/channelnames/InputChannelCell.h"
#include "screens/devicelist/ServerClientSelectionPopup.h"
#include "screens/devicelist/ServerClientStatusView.h"
#include "screens/devicelist/TextMessagePopup.h"
#include "screens/mixersettings/MixerSettingsScreen.h"
#include "screens/savemix/SaveMixPopup.h"
#include "screens/surface/ButtonCell.h"
#include "screens/surface/ChannelKnobCell.h"
#include "screens/surface/PresetLightsCell.h"
#include "screens/surface/SurfaceLabels.h"
#include "shell/NavigationBar.h"
#include "support/OpenAlerts.h"
#include "widgets/AlertDialog.h"
#include "widgets/DetailButton.h"
#include "widgets/SubmixSelectionActionButton.h"
#include "widgets/ToggleSwitch.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <set>
#include <utility>
#include <vector>

#include <cmath>

namespace kestrow::test {
namespace {

// Pixels in the focus outline's hue, however its edges were blended, but for
// those in `leftOut` (in device pixels).
int outlinePixels(const QImage& picture, const QRect& leftOut = {})
{
    const float hue = StyleKit::volumeIndicator().hsvHueF();
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor ink = picture.pixelColor(x, y);
            if (!leftOut.contains(x, y) && ink.alphaF() > 0.5f && ink.hsvSaturationF() > 0.45f && ink.valueF() > 0.25f
                && std::abs(ink.hsvHueF() - hue) < 0.02f)
                ++count;
        }
    return count;
}

QString nameOf(const QWidget& control)
{
    QString name = QString::fromLatin1(control.metaObject()->className());
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control); button && !button->text().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(button->text());
    else if (!control.accessibleName().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(control.accessibleName());
    return name;
}

// Where a picture of a widget differs from another of it, in the widget's coordinates.
QRectF changed(const QImage& before, const QImage& after)
{
    QRect bounds;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                bounds |= QRect(x, y, 1, 1);
    const qreal ratio = before.devicePixelRatio();
    return {bounds.x() / ratio, bounds.y() / ratio, bounds.width() / ratio, bounds.height() / ratio};
}

// Whether a picture of a widget differs from another of it within `area`, in the widget's coordinates.
bool changesWithin(const QImage& before, const QImage& after, const QRectF& area)
{
    const qreal ratio = before.devicePixelRatio();
    const QRect pixels = QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect() & before.rect();
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                return true;
    return false;
}

// Where the letters and marks in a picture of a widget are, in the widget's coordinates.
QRectF inkIn(const QImage& picture)
{
    QRect bounds;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (const QColor ink = picture.pixelColor(x, y); ink.alphaF() > 0.3f && ink.valueF() > 0.3f)
                bounds |= QRect(x, y, 1, 1);
    const qreal ratio = picture.devicePixelRatio();
    return {bounds.x() / ratio, bounds.y() / ratio, bounds.width() / ratio, bounds.height() / ratio};
}

// Where a caption's letters are, in its own coordinates.
QRectF inkOf(QWidget& caption)
{
    return inkIn(caption.grab().toImage());
}

QRectF inSurface(const QWidget& widget, const QRectF& rect, const QWidget& surface)
{
    return rect.translated(widget.mapTo(&surface, QPoint()));
}

class FocusMarksTour : public KeyboardTour {
protected:
    // The settings from the device list, the keys on the bar's Back button.
    AppSettingsScreen* openSettingsAtTheBack(DeviceListScreen& list)
    {
        list.settingsButtonTapped();
        auto* settings = qobject_cast<AppSettingsScreen*>(primary().topScreen());
        if (!settings || !waitFor([&] { return settings->tutorialRow()->isVisible(); }))
            return nullptr;
        primary().navigationBar()->backButton()->setFocus(Qt::TabFocusReason);
        return settings;
    }

    // Tab (or Shift+Tab) from the control that has the keys, round the
    // controls inside `within` until the keys leave it or come back to one
    // reached before: each control reached must show that it has them. The
    // controls reached, in their order.
    static std::vector<const QWidget*> everyControlShowsTheKeys(const QWidget& within, Qt::Key key = Qt::Key_Tab)
    {
        constexpr int leastMark = 16;   // pixels of outline a control gains with the keys
        std::vector<const QWidget*> walk;
        std::set<const QWidget*> seen;
        QWidget* current = QApplication::focusWidget();
        while (current && (current == &within || within.isAncestorOf(current)) && seen.insert(current).second) {
            walk.push_back(current);
            EXPECT_TRUE(waitFor([&] { return current->hasFocus(); }));
            QCoreApplication::processEvents();
            const QImage withKeys = current->grab().toImage();
            const QPointer<QWidget> left(current);
            press(key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            current = QApplication::focusWidget();
            if (!left)
                continue;
            EXPECT_NE(current, left.data()) << "Tab stays on " << nameOf(*left).toStdString();
            // The next control's own mark may lie inside this one.
            QRect next;
            if (current && left->isAncestorOf(current)) {
                const qreal ratio = withKeys.devicePixelRatio();
                const QRectF place(current->mapTo(left, QPoint()), current->size());
                next = QRectF(place.topLeft() * ratio, place.size() * ratio).toAlignedRect();
            }
            const int mark = outlinePixels(withKeys, next) - outlinePixels(left->grab().toImage(), next);
            EXPECT_GE(mark, leastMark) << nameOf(*left).toStdString() << " shows no mark of the keys";
        }
        return walk;
    }
};

// Every control the keys reach on the list, the surface, the hub's channel
// names, the settings, the text pop-up and the rename alert shows that it has
// them, in the one focus outline.
TEST_F(FocusMarksTour, EveryControlTheKeysReachShowsThatItHasThem)
{
    ControlSurfaceScreen* surface = openAMixer();
    ASSERT_NE(surface, nullptr);
    auto& list = *static_cast<DeviceListScreen*>(primary().screens().front());
    ASSERT_TRUE(waitFor([&] { return surface->button(MixerButton::ButtonType::pan).isVisible(); }));

    list.setFocus();
    ASSERT_TRUE(tabUntil(list.settingsButton(), Qt::Key_Backtab));
    {
        SCOPED_TRACE("the device list and the surface");
        everyControlShowsTheKeys(window());
        list.setFocus();
        ASSERT_TRUE(tabUntil(list.textMessageButton(), Qt::Key_Backtab));
        snap(QStringLiteral("device-list"), QStringLiteral("keyboard-send-text"));
    }
    {
        SCOPED_TRACE("the text pop-up");
        QTest::mouseClick(list.textMessageButton(), Qt::LeftButton);
        const QPointer<TextMessagePopup> popUp = list.textMessagePopup();
        ASSERT_TRUE(popUp && popUp->textView()->hasFocus());
        ASSERT_TRUE(waitFor([&] { return !popUp->transition() || popUp->transition()->state() == QAbstractAnimation::Stopped; }));
        everyControlShowsTheKeys(*popUp);
        popUp->textView()->setFocus(Qt::TabFocusReason);
        everyControlShowsTheKeys(*popUp, Qt::Key_Backtab);
        popUp->sendButton()->setFocus(Qt::BacktabFocusReason);
        snap(QStringLiteral("device-list"), QStringLiteral("keyboard-text-send"));
        press(Qt::Key_Escape);
        ASSERT_TRUE(!popUp || popUp->isHidden());
    }
    {
        SCOPED_TRACE("the rename alert");
        QTest::mouseClick(surface->renameMixerButton(), Qt::LeftButton);
        const QPointer<AlertDialog> alert(awaitAlert(QStringLiteral("Current Name: ")));
        ASSERT_TRUE(alert);
        ASSERT_TRUE(QTest::qWaitForWindowActive(alert));
        QTest::keyClicks(alert->textField(), QStringLiteral("x"));
        everyControlShowsTheKeys(*alert);
        alertAction(alert, QStringLiteral("Done"))->setFocus(Qt::TabFocusReason);
        snap(QStringLiteral("control-surface"), QStringLiteral("keyboard-rename-done"), {alert.data()});
        QTest::keyClick(alert->windowHandle(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !alert || !alert->isVisible(); }));
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }
    QAbstractButton* back = primary().navigationBar()->backButton();
    {
        SCOPED_TRACE("the hub's channel names");
        InputChannelsTable& names = openChannelNames(list);
        back->setFocus(Qt::TabFocusReason);
        everyControlShowsTheKeys(window());
        names.cellForRow(0)->modeToggleSwitch()->setFocus(Qt::TabFocusReason);
        snap(QStringLiteral("channel-names"), QStringLiteral("keyboard-stereo-switch"));
        QTest::mouseClick(back, Qt::LeftButton);
    }
    {
        SCOPED_TRACE("the settings");
        ASSERT_TRUE(waitFor([&] { return primary().topScreen() == &list; }));
        QTest::mouseClick(list.settingsButton(), Qt::LeftButton);
        auto* settings = qobject_cast<AppSettingsScreen*>(primary().topScreen());
        ASSERT_NE(settings, nullptr);
        back->setFocus(Qt::TabFocusReason);
        everyControlShowsTheKeys(window());
        settings->screenLockSwitch()->setFocus(Qt::TabFocusReason);
        snap(QStringLiteral("app-settings"), QStringLiteral("keyboard-switch"));
    }
}

// The mark of PAN, AUX, PRESET and INTERCOM stays clear of every caption
// under them and of the preset lights, at any window size.
TEST_F(FocusMarksTour, TheButtonsMarksClearTheirCaptionsAndTheLights)
{
    downToAMixer(startWithMixers(QSize(500, 700)));
    press(Qt::Key_Return);
    auto* surface = dynamic_cast<ControlSurfaceScreen*>(detail().screens().front());
    ASSERT_NE(surface, nullptr);
    using ButtonType = MixerButton::ButtonType;
    const std::array types{ButtonType::pan, ButtonType::aux, ButtonType::preset, ButtonType::intercom};
    const QList<ButtonLabelView*> captions = surface->findChildren<ButtonLabelView*>();
    ASSERT_EQ(captions.size(), qsizetype(types.size()));
    const QWidget& lights = surface->presetLights();

    for (const QSize size : {QSize(500, 700), QSize(1024, 768), QSize(1600, 1000)}) {
        const QString sizeName = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(sizeName.toStdString());
        window().resize(size);
        ASSERT_TRUE(waitFor([&] { return surface->isVisible() && surface->size() != QSize() && window().size() == size; }));
        QCoreApplication::processEvents();
        for (const ButtonType type : types) {
            ButtonCell& button = surface->button(type);
            surface->channelKnob(0).setFocus(Qt::TabFocusReason);
            const QImage without = button.grab().toImage();
            button.setFocus(Qt::TabFocusReason);
            const QImage with = button.grab().toImage();
            const QRectF mark = inSurface(button, changed(without, with), *surface);
            ASSERT_FALSE(mark.isEmpty()) << "button " << int(type) << " shows no mark";
            for (ButtonLabelView* caption : captions) {
                const QRectF letters = inSurface(*caption, inkOf(*caption), *surface);
                EXPECT_FALSE(mark.intersects(letters)) << "button " << int(type) << "'s mark crosses \""
                                                       << caption->caption().toStdString() << "\"";
            }
            EXPECT_FALSE(mark.intersects(QRectF(lights.geometry()))) << "button " << int(type) << "'s mark crosses the lights";
        }
        snap(QStringLiteral("control-surface"), QStringLiteral("keyboard-intercom-") + sizeName);
    }
}

// A click on a button takes the keys without marking them, as a desktop's
// buttons do; Tab to the next, or a key pressed there, marks them.
TEST_F(FocusMarksTour, AClickedButtonIsNotMarkedUntilAKeyIsPressed)
{
    ControlSurfaceScreen* surface = openAMixer();
    ASSERT_NE(surface, nullptr);
    ButtonCell& pan = surface->button(MixerButton::ButtonType::pan);
    ButtonCell& aux = surface->button(MixerButton::ButtonType::aux);
    ASSERT_TRUE(waitFor([&] { return pan.isVisible(); }));
    // Outline the button gained since it stood alone; its lit face is in no blue.
    const QImage panAlone = pan.grab().toImage();
    const QImage auxAlone = aux.grab().toImage();
    const auto marked = [](ButtonCell& button, const QImage& alone) {
        return outlinePixels(button.grab().toImage()) - outlinePixels(alone) > 16;
    };

    QTest::mouseClick(&pan, Qt::LeftButton, {}, pan.rect().center());
    ASSERT_TRUE(waitFor([&] { return pan.hasFocus() && !pan.isHeld() && pan.scale() == 1.0; }));
    EXPECT_FALSE(marked(pan, panAlone));
    press(Qt::Key_Tab);
    ASSERT_TRUE(aux.hasFocus());
    EXPECT_TRUE(marked(aux, auxAlone));

    QTest::mouseClick(&pan, Qt::LeftButton, {}, pan.rect().center());
    ASSERT_TRUE(waitFor([&] { return pan.hasFocus() && pan.scale() == 1.0; }));
    EXPECT_FALSE(marked(pan, panAlone));
    press(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return !pan.isHeld() && pan.scale() == 1.0; }));
    EXPECT_TRUE(marked(pan, panAlone));
}


// The mark of a row that leads on, and of the firmware row, keeps clear of
// the row's caption and marks, in the settings and in a mixer's settings, at
// any window size.
TEST_F(FocusMarksTour, TheSettingsRowsMarksClearTheirTexts)
{
    DeviceListScreen& list = startWithMixers();
    const std::uint16_t mixer = downToAMixer(list);
    QAbstractButton* back = primary().navigationBar()->backButton();
    constexpr qreal clearance = 2;
    // The row as it stands once nothing moves in it any more: a loaded
    // machine may still be laying it out or filling in its text.
    const auto stillPicture = [](QWidget& row) {
        QImage before = row.grab().toImage();
        QImage now;
        waitFor([&] {
            runEventsFor(std::chrono::milliseconds(50));
            now = row.grab().toImage();
            return std::exchange(before, now) == now;
        });
        return now;
    };
    // Reached by Tab from Back, the row's mark leaves its letters alone.
    const auto markClearsTheText = [&](QWidget& row, const char* name) {
        SCOPED_TRACE(name);
        back->setFocus(Qt::TabFocusReason);
        const QImage without = stillPicture(row);
        ASSERT_TRUE(tabUntil(&row));
        const QImage with = stillPicture(row);
        EXPECT_FALSE(changed(without, with).isEmpty()) << "no mark";
        const QRectF letters = inkIn(without);
        ASSERT_FALSE(letters.isEmpty());
        EXPECT_FALSE(changesWithin(without, with, letters.adjusted(-clearance, -clearance, clearance, clearance)))
            << "the mark touches the text";
    };

    for (const QSize size : {QSize(1024, 768), QSize(1600, 1000)}) {
        const QString sizeName = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(sizeName.toStdString());
        window().resize(size);
        ASSERT_TRUE(waitFor([&] { return window().size() == size; }));

        list.settingsButtonTapped();
        auto* settings = qobject_cast<AppSettingsScreen*>(primary().topScreen());
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(waitFor([&] { return settings->tutorialRow()->isVisible(); }));
        // Its text changes once the search for firmware ends.
        ASSERT_TRUE(waitFor([&] { return settings->firmwareRowState() != mixer_firmware_row::State::searching; }));
        markClearsTheText(*settings->firmwareRow(), "the firmware row");
        markClearsTheText(*settings->tutorialRow(), "the tutorial row");
        snap(QStringLiteral("app-settings"), QStringLiteral("keyboard-tutorial-row-") + sizeName);
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return primary().topScreen() == &list; }));

        list.showSettings(mixer);
        auto* mixerSettings = dynamic_cast<MixerSettingsScreen*>(primary().topScreen());
        ASSERT_NE(mixerSettings, nullptr);
        ASSERT_TRUE(waitFor([&] { return mixerSettings->lockoutsButton()->isVisible(); }));
        markClearsTheText(*mixerSettings->lockoutsButton(), "Feature Lockouts");
        snap(QStringLiteral("mixer-settings"), QStringLiteral("keyboard-lockouts-") + sizeName);
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return primary().topScreen() == &list; }));
    }
}

// The firmware row's info button is round: its mark is a ring about the
// same centre, clear of the button's own circle.
TEST_F(FocusMarksTour, TheInfoButtonsRingStandsRoundItsCircle)
{
    DeviceListScreen& list = startWithMixers();
    AppSettingsScreen* settings = openSettingsAtTheBack(list);
    ASSERT_NE(settings, nullptr);
    // No firmware server answers in the test network.
    ASSERT_TRUE(waitFor([&] { return settings->firmwareRowState() == mixer_firmware_row::State::networkError; }));
    QAbstractButton& info = *settings->networkErrorDetailButton();
    ASSERT_TRUE(info.isVisible());
    const QImage without = info.grab().toImage();
    ASSERT_TRUE(tabUntil(&info));
    const QImage with = info.grab().toImage();
    snap(QStringLiteral("app-settings"), QStringLiteral("keyboard-info-button"));

    const QRectF circle = inkIn(without);
    const QRectF ring = changed(without, with);
    ASSERT_FALSE(circle.isEmpty());
    ASSERT_FALSE(ring.isEmpty()) << "no mark";
    // As far from the circle on every side, and round: nothing in its bounds' corners.
    const qreal halfPixel = 0.5 / with.devicePixelRatio();
    const qreal left = circle.left() - ring.left();
    EXPECT_GT(left, 1) << "the mark touches the circle";
    EXPECT_NEAR(ring.right() - circle.right(), left, halfPixel);
    EXPECT_NEAR(circle.top() - ring.top(), left, halfPixel);
    EXPECT_NEAR(ring.bottom() - circle.bottom(), left, halfPixel);
    const QSizeF corner(ring.width() / 8, ring.height() / 8);
    EXPECT_FALSE(changesWithin(without, with, QRectF(ring.topLeft(), corner))) << "not a ring";
    EXPECT_FALSE(changesWithin(without, with, QRectF(ring.bottomRight() - QPointF(corner.width(), corner.height()), corner)))
        << "not a ring";
}

// Opened from its row by the keys, the tutorial gives them to its text,
// framed there, and every control Tab reaches from it shows a mark.
TEST_F(FocusMarksTour, EveryTabOnTheTutorialShowsAMark)
{
    AppSettingsScreen* settings = openSettingsAtTheBack(startWithMixers());
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(tabUntil(settings->tutorialRow()));
    press(Qt::Key_Space);
    auto* tutorial = qobject_cast<TutorialScreen*>(primary().topScreen());
    ASSERT_NE(tutorial, nullptr);
    ASSERT_TRUE(waitFor([&] { return tutorial->isVisible(); }));
    snap(QStringLiteral("tutorial"), QStringLiteral("keyboard-text"));
    everyControlShowsTheKeys(window());
}

// A click on the row that has the keys opens the tutorial as any click does:
// the keys on its text, unmarked until a key is pressed there.
TEST_F(FocusMarksTour, AClickOnTheRowThatHasTheKeysOpensTheTutorialUnmarked)
{
    AppSettingsScreen* settings = openSettingsAtTheBack(startWithMixers());
    ASSERT_NE(settings, nullptr);
    QPushButton* row = settings->tutorialRow();
    const QImage rowAlone = row->grab().toImage();
    ASSERT_TRUE(tabUntil(row));
    EXPECT_GT(outlinePixels(row->grab().toImage()), outlinePixels(rowAlone)) << "the row with the keys shows no mark";
    QTest::mouseClick(row, Qt::LeftButton);
    auto* tutorial = qobject_cast<TutorialScreen*>(primary().topScreen());
    ASSERT_NE(tutorial, nullptr);
    ASSERT_TRUE(waitFor([&] { return tutorial->isVisible(); }));
    QCoreApplication::processEvents();
    snap(QStringLiteral("tutorial"), QStringLiteral("after-click-on-the-row-with-the-keys"));
    auto* text = qobject_cast<QScrollArea*>(QApplication::focusWidget());
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(tutorial->isAncestorOf(text));
    EXPECT_EQ(outlinePixels(text->grab().toImage()), 0) << "a click marked the keys";
    press(Qt::Key_Down);
    EXPECT_GT(outlinePixels(text->grab().toImage()), 0) << "a key did not mark them";
}

// The role chooser opened from the keys marks the row that has them once,
// in the one focus drawing, and the current role's row is one fill from its
// edge to its text.
TEST_F(FocusMarksTour, TheRoleChoosersRowShowsOneMarkClearOfItsText)
{
    DeviceListScreen& list = startWithMixers();
    ASSERT_TRUE(tabUntil(list.serverClientStatusView(), Qt::Key_Backtab));
    press(Qt::Key_Space);
    ServerClientSelectionPopup& chooser = list.serverClientSelection();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    QPushButton& server = *chooser.serverRow();
    ASSERT_TRUE(server.hasFocus());
    ASSERT_TRUE(server.text().contains(QChar(0x2713)));
    snap(QStringLiteral("device-list"), QStringLiteral("keyboard-role"), {&chooser});
    const QImage with = server.grab().toImage();
    QTest::keyClick(&server, Qt::Key_Down);
    ASSERT_TRUE(chooser.clientRow()->hasFocus());
    const QImage without = server.grab().toImage();
    const qreal ratio = without.devicePixelRatio();

    // With the keys the row is as it is without them, the frame drawn over it.
    QImage framed = without.convertToFormat(with.format());
    {
        QPainter painter(&framed);
        focus_outline::drawFrame(painter, QRectF(server.rect()));
    }
    int otherwise = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            const QColor seen = with.pixelColor(x, y);
            const QColor drawn = framed.pixelColor(x, y);
            if (std::max({std::abs(seen.red() - drawn.red()), std::abs(seen.green() - drawn.green()),
                          std::abs(seen.blue() - drawn.blue()), std::abs(seen.alpha() - drawn.alpha())})
                > 16)
                ++otherwise;
        }
    EXPECT_EQ(otherwise, 0) << "the row shows more than the one focus frame";

    // Inside the frame's room, nothing but the row's fill round its letters.
    const QRectF letters = inkIn(without).adjusted(-2, -2, 2, 2);
    const int inset = int(std::ceil(4 * ratio));
    const QColor fill = without.pixelColor(inset, without.height() / 2);
    int boxed = 0;
    for (int y = inset; y < without.height() - inset; ++y)
        for (int x = inset; x < without.width() - inset; ++x) {
            const QColor ink = without.pixelColor(x, y);
            if (!letters.contains(QPointF(x, y) / ratio)
                && std::max({std::abs(ink.red() - fill.red()), std::abs(ink.green() - fill.green()),
                             std::abs(ink.blue() - fill.blue())})
                    > 8)
                ++boxed;
        }
    EXPECT_EQ(boxed, 0) << "a box sits round the current role's text";
    press(Qt::Key_Escape);
}

// Send Mix, or Cancel, pressed from the keys gives them back to the list's
// rows, on the mixer whose menu began sending its mix, and marks that row.
TEST_F(FocusMarksTour, AfterSendMixTheKeysAreBackOnItsRow)
{
    DeviceListScreen& list = startWithMixers();
    MixerTable& table = *list.mixerTable();
    downToAMixer(list);
    const std::uint16_t source = downToAMixer(list);
    // The arrows to a connected mixer's row other than `other`'s, or to
    // `other`'s itself, past any section's title on the way.
    const auto arrowTo = [&](std::uint16_t other, bool itself) {
        const auto there = [&] {
            const std::optional<std::uint16_t> current = currentMixer(list);
            return current && (*current == other) == itself
                && table.currentIndex().data(DeviceListItemModel::connectedRole).toBool();
        };
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up})
            for (int presses = 0; presses < 4 && !there(); ++presses)
                press(key);
        return currentMixer(list).value_or(other);
    };

    for (QPushButton* done : {list.sendMixButton(), list.cancelButton()}) {
        SCOPED_TRACE(done->text().toStdString());
        list.setFocus(Qt::TabFocusReason);
        ASSERT_EQ(arrowTo(source, true), source);
        press(Qt::Key_Menu);
        ASSERT_NE(qobject_cast<QMenu*>(QApplication::activePopupWidget()), nullptr);
        press(Qt::Key_Down);   // More Actions
        press(Qt::Key_Down);   // Send Mix
        press(Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return done->isVisible(); }));
        ASSERT_NE(arrowTo(source, false), source) << "rows:" << rowsShown(*list.itemModel());
        press(Qt::Key_Return);
        ASSERT_EQ(list.state().selectedMixerIDs().size(), 1u);
        ASSERT_TRUE(tabUntil(done, Qt::Key_Backtab));
        press(Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return !done->isVisible(); }));
        EXPECT_TRUE(table.hasFocus());
        EXPECT_EQ(currentMixer(list), std::optional(source));
        if (done == list.sendMixButton())
            snap(QStringLiteral("device-list"), QStringLiteral("keyboard-after-send-mix"));
    }
}

// A pop-over keeps the keys while it shows, on a control that shows them:
// the source chooser opens with them on its list, where Tab and Shift+Tab go
// round the list and its segments, and the save-mix pop-over on its button,
// where they stay.
TEST_F(FocusMarksTour, TheKeysGoRoundEachPopOverMarked)
{
    ControlSurfaceScreen* surface = openAMixer();
    ASSERT_NE(surface, nullptr);
    {
        SCOPED_TRACE("the source chooser");
        ChannelSourcePopup* chooser = clickChooserOpen(*surface, 0);
        ASSERT_NE(chooser, nullptr);
        const QWidget* rows = &chooser->list();
        const QWidget* inputs = &chooser->segmentButton(ChannelSourceSegment::inputChannels);
        const QWidget* submixes = &chooser->segmentButton(ChannelSourceSegment::submixes);
        ASSERT_EQ(QApplication::focusWidget(), rows);
        EXPECT_TRUE(chooser->keyRowOutline().isVisible());
        snap(QStringLiteral("channel-source"), QStringLiteral("keyboard-list-row"));
        // The segments are one stop, the list shown, as radio buttons are; Left and Right change it.
        EXPECT_EQ(everyControlShowsTheKeys(*chooser), (std::vector{rows, inputs}));
        EXPECT_EQ(QApplication::focusWidget(), rows);
        EXPECT_EQ(everyControlShowsTheKeys(*chooser, Qt::Key_Backtab), (std::vector{rows, inputs}));
        EXPECT_EQ(QApplication::focusWidget(), rows);
        press(Qt::Key_Tab);
        press(Qt::Key_Right);
        ASSERT_EQ(QApplication::focusWidget(), submixes);
        EXPECT_EQ(chooser->segment(), ChannelSourceSegment::submixes);
        EXPECT_EQ(everyControlShowsTheKeys(*chooser), (std::vector{submixes, rows}));
        ASSERT_EQ(QApplication::focusWidget(), submixes);
        snap(QStringLiteral("channel-source"), QStringLiteral("keyboard-segment"));
        press(Qt::Key_Escape);
        EXPECT_FALSE(chooser->isVisible());
    }
    {
        SCOPED_TRACE("the save-mix pop-over");
        QTest::mouseClick(surface->saveMixButton(), Qt::LeftButton);
        QPointer<SaveMixPopup> popOver;
        ASSERT_TRUE(waitFor([&] {
            popOver = surface->submixActions().saveMixPopup();
            return popOver && popOver->isVisible();
        }));
        QWidget& save = popOver->saveButton();
        ASSERT_EQ(QApplication::focusWidget(), &save);
        const QImage marked = save.grab().toImage();
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            press(key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            EXPECT_EQ(QApplication::focusWidget(), &save);
        }
        snap(QStringLiteral("save-mix"), QStringLiteral("keyboard-save-button"));
        surface->channelKnob(0).setFocus(Qt::TabFocusReason);
        EXPECT_GE(outlinePixels(marked) - outlinePixels(save.grab().toImage()), 16) << "the button shows no mark";
        popOver->close();
    }
}

// In the text pop-up a selection shows, and Tab leaves it whole for the
// buttons: Close, Send and back to the field, Shift+Tab the other way.
TEST_F(FocusMarksTour, TheTextPopUpsSelectionShowsAndTabMovesOnToItsButtons)
{
    DeviceListScreen& list = startWithMixers();
    QTest::mouseClick(list.textMessageButton(), Qt::LeftButton);
    const QPointer<TextMessagePopup> popUp = list.textMessagePopup();
    ASSERT_TRUE(popUp);
    ASSERT_TRUE(waitFor([&] { return !popUp->transition() || popUp->transition()->state() == QAbstractAnimation::Stopped; }));
    TextMessageEdit* field = popUp->textView();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("Soundcheck"));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    const auto selectionPixels = [&] {
        const QImage picture = field->viewport()->grab().toImage();
        const QColor selection = field->palette().color(QPalette::Highlight);
        const QColor ground = picture.pixelColor(1, 1);
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (const QColor ink = picture.pixelColor(x, y); ink == selection && ink != ground)
                    ++count;
        return count;
    };
    EXPECT_GE(selectionPixels(), 100) << "the selection does not show";

    const QWidget* close = popUp->closeButton();
    const QWidget* send = popUp->sendButton();
    EXPECT_EQ(everyControlShowsTheKeys(*popUp), (std::vector<const QWidget*>{field, close, send}));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Soundcheck"));
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(everyControlShowsTheKeys(*popUp, Qt::Key_Backtab), (std::vector<const QWidget*>{field, send, close}));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Soundcheck"));
    EXPECT_TRUE(field->hasFocus());

    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_TRUE(send->hasFocus());
    EXPECT_GE(selectionPixels(), 100) << "the selection does not show once the keys leave the field";
    snap(QStringLiteral("device-list"), QStringLiteral("keyboard-text-selection-send"));
    press(Qt::Key_Escape);
}

} // namespace
} // namespace kestrow::test

namespace kestrow::test {
namespace {

// A window short enough to scroll: the settings at 1024 x 400 reached by Tab,
// the tutorial at 1024 x 480 opened from the keys and by a click.
TEST_F(FocusMarksTour, ShortWindowsKeepTheMarksWhole)
{
    AppSettingsScreen* settings = openSettingsAtTheBack(startWithMixers(QSize(1024, 400)));
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(tabUntil(settings->firmwareRow()));
    snap(QStringLiteral("app-settings"), QStringLiteral("short-keyboard-firmware-row"));
    ASSERT_TRUE(tabUntil(settings->tutorialRow()));
    snap(QStringLiteral("app-settings"), QStringLiteral("short-keyboard-tutorial-row"));
    // The row takes the column's width: its mark runs along the edge of what
    // the table shows, beside its scroll bar.
    {
        QPushButton& row = *settings->tutorialRow();
        QWidget* up = row.parentWidget();
        while (up && !qobject_cast<QScrollArea*>(up))
            up = up->parentWidget();
        auto* table = qobject_cast<QScrollArea*>(up);
        ASSERT_NE(table, nullptr);
        EXPECT_LE(row.width(), table->viewport()->width()) << "the row runs under the scroll bar";
        QWidget& shown = *table->viewport();
        const QRect rowShown = QRect(row.mapTo(&shown, QPoint(0, 0)), row.size()) & shown.rect();
        const QImage picture = shown.grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        const QRect edge(rowShown.right() - 3, rowShown.top() + 6, 4, rowShown.height() - 12);
        EXPECT_GT(outlinePixels(picture.copy(QRectF(edge.topLeft() * ratio, edge.size() * ratio).toRect())),
                  edge.height() / 2)
            << "the row's mark has no right edge in view";
    }

    window().resize(1024, 480);
    ASSERT_TRUE(waitFor([&] { return window().size() == QSize(1024, 480); }));
    press(Qt::Key_Space);
    auto* tutorial = qobject_cast<TutorialScreen*>(primary().topScreen());
    ASSERT_NE(tutorial, nullptr);
    ASSERT_TRUE(waitFor([&] { return tutorial->isVisible(); }));
    QCoreApplication::processEvents();
    snap(QStringLiteral("tutorial"), QStringLiteral("short-keyboard"));
    // The text scrolls: the mark's right edge runs beside its scroll bar, not under it.
    auto* text = qobject_cast<QScrollArea*>(QApplication::focusWidget());
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->verticalScrollBar()->isVisible());
    const auto markPixels = [&](const QRect& within) {
        const QImage picture = text->grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        return outlinePixels(picture.copy(QRectF(within.topLeft() * ratio, within.size() * ratio).toRect()));
    };
    const QRect viewport = text->viewport()->geometry();
    const QRect rightEdge(viewport.right() - 3, viewport.top() + 10, 4, viewport.height() - 20);
    EXPECT_GT(markPixels(rightEdge), rightEdge.height() / 2) << "the mark's right edge is hidden";
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return primary().topScreen() == settings; }));

    QTest::mouseClick(settings->tutorialRow(), Qt::LeftButton);
    tutorial = qobject_cast<TutorialScreen*>(primary().topScreen());
    ASSERT_NE(tutorial, nullptr);
    ASSERT_TRUE(waitFor([&] { return tutorial->isVisible(); }));
    QCoreApplication::processEvents();
    snap(QStringLiteral("tutorial"), QStringLiteral("after-click"));
    // A click gave the keys to the text: they are there, unmarked until a key is pressed.
    text = qobject_cast<QScrollArea*>(QApplication::focusWidget());
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(tutorial->isAncestorOf(text));
    EXPECT_EQ(markPixels(text->rect()), 0) << "a click marked the keys";
    press(Qt::Key_Down);
    EXPECT_GT(markPixels(text->rect()), 0) << "a key did not mark them";
}

} // namespace
} // namespace kestrow::test
