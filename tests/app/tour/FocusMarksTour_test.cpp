#include "KeyboardTour.h"

#include "drawing/StyleKit.h"
#include "screens/appsettings/AppSettingsScreen.h"
#include "screens/channelnames/InputChannelCell.h"
#include "screens/devicelist/TextMessagePopup.h"
#include "screens/savemix/SaveMixPopup.h"
#include "screens/surface/ButtonCell.h"
#include "screens/surface/ChannelKnobCell.h"
#include "screens/surface/PresetLightsCell.h"
#include "screens/surface/SurfaceLabels.h"
#include "shell/NavigationBar.h"
#include "support/OpenAlerts.h"
#include "widgets/AlertDialog.h"
#include "widgets/SubmixSelectionActionButton.h"
#include "widgets/ToggleSwitch.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <array>
#include <set>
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

// Where a caption's letters are, in its own coordinates.
QRectF inkOf(QWidget& caption)
{
    const QImage picture = caption.grab().toImage();
    QRect bounds;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (const QColor ink = picture.pixelColor(x, y); ink.alphaF() > 0.3f && ink.valueF() > 0.3f)
                bounds |= QRect(x, y, 1, 1);
    const qreal ratio = picture.devicePixelRatio();
    return {bounds.x() / ratio, bounds.y() / ratio, bounds.width() / ratio, bounds.height() / ratio};
}

QRectF inSurface(const QWidget& widget, const QRectF& rect, const QWidget& surface)
{
    return rect.translated(widget.mapTo(&surface, QPoint()));
}

class FocusMarksTour : public KeyboardTour {
protected:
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
