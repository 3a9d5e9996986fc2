#include "viewmodel/TextMessageComposer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>

namespace kestrow {
namespace {

// Types `text` one character (a code point, as a key gives it) at a time at
// the end, as a keyboard does; the text as the field holds it afterwards.
QString typeInto(TextMessageComposer& composer, const QString& text, QString field = {})
{
    for (const char32_t codePoint : text.toUcs4()) {
        const QString typed = QString::fromUcs4(&codePoint, 1);
        const TextMessageComposer::Edit edit = composer.shouldChangeText(field, int(field.size()), 0, typed);
        if (edit.replacedText)
            field = *edit.replacedText;
        if (edit.accepted)
            field += typed;
    }
    return field;
}

const QString grin = QString::fromUcs4(U"\U0001F600");   // four bytes of UTF-8, two UTF-16 units
const QString nichi(QChar(0x65E5));                      // three bytes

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
        // Thirteen characters: counted with the break the next key makes.
        {QStringLiteral("abcde fghijkl"), QStringLiteral("16 characters left")},
        {QStringLiteral("abc ") + nichi.repeated(9), QStringLiteral("3 bytes left")},
        // That break would take the text past the packet: it is not made.
        {QStringLiteral("a ") + nichi.repeated(11), QStringLiteral("8 bytes left")},
        {grin.repeated(10), QStringLiteral("3 bytes left")},
    };
    for (const auto& c : cases) {
        TextMessageComposer composer;
        const QString field = typeInto(composer, c.typed);
        EXPECT_EQ(composer.leftText(field), c.left) << c.typed.toStdString();
    }
}

// Four-byte letters and the spaces a wrapped line takes count in the packet's
// bytes as typed letters do; a break is made only while the text typed so far
// still fits with its spaces, else the word runs on.
TEST(TextMessageComposer, LettersAndBreaksAreHeldToThePacketsBytes)
{
    struct Case {
        const char* what;
        QString typed;
        QString kept;
        QString sent;
        QString left;
    };
    const Case cases[] = {
        {"eleven emoji", grin.repeated(11), grin.repeated(10), grin.repeated(10), QStringLiteral("3 bytes left")},
        {"a break past the bytes", QStringLiteral("a ") + nichi.repeated(14), QStringLiteral("a ") + nichi.repeated(13),
         QStringLiteral("a ") + nichi.repeated(13), QStringLiteral("2 bytes left")},
        {"a break within the bytes", QStringLiteral("abc ") + nichi.repeated(11), QStringLiteral("abc ") + nichi.repeated(10),
         QStringLiteral("abc ") + QString(9, QLatin1Char(' ')) + nichi.repeated(10), QStringLiteral("0 bytes left")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextMessageComposer composer;
        const QString field = typeInto(composer, c.typed);
        EXPECT_EQ(field, c.kept);
        EXPECT_EQ(composer.message(field), c.sent);
        EXPECT_EQ(composer.leftText(field), c.left);
        EXPECT_EQ(composer.sendRefusal(field), std::nullopt);
    }
}

// Whatever is typed, pasted or deleted wherever, the message the field's text
// makes fits the packet; only the refusal, which keeps a break made before it,
// can take more, and Send then says why.
TEST(TextMessageComposer, NoEditTakesTheMessagePastThePacket)
{
    const QString pieces[] = {QStringLiteral("x"), QStringLiteral(" "), QString(QChar(0x00E9)), nichi, grin,
                              QStringLiteral("ab cd"), QStringLiteral(" ") + nichi + grin};
    std::mt19937 random(2718);
    const auto below = [&](qsizetype bound) { return qsizetype(random() % std::uint32_t(bound)); };
    // A place between two letters, never between the halves of one.
    const auto boundary = [&](const QString& field) {
        qsizetype at = below(field.size() + 1);
        if (at > 0 && at < field.size() && field[at].isLowSurrogate())
            --at;
        return at;
    };
    for (int run = 0; run < 300; ++run) {
        TextMessageComposer composer;
        QString field;
        for (int step = 0; step < 60; ++step) {
            const qsizetype start = boundary(field);
            qsizetype end = start;
            QString replacement = pieces[below(std::size(pieces))];
            if (below(4) == 0) {
                end = std::max(start, boundary(field));
                replacement.clear();
            }
            const TextMessageComposer::Edit edit =
                composer.shouldChangeText(field, int(start), int(end - start), replacement);
            if (edit.replacedText)
                field = *edit.replacedText;
            else if (edit.accepted)
                field.replace(start, end - start, replacement);
            if (field == TextMessageComposer::refusalText())
                continue;
            ASSERT_LE(TextMessageComposer::byteCount(composer.message(field)), TextMessageComposer::byteCapacity())
                << "run " << run << " step " << step << ": " << field.toStdString();
            ASSERT_EQ(composer.sendRefusal(field), std::nullopt);
        }
    }
}

// After a first line that wrapped two letters in, the refusal's message keeps
// that line's padding: 50 bytes, which Send names rather than drops.
TEST(TextMessageComposer, SendSaysWhyAMessageCannotGo)
{
    TextMessageComposer composer;
    EXPECT_EQ(composer.sendRefusal(typeInto(composer, QStringLiteral("a bcdefghijklm"))), std::nullopt);
    const QString refusal = typeInto(composer, QString(13, QLatin1Char(' ')) + QLatin1Char('x'));
    ASSERT_EQ(refusal, TextMessageComposer::refusalText());
    EXPECT_EQ(TextMessageComposer::byteCount(composer.message(refusal)), 50u);
    EXPECT_EQ(composer.sendRefusal(refusal), QStringLiteral("Not sent: the message takes 50 bytes, a mixer shows 43"));
    EXPECT_EQ(composer.sendRefusal(QString()), std::nullopt);
}

// A change is found between the text before and after it, in whole letters:
// a letter that replaces another of the same first or last UTF-16 half is
// replaced whole.
TEST(TextMessageComposer, AChangeIsFoundInWholeLetters)
{
    const QString animal = QString::fromUcs4(U"\U0001F400");   // the grin's first half
    const QString squared = QString::fromUcs4(U"\U0001F200");  // the grin's second half
    struct Case {
        QString text;
        QString changed;
        int start;
        int length;
        QString replacement;
    };
    const Case cases[] = {
        {QStringLiteral("hello"), QStringLiteral("hello!"), 5, 0, QStringLiteral("!")},
        {QStringLiteral("hello"), QStringLiteral("hllo"), 1, 1, QString()},
        {QStringLiteral("aa"), QStringLiteral("aaa"), 2, 0, QStringLiteral("a")},
        {QStringLiteral("x") + grin, QStringLiteral("x") + grin + grin, 3, 0, grin},
        {QStringLiteral("x") + grin, QStringLiteral("x") + animal, 1, 2, animal},
        {QStringLiteral("x") + grin, QStringLiteral("x") + squared, 1, 2, squared},
        {QStringLiteral("same"), QStringLiteral("same"), 4, 0, QString()},
    };
    for (const Case& c : cases) {
        const TextMessageComposer::Change change = TextMessageComposer::changeBetween(c.text, c.changed);
        EXPECT_EQ(change.start, c.start) << c.changed.toStdString();
        EXPECT_EQ(change.length, c.length) << c.changed.toStdString();
        EXPECT_EQ(change.replacement, c.replacement) << c.changed.toStdString();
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
