#include "screens/savemix/SaveMixPopup.h"
#include "support/SurfaceSubmixFixture.h"
#include "widgets/SubmixSelectionActionButton.h"

#include <QToolButton>
#include <gtest/gtest.h>

namespace kestrow::test {
namespace {

using Kind = SimulatedKnobSource::Kind;

// Saving the mix as a submix from the surface's Save Mix button: the
// pop-over says whether it can, the user names the submix, it is stored and
// may replace the mix on knob 1.
class SaveMix : public SurfaceSubmixTest {
protected:
    SaveMixPopup& openSaveMix()
    {
        surface->saveMixButton()->click();
        EXPECT_TRUE(waitFor([&] {
            SaveMixPopup* popup = surface->submixActions().saveMixPopup();
            return popup && popup->isVisible();
        }));
        return *surface->submixActions().saveMixPopup();
    }

    // Taps the pop-over's button and names the new submix.
    void saveAs(const QString& name)
    {
        openSaveMix().saveButton().click();
        AlertDialog* naming = alert();
        ASSERT_NE(naming, nullptr);
        EXPECT_EQ(naming->windowTitle(), QStringLiteral("Name New Submix"));
        QTest::keyClicks(naming->textField(), name);
        answer(QStringLiteral("Done"));
    }

    std::optional<Submix> sessionSubmixNamed(const QString& name) const
    {
        for (const Submix& submix : workspace->session().submixes)
            if (submix.name == name)
                return submix;
        return std::nullopt;
    }
};

// The pop-over's state follows the mix shown: only a mix of input channels
// can be saved; the others say why, struck through, and do nothing.
TEST_F(SaveMix, ThePopOverSaysWhetherTheMixCanBeSaved)
{
    startRig();
    openSurface();
    SaveMixPopup& inputs = openSaveMix();
    EXPECT_EQ(inputs.size(), QSize(380, 88));
    EXPECT_EQ(inputs.state(), SubmixState::enabled);
    EXPECT_FALSE(inputs.saveButton().lines().front().struckThrough);
    EXPECT_EQ(inputs.saveButton().lines().back().text, QStringLiteral("Allows the current mix to be placed on a single knob"));

    const Submix drums = storeSubmix(QStringLiteral("Drums"), {0, 1});
    playOn(firstMixer, {3}, MapsToKnob(drums));
    ASSERT_TRUE(waitFor([&] { return surface->mixer()->mix.channels[3].source->contentType() == MapsToKnobContentType::submix; }));
    SaveMixPopup& withSubmix = openSaveMix();
    EXPECT_EQ(withSubmix.state(), SubmixState::containsSubmix);
    EXPECT_TRUE(withSubmix.saveButton().lines().front().struckThrough);
    withSubmix.saveButton().click();
    QTest::qWait(50);
    EXPECT_TRUE(withSubmix.isVisible()) << "a refused save does nothing";
}

// The pop-over opens with the keys on its button, and Return there saves,
// as Space and a click do.
TEST_F(SaveMix, ReturnOnThePopOversButtonSaves)
{
    startRig();
    openSurface();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(int(key));
        // The naming alert of the round before had the keys.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        SubmixSelectionActionButton& button = openSaveMix().saveButton();
        ASSERT_TRUE(waitFor([&] { return button.hasFocus(); }));
        QTest::keyClick(&button, key);
        AlertDialog* naming = alert();
        ASSERT_NE(naming, nullptr);
        EXPECT_EQ(naming->windowTitle(), QStringLiteral("Name New Submix"));
        naming->dismiss();
        ASSERT_TRUE(waitFor([] { return alertSaying() == nullptr; }));
    }
}

TEST_F(SaveMix, ANamedSubmixIsStoredAndCanReplaceTheMixOnKnob1)
{
    startRig();
    openSurface();
    saveAs(QStringLiteral("Drums"));
    AlertDialog* question = alert();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Use New Submix?"));
    EXPECT_EQ(question->message(), QStringLiteral("Clear the current mix and map Drums to Knob 1?"));
    const std::optional<Submix> saved = sessionSubmixNamed(QStringLiteral("Drums"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->numActiveSlots(), 16);
    EXPECT_GE(announced.count("submix " + std::to_string(saved->slotID())), 1u);

    // It opens on No, which keeps the mix; Tab, Return says Yes.
    answerFromTheKeys(QStringLiteral("No"), QStringLiteral("Yes"));
    EXPECT_TRUE(waitFor([&] { return heard(firstMixer, 0).kind == Kind::submix; }));
    EXPECT_TRUE(waitFor([&] { return heard(firstMixer, 15).kind == Kind::none; }));
    const Mixer shown = *workspace->session().mixer(firstMixer);
    ASSERT_TRUE(shown.mix.channels[0].source);
    EXPECT_EQ(*shown.mix.channels[0].source, MapsToKnob(*saved));
    EXPECT_FLOAT_EQ(shown.mix.channels[0].volume.level, 0.0f);
    EXPECT_FALSE(shown.mix.channels[1].source.has_value());

    ASSERT_TRUE(restartSystem(Ending::quit));
    EXPECT_TRUE(sessionSubmixNamed(QStringLiteral("Drums"))) << "stored";
}

// A name typed past the field's limit is stored, and asked about, as far as
// its last letter.
TEST_F(SaveMix, ANameCutAtTheLimitIsStoredWithoutTheBlankItEndsIn)
{
    startRig();
    openSurface();
    saveAs(QStringLiteral("Drummers Kit"));
    AlertDialog* question = alert();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->message(), QStringLiteral("Clear the current mix and map Drummers to Knob 1?"));
    EXPECT_TRUE(sessionSubmixNamed(QStringLiteral("Drummers")));
    answer(QStringLiteral("No"));
}

// Return on the question as it opens is No.
TEST_F(SaveMix, NoKeepsTheMixAndTheSubmix)
{
    startRig();
    openSurface();
    saveAs(QStringLiteral("Keys"));
    answerFromTheKeys(QStringLiteral("No"), QStringLiteral("No"));
    QTest::qWait(200);
    EXPECT_TRUE(sessionSubmixNamed(QStringLiteral("Keys")));
    EXPECT_EQ(heard(firstMixer, 0), SimulatedKnobSource::input(0));
}

// A store that refuses: the user reads why, and is not asked to use it.
TEST_F(SaveMix, ReadOnlyStore_ShowsTheErrorAndAsksNothingMore)
{
    startRig();
    if (!restartOnReadOnlyStore())
        GTEST_SKIP() << "no read-only mount can be made here";
    openSurface();
    saveAs(QStringLiteral("Drums"));
    AlertDialog* error = alert();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->windowTitle(), QStringLiteral("Submix Not Saved"));
    EXPECT_FALSE(error->message().isEmpty());
    answer(QStringLiteral("OK"));
    QTest::qWait(100);
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<AlertDialog*>(widget) && widget->isVisible()) << "no question follows";
}

} // namespace
} // namespace kestrow::test
