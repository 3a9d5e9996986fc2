/*
 * Exercises the rename alert for mixers, submixes and presets: the limit on the name's length, the
 * message that counts down, the state of the Done button and what reaches the handlers. Rename<T>
 * makes and shows an alert for one value and records what its handlers receive; the tests type,
 * paste or click through its accessors and then compare the field, the message and the record. The
 * limit is applied while editing, and blanks left by a cut are dropped when the name is handed
 * over.
 */
#include "model/Preset.h"
#include "widgets/RenameAlertController.h"
#include "support/WaitFor.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace kestrow {
namespace {

// One rename alert for a value, with what its handlers received.
template <typename T>
struct Rename {
    explicit Rename(T value, const QString& message = QStringLiteral("Rename"))
    {
        // The handlers capture this, so a Rename has to stay where it is for as long as its alert
        // lives.
        alert = RenameAlertController<T>().makeAlert(
            QStringLiteral("Name"), message, QuenvarAlertController::Style::alert, std::move(value),
            [this] { ++cancelled; }, [this](const T& renamed) { done = renamed.name; });
        alert->show();
    }
    // Deletes an alert that is still open before the members its handlers write to are gone. For
    // one that has already deleted itself the guard is null, and the delete does nothing.
    ~Rename() { delete alert.data(); }

    QLineEdit& field() { return *alert->textField(); }
    // The actions are reached by position: Cancel is first and Done second.
    QPushButton& cancelButton() { return *alert->actions().at(0); }
    QPushButton& doneButton() { return *alert->actions().at(1); }

    QPointer<AlertDialog> alert;
    // Stays empty until Done's handler runs, which keeps a name that was not applied apart from an
    // empty one.
    std::optional<QString> done;
    int cancelled = 0;
};

Mixer mixerNamed(const QString& name)
{
    Mixer mixer;
    mixer.name = name;
    return mixer;
}

// One row of the limit table: two edits made one after the other, then the state they must leave.
struct EditCase {
    const char* what;
    QString start;      // typed first, accepted
    QString insert;     // then typed or pasted at the end, as one edit
    QString expected;   // the field afterwards
    QString message;    // the alert's message afterwards
};

TEST(RenameAlert, MixerNamesAreLimitedToTheHardwaresTwelveBytes)
{
    // The limit counts UTF-8 bytes, not letters. Six umlauts fill 6 * 2 = 12; Drum Fill has 9, and
    // é makes 11, leaving 1; Keys with one emoji has 5 + 4 = 9, leaving 3, too few for another
    // four. The refused paste of 20 letters changes nothing, so even the first message stays.
    const EditCase cases[] = {
        {"twelfth character", QStringLiteral("Monitor Left"), QString(), QStringLiteral("Monitor Left"),
         QStringLiteral("0 characters remaining")},
        {"thirteenth refused", QStringLiteral("Monitor Left"), QStringLiteral("X"), QStringLiteral("Monitor Left"),
         QStringLiteral("0 characters remaining")},
        {"paste over the limit refused whole", QString(), QStringLiteral("ABCDEFGHIJKLMNOPQRST"), QString(),
         QStringLiteral("Rename")},
        {"two-byte letters count twice", QStringLiteral("ÄÖÜäöü"), QString(), QStringLiteral("ÄÖÜäöü"),
         QStringLiteral("0 characters remaining")},
        {"a two-byte letter fills the last two bytes", QStringLiteral("Drum Fill"), QStringLiteral("é"),
         QStringLiteral("Drum Fillé"), QStringLiteral("1 characters remaining")},
        {"a two-byte letter with one byte left refused", QStringLiteral("Drum Fills!"), QStringLiteral("é"),
         QStringLiteral("Drum Fills!"), QStringLiteral("1 characters remaining")},
        {"emoji of four bytes", QStringLiteral("Keys 🎹"), QStringLiteral("🎹"), QStringLiteral("Keys 🎹"),
         QStringLiteral("3 characters remaining")},
    };
    for (const EditCase& c : cases) {
        Rename<Mixer> rename(mixerNamed(QStringLiteral("Old")));
        // insert() puts the text in as a single edit, unlike keyClicks(), which sends it letter by
        // letter; a paste is refused or taken as a whole.
        if (!c.start.isEmpty())
            rename.field().insert(c.start);
        if (!c.insert.isEmpty())
            rename.field().insert(c.insert);
        EXPECT_EQ(rename.field().text(), c.expected) << c.what;
        EXPECT_EQ(rename.alert->message(), c.message) << c.what;
        // Done follows the field: it is disabled only in the case whose paste was refused and left
        // the field empty.
        EXPECT_EQ(rename.doneButton().isEnabled(), !c.expected.isEmpty()) << c.what;
    }
}

TEST(RenameAlert, SelectingEverythingAndTypingOneCharacterIsAllowed)
{
    Rename<Mixer> rename(mixerNamed(QStringLiteral("Old")));
    rename.field().insert(QStringLiteral("Monitor Left"));
    rename.field().selectAll();
    // The limit has to judge the text as it would be after the edit. Added to the 12 bytes
    // present, M would be refused; replacing the selection, it leaves 12 - 1 = 11.
    QTest::keyClicks(&rename.field(), QStringLiteral("M"));
    EXPECT_EQ(rename.field().text(), QStringLiteral("M"));
    EXPECT_EQ(rename.alert->message(), QStringLiteral("11 characters remaining"));
    QTest::keyClick(&rename.field(), Qt::Key_Backspace);
    EXPECT_FALSE(rename.doneButton().isEnabled());
}

TEST(RenameAlert, SubmixNamesStopAtNineAndOtherKindsAreUnlimited)
{
    Rename<Submix> submix(Submix{});
    // Eleven letters typed singly: the first nine get in and the two exclamation marks are refused
    // one by one.
    QTest::keyClicks(&submix.field(), QStringLiteral("Drums Mix!!"));
    EXPECT_EQ(submix.field().text(), QStringLiteral("Drums Mix"));
    EXPECT_EQ(submix.alert->message(), QStringLiteral("0 characters remaining"));

    Rename<Preset> preset(Preset(QStringLiteral("Old"), Mix{}, false), QStringLiteral("Keep me"));
    const QString longName(40, QLatin1Char('p'));
    preset.field().insert(longName);
    EXPECT_EQ(preset.field().text(), longName);
    // Without a limit there is nothing to count down, so the message given at the start remains.
    EXPECT_EQ(preset.alert->message(), QStringLiteral("Keep me"));
}

TEST(RenameAlert, DoneStartsDisabledWithTheOldNameOnlyAsPlaceholder)
{
    Rename<Mixer> rename(mixerNamed(QStringLiteral("Old")));
    EXPECT_EQ(rename.field().placeholderText(), QStringLiteral("Old"));
    EXPECT_TRUE(rename.field().text().isEmpty());
    EXPECT_FALSE(rename.doneButton().isEnabled());
    EXPECT_TRUE(rename.cancelButton().isEnabled());
}

TEST(RenameAlert, DoneHandsOverTheNameAsTyped)
{
    Rename<Mixer> rename(mixerNamed(QStringLiteral("Old")));
    QTest::keyClicks(&rename.field(), QStringLiteral(" Side "));
    rename.doneButton().click();
    // The blanks at both ends survive, because six characters are short of the limit and nothing
    // was cut.
    EXPECT_EQ(rename.done, QStringLiteral(" Side "));
    EXPECT_EQ(rename.cancelled, 0);
}

// Typing runs into the limit in the middle of a longer name: the blanks the
// cut leaves at the end are not part of the name. A name short of the limit
// keeps its blanks as typed.
TEST(RenameAlert, ANameCutAtTheLimitLosesTheBlanksItEndsIn)
{
    struct CutCase {
        const char* what;
        QString typed;
        QString done;
    };
    // Types a text, presses Done and returns the name handed over. The type parameter lets the
    // same steps run for a submix and a mixer, whose limits differ.
    const auto applied = []<typename T>(T value, const QString& typed) {
        Rename<T> rename(std::move(value));
        QTest::keyClicks(&rename.field(), typed);
        rename.doneButton().click();
        return rename.done.value_or(QStringLiteral("(nothing)")).toStdString();
    };
    // With nine characters allowed, Drummers Kit is cut to Drummers and a blank, and Bass with
    // five blanks is exactly full; both lose the blanks at the end. The six characters of the last
    // row do not reach the limit and keep theirs.
    const CutCase submixes[] = {
        {"cut after a word", QStringLiteral("Drummers Kit"), QStringLiteral("Drummers")},
        {"cut after several blanks", QStringLiteral("Bass     Amp"), QStringLiteral("Bass")},
        {"full without a blank", QStringLiteral("Drums Mix"), QStringLiteral("Drums Mix")},
        {"short of the limit", QStringLiteral(" Side "), QStringLiteral(" Side ")},
    };
    for (const CutCase& c : submixes)
        EXPECT_EQ(applied(Submix{}, c.typed), c.done.toStdString()) << c.what;
    // A mixer's twelve bytes end after the blank that follows Right, so that blank is dropped.
    EXPECT_EQ(applied(mixerNamed(QStringLiteral("Old")), QStringLiteral("Stage Right Wedge")), "Stage Right");
}

TEST(RenameAlert, ReturnAppliesOnlyWhatDoneWould)
{
    struct ReturnCase {
        const char* what;
        QString typed;
        std::optional<QString> done;
    };
    const ReturnCase cases[] = {
        {"empty", QString(), std::nullopt},
        {"blank", QStringLiteral("   "), std::nullopt},
        {"a name", QStringLiteral("Bass"), QStringLiteral("Bass")},
    };
    for (const ReturnCase& c : cases) {
        Rename<Mixer> rename(mixerNamed(QStringLiteral("Old")));
        QTest::keyClicks(&rename.field(), c.typed);
        QTest::keyClick(&rename.field(), Qt::Key_Return);
        EXPECT_EQ(rename.done, c.done) << c.what;
        // The alert must stay open exactly when nothing was applied. The guard is tested first,
        // since an alert that closed may already be deleted.
        EXPECT_EQ(rename.alert && rename.alert->isVisible(), !c.done.has_value()) << c.what;
    }
}

// Cancelling after typing must call the cancel handler once and hand over no name.
TEST(RenameAlert, CancelLeavesTheNameAndTheAlertTakesItsWatchWithIt)
{
    Rename<Mixer> rename(mixerNamed(QStringLiteral("Old")));
    QTest::keyClicks(&rename.field(), QStringLiteral("New"));
    rename.cancelButton().click();
    EXPECT_EQ(rename.cancelled, 1);
    EXPECT_FALSE(rename.done.has_value());
    // Closed alerts delete themselves, and everything watching their field goes too.
    ASSERT_TRUE(test::waitFor([&] { return rename.alert.isNull(); }));
}

} // namespace
} // namespace kestrow
