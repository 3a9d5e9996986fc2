#include "KeyboardTour.h"

#include "model/MixerSendablePacket.h"
#include "network/UDPPacket.h"
#include "screens/devicelist/TextMessagePopup.h"
#include "support/WidgetDrag.h"

#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <memory>

namespace kestrow::test {
namespace {

const QString grin = QString::fromUcs4(U"\U0001F600");   // four bytes of UTF-8, two UTF-16 units
const QString nichi(QChar(0x65E5));                      // three bytes

// The text pop-up against the simulator: what a user types, however the
// letters come, reaches the mixers as the counter promised, or the pop-up
// stays open and says why.
class TextMessageTour : public KeyboardTour {
protected:
    TextMessagePopup& openTextPopUp(DeviceListScreen& list)
    {
        QTest::mouseClick(list.textMessageButton(), Qt::LeftButton);
        popUp = list.textMessagePopup();
        EXPECT_TRUE(popUp && popUp->textView()->hasFocus());
        return *popUp;
    }

    // A key whose text is `text`, as the window system gives a letter with no key of its own.
    static void typeKey(QWidget& field, const QString& text)
    {
        QTest::sendKeyEvent(QTest::Click, &field, Qt::Key_unknown, text, Qt::NoModifier);
    }

    // A dead key and a letter: the input method shows the accent, then commits the accented letter.
    static void typeDeadKey(QWidget& field, const QString& accent, const QString& letter)
    {
        QInputMethodEvent composing(accent, {{QInputMethodEvent::Cursor, int(accent.size()), 1, QVariant()}});
        QCoreApplication::sendEvent(&field, &composing);
        QInputMethodEvent committed;
        committed.setCommitString(letter);
        QCoreApplication::sendEvent(&field, &committed);
    }

    // Send from the keys: Tab on to it, then Return.
    void sendFromTheKeys()
    {
        ASSERT_TRUE(tabUntil(popUp->sendButton()));
        press(Qt::Key_Return);
    }

    // The texts of the text packets the simulator heard, as their bytes.
    std::vector<QByteArray> textsHeard() const
    {
        constexpr std::size_t textStart = 5;
        std::vector<QByteArray> texts;
        for (const ReceivedPacket& packet : simulator->receivedPackets()) {
            const Packet& bytes = packet.bytes;
            if (bytes.size() > textStart && bytes[2] == UDPPacket::SET_PARAMETER_PACKET_TYPE
                && bytes[3] == MixerSendablePacket::Parameters::TEXTMESSAGE) {
                QByteArray text(reinterpret_cast<const char*>(bytes.data() + textStart), qsizetype(bytes.size() - textStart));
                while (text.endsWith('\0'))
                    text.chop(1);
                texts.push_back(text);
            }
        }
        return texts;
    }

    // Waits for the pop-up to close and `text` to reach the mixers, queued
    // twice, and nothing else before it.
    void expectSent(const QString& text)
    {
        EXPECT_TRUE(waitFor([&] { return !popUp; })) << "the pop-up stays open";
        const QByteArray bytes = text.toUtf8();
        EXPECT_TRUE(waitFor([&] { return textsHeard().size() >= 2; })) << "no text packet left";
        EXPECT_EQ(textsHeard(), std::vector<QByteArray>(2, bytes));
    }

    QPointer<TextMessagePopup> popUp;
};

// Each way letters come in is held to the packet's 43 bytes as the counter
// counts them, and what the counter took is what reaches the mixers.
TEST_F(TextMessageTour, HoweverTheLettersComeTheMixersGetWhatTheCounterTook)
{
    struct Case {
        const char* what;
        std::function<void(TextMessageEdit&)> type;
        QString counter;
        QString sent;
    };
    const auto drop = [this](TextMessageEdit& field, const QString& text) {
        auto data = std::make_unique<QMimeData>();
        data->setText(text);
        WidgetDrag drag(window(), std::move(data));
        drag.moveTo(field.viewport()->mapTo(&window(), field.viewport()->rect().center()));
        ASSERT_TRUE(drag.accepted());
        drag.drop();
    };
    const Case cases[] = {
        // The eleventh would take 44 bytes.
        {"emoji keys",
         [](TextMessageEdit& field) {
             for (int key = 0; key < 11; ++key)
                 typeKey(field, grin);
         },
         QStringLiteral("3 bytes left"), grin.repeated(10)},
        // 35 letters and one accented one fill the 36 characters.
        {"dead keys",
         [](TextMessageEdit& field) {
             QTest::keyClicks(&field, QString(35, QLatin1Char('x')));
             for (int key = 0; key < 6; ++key)
                 typeDeadKey(field, QString(QChar(0x00B4)), QString(QChar(0x00E9)));
         },
         QStringLiteral("0 characters left"), QString(35, QLatin1Char('x')) + QChar(0x00E9)},
        // The key that would wrap the first line: its padding would take 49
        // bytes, so the line does not break and the letters run on.
        {"the key that wraps the first line",
         [](TextMessageEdit& field) {
             QTest::keyClicks(&field, QStringLiteral("a "));
             for (int key = 0; key < 12; ++key)
                 typeKey(field, nichi);
         },
         QStringLiteral("5 bytes left"), QStringLiteral("a ") + nichi.repeated(12)},
        // A padding that fits is made, and counted before the next letter.
        {"the key that wraps within the bytes",
         [](TextMessageEdit& field) {
             QTest::keyClicks(&field, QStringLiteral("abc "));
             for (int key = 0; key < 11; ++key)
                 typeKey(field, nichi);
         },
         QStringLiteral("0 bytes left"), QStringLiteral("abc ") + QString(9, QLatin1Char(' ')) + nichi.repeated(10)},
        {"a drop past the allowance",
         [&](TextMessageEdit& field) {
             QTest::keyClicks(&field, QStringLiteral("Line check"));
             drop(field, QString(30, QLatin1Char('y')));
         },
         QStringLiteral("26 characters left"), QStringLiteral("Line check")},
    };
    DeviceListScreen& list = startWithMixers();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        simulator->clearReceivedPackets();
        TextMessagePopup& shown = openTextPopUp(list);
        c.type(*shown.textView());
        EXPECT_EQ(shown.counterText(), c.counter);
        sendFromTheKeys();
        expectSent(c.sent);
    }
}

// The context menu's Undo brings back no text past the allowance the
// pop-up has lowered since: 36 letters typed, cleared, and a first line that
// wrapped two letters in (25 characters left of 36). What is typed then is
// all that reaches the mixers.
TEST_F(TextMessageTour, UndoBringsBackNothingPastTheAllowance)
{
    DeviceListScreen& list = startWithMixers();
    simulator->clearReceivedPackets();
    TextMessageEdit& field = *openTextPopUp(list).textView();
    QTest::keyClicks(&field, QString(36, QLatin1Char('x')));
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_Backspace);
    QTest::keyClicks(&field, QStringLiteral("a bcdefghijklm"));
    ASSERT_EQ(field.composer().maxTotalCharacters(), 25);

    for (int step = 0; step < 6; ++step) {
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        const QList<QAction*> actions = menu->actions();
        const auto undo = std::ranges::find_if(actions, [](const QAction* action) {
            return action->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("Undo"));
        });
        ASSERT_NE(undo, actions.end());
        if (!(*undo)->isEnabled())
            break;
        (*undo)->trigger();
        const QString shown = field.toPlainText();
        EXPECT_LE(shown.toUcs4().size(), field.composer().maxTotalCharacters()) << "undo " << step;
        EXPECT_EQ(field.composer().sendRefusal(shown), std::nullopt) << "undo " << step;
    }
    QTest::keyClicks(&field, QStringLiteral("Hi"));
    const QString message = field.composer().message(field.toPlainText());
    sendFromTheKeys();
    expectSent(message);
}

// Send on a message the packet cannot carry leaves the pop-up open and says
// why; the message shortened, Send sends it. Here the refusal, after a first
// line that wrapped two letters in, keeps that line's padding: 50 bytes.
TEST_F(TextMessageTour, SendSaysWhyTheMessageStaysAndSendsItOnceItFits)
{
    DeviceListScreen& list = startWithMixers();
    simulator->clearReceivedPackets();
    TextMessageEdit& field = *openTextPopUp(list).textView();
    QTest::keyClicks(&field, QStringLiteral("a bcdefghijklm"));
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&field, QString(13, QLatin1Char(' ')) + QLatin1Char('x'));
    ASSERT_EQ(field.toPlainText(), TextMessageComposer::refusalText());

    ASSERT_TRUE(waitFor([&] { return !popUp->transition(); }));
    sendFromTheKeys();
    ASSERT_TRUE(popUp);
    EXPECT_FALSE(popUp->isClosing());
    EXPECT_EQ(popUp->notSentText(), QStringLiteral("Not sent: the message takes 50 bytes, a mixer shows 43"));
    EXPECT_EQ(popUp->counterText(), QStringLiteral("0 characters left"));
    snap(QStringLiteral("device-list"), QStringLiteral("text-not-sent"));

    field.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&field, QStringLiteral("Soundcheck"));
    EXPECT_EQ(popUp->notSentText(), QString());
    const QString message = field.composer().message(field.toPlainText());
    sendFromTheKeys();
    // Nothing went before it: the refused message never left.
    expectSent(message);
}

// With the rig's network gone the link drops what it is handed: Send keeps
// the message and says it did not go, and nothing of it leaves once the
// network is back; Send then sends it, once.
TEST_F(TextMessageTour, WithTheNetworkDownSendKeepsTheMessageAndSaysSo)
{
    DeviceListScreen& list = startWithMixers();
    const NetworkController& link = program->system().network();
    timing.network->store(ReachabilityMonitor::Connection::none);
    ASSERT_TRUE(waitFor([&] { return !link.isSocketOpen(); }));
    simulator->clearReceivedPackets();
    TextMessageEdit& field = *openTextPopUp(list).textView();
    QTest::keyClicks(&field, QStringLiteral("Soundcheck"));
    ASSERT_TRUE(waitFor([&] { return !popUp->transition(); }));
    sendFromTheKeys();
    ASSERT_TRUE(popUp);
    EXPECT_FALSE(popUp->isClosing());
    EXPECT_EQ(popUp->notSentText(), QStringLiteral("Not sent: no network"));
    EXPECT_EQ(field.toPlainText(), QStringLiteral("Soundcheck"));
    snap(QStringLiteral("device-list"), QStringLiteral("text-not-sent-no-network"));

    timing.network->store(ReachabilityMonitor::Connection::localNetwork);
    ASSERT_TRUE(waitFor([&] { return link.isSocketOpen(); }));
    sendFromTheKeys();
    expectSent(QStringLiteral("Soundcheck"));
}

// A press of the middle button in the field, as X pastes its selection, puts
// the keys in the field, wherever they were: what is typed next goes into
// the message, and Tab Tab Return reaches Send, never Close, which would
// throw the message away.
TEST_F(TextMessageTour, AMiddleClickInTheFieldLeavesTheKeysThere)
{
    DeviceListScreen& list = startWithMixers();
    for (const bool keysInTheField : {true, false}) {
        SCOPED_TRACE(keysInTheField ? "the keys in the field" : "the keys on the pop-up, clicked beside its panel");
        simulator->clearReceivedPackets();
        TextMessageEdit& field = *openTextPopUp(list).textView();
        ASSERT_TRUE(waitFor([&] { return !popUp->transition(); }));
        QTest::keyClicks(&field, QStringLiteral("Sound"));
        if (!keysInTheField) {
            QTest::mouseClick(popUp, Qt::LeftButton, {}, QPoint(4, popUp->height() - 4));
            ASSERT_EQ(QApplication::focusWidget(), popUp);
        }
        QTest::mouseClick(field.viewport(), Qt::MiddleButton, {}, field.viewport()->rect().center());
        ASSERT_EQ(QApplication::focusWidget(), &field);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("check"));
        EXPECT_EQ(field.toPlainText(), QStringLiteral("Soundcheck"));
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), popUp->sendButton());
        press(Qt::Key_Return);
        expectSent(QStringLiteral("Soundcheck"));
    }
}

} // namespace
} // namespace kestrow::test
