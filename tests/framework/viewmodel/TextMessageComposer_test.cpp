#include "viewmodel/TextMessageComposer.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

// Types `text` one character at a time at the end, as a keyboard does; the
// text as the field holds it afterwards.
QString typeInto(TextMessageComposer& composer, const QString& text, QString field = {})
{
    for (const QChar c : text) {
        const TextMessageComposer::Edit edit = composer.shouldChangeText(field, int(field.size()), 0, QString(c));
        if (edit.replacedText)
            field = *edit.replacedText;
        if (edit.accepted)
            field += c;
    }
    return field;
}

TEST(TextMessageComposer, PadsWrappedLinesAsTyped)
{
    struct Case {
        QString typed;
        int budget;
        QString sent;
    };
    const Case cases[] = {
        // Five letters, a space, eight letters: the second word starts on line two.
        {QStringLiteral("abcde fghijklm"), 29, QStringLiteral("abcde        fghijklm")},
        // Thirteen letters, then a word that runs over the second line's end.
        {QStringLiteral("ABCDEFGHIJKLM nopqrs tuvwx"), 32, QStringLiteral("ABCDEFGHIJKLM nopqrs     tuvwx")},
        // Nothing wraps.
        {QStringLiteral("hello"), 36, QStringLiteral("hello")},
    };
    for (const Case& c : cases) {
        TextMessageComposer composer;
        const QString field = typeInto(composer, c.typed);
        EXPECT_EQ(field, c.typed);
        EXPECT_EQ(composer.maxTotalCharacters(), c.budget) << c.typed.toStdString();
        EXPECT_EQ(composer.message(field), c.sent) << c.typed.toStdString();
    }
}

TEST(TextMessageComposer, KeepsWithinCharactersAndTheFieldsBytes)
{
    TextMessageComposer composer;
    EXPECT_EQ(typeInto(composer, QString(40, QLatin1Char('x'))).size(), 36);

    // Two-byte letters fill the 43 bytes before the 36 characters.
    TextMessageComposer accented;
    const QString field = typeInto(accented, QString(30, QChar(0x00E9)));
    EXPECT_EQ(field.size(), 21);
    EXPECT_LE(TextMessageComposer::byteCount(accented.message(field)), TextMessageComposer::byteCapacity());

    // Return and Tab end the editing; they pass the character allowance but not the bytes.
    TextMessageComposer full;
    const QString longest = typeInto(full, QString(36, QLatin1Char('y')));
    const auto tab = full.shouldChangeText(longest, 36, 0, QStringLiteral("\t"));
    EXPECT_TRUE(tab.endsEditing);
    EXPECT_TRUE(tab.accepted);
    const QString atLimit = QString(43, QLatin1Char('z'));
    const auto ret = full.shouldChangeText(atLimit, 43, 0, QStringLiteral("\n"));
    EXPECT_TRUE(ret.endsEditing);
    EXPECT_FALSE(ret.accepted);
}

// The counter counts what binds first and names it: the characters of the
// two lines, or the bytes the packet carries the message in (UTF-8).
TEST(TextMessageComposer, TheCounterNamesWhatItCounts)
{
    const struct {
        QString typed;
        QString left;
    } cases[] = {
        {QString(), QStringLiteral("36 characters left")},
        {QStringLiteral("HELLO BAND"), QStringLiteral("26 characters left")},
        {QString(35, QLatin1Char('x')), QStringLiteral("1 character left")},
        // A wrapped word's padding is taken from the characters too.
        {QStringLiteral("abcde fghijklm"), QStringLiteral("15 characters left")},
        // Two bytes a letter: 40 of the 43 bytes are taken, 16 of the characters.
        {QString(20, QChar(0x00E9)), QStringLiteral("3 bytes left")},
        {QString(21, QChar(0x00E9)), QStringLiteral("1 byte left")},
    };
    for (const auto& c : cases) {
        TextMessageComposer composer;
        const QString field = typeInto(composer, c.typed);
        EXPECT_EQ(composer.leftText(field), c.left) << c.typed.toStdString();
    }
}

TEST(TextMessageComposer, EdgesOfTheRules)
{
    // A first line of spaces is answered with the refusal, and the keystroke refused.
    TextMessageComposer spaces;
    const auto edit = spaces.shouldChangeText(QStringLiteral("a            "), 13, 0, QStringLiteral("b"));
    EXPECT_FALSE(edit.accepted);
    EXPECT_EQ(edit.replacedText, TextMessageComposer::refusalText());

    // Nothing typed sends nothing.
    EXPECT_TRUE(TextMessageComposer().message(QString()).isEmpty());

    // A break remembered past the text's end (after deletions) takes what is there.
    TextMessageComposer deleted;
    typeInto(deleted, QStringLiteral("abcde fghijklm"));
    EXPECT_EQ(deleted.message(QStringLiteral("ab")), QStringLiteral("ab") + QString(11, QLatin1Char(' ')));

    // Deleting back to 13 characters and typing again lowers the allowance again, never below nothing.
    TextMessageComposer again;
    QString field = typeInto(again, QStringLiteral("a bcdefghijklm"));
    for (int i = 0; i < 5; ++i) {
        field.truncate(13);
        field = typeInto(again, QStringLiteral("m"), field);
    }
    EXPECT_EQ(again.maxTotalCharacters(), 0);
    EXPECT_FALSE(again.shouldChangeText(QString(), 0, 0, QStringLiteral("x")).accepted);
}

} // namespace
} // namespace kestrow
