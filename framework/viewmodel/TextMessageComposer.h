#pragma once

#include <QString>

#include <cstddef>
#include <optional>

namespace kestrow {

// The editing rules of the text pop-up: a message of two display lines, the
// first 13 characters long and the second ending before position 25, within 36
// characters. When a word runs over a line's end, the composer remembers where
// the line broke and how many spaces carry the word onto the next line, and
// lowers the allowance by as many. Characters are counted as code points; the
// message, those spaces included, never takes more bytes than a mixer's text
// field holds: a break whose spaces would take the text typed so far past
// them is not made, and the word runs on.
class TextMessageComposer {
public:
    static constexpr int firstLineLength = 13;
    static constexpr int secondLineEnd = 25;
    static constexpr int initialCharacterBudget = 36;

    // What the text view does with one edit.
    struct Edit {
        bool accepted = false;
        // The text the view shows instead of what it held (the refusal).
        std::optional<QString> replacedText;
        // Return or Tab: the keyboard goes away.
        bool endsEditing = false;
    };

    // Asked at each change of `text`, however it comes (keys, input methods,
    // pastes, drops, undo): the UTF-16 range [start, start + length) is to
    // become `replacement`.
    Edit shouldChangeText(const QString& text, int start, int length, const QString& replacement);
    // A change of `text`, found once it has become `changed`: the span
    // between what both begin and end with, never half a surrogate pair.
    struct Change {
        int start = 0;
        int length = 0;
        QString replacement;
    };
    static Change changeBetween(const QString& text, const QString& changed);

    // What Send transmits for `text`: the first and second lines padded where
    // they broke. Empty for an empty text.
    QString message(const QString& text) const;
    // The bytes the message for `text` takes, and how many the field holds.
    static std::size_t byteCount(const QString& message);
    static std::size_t byteCapacity();
    // Why Send cannot hand over the message for `text`; none when it can.
    std::optional<QString> sendRefusal(const QString& text) const;

    int maxTotalCharacters() const { return breaks_.maxTotalCharacters; }
    // How many more characters the allowance lets the next edit of `text` add.
    int charactersLeft(const QString& text) const;
    // What the counter under the field says: how much more the mixers take
    // after `text`, in characters while the allowance of characters binds, in
    // bytes of the packet's UTF-8 once they bind first ("7 bytes left"). Both
    // as the next edit counts them, with the break that edit makes.
    QString leftText(const QString& text) const;
    int lineOneDistance() const { return breaks_.lineOneDistance; }
    int lineTwoDistance() const { return breaks_.lineTwoDistance; }

    // Shown in place of a first line of spaces.
    static QString refusalText();

private:
    // Where the lines broke, and the allowance those breaks left.
    struct Breaks {
        int maxTotalCharacters = initialCharacterBudget;
        int lineOneDistance = 0;
        int lineTwoDistance = 0;
        int newOffsetOne = 0;
        int newOffset = 0;
    };

    // The breaks an edit of `text` makes before it is counted.
    Breaks breaksAt(const QString& text) const;
    static Breaks firstLineBreak(const QString& text, Breaks breaks);
    static Breaks secondLineBreak(const QString& text, Breaks breaks);
    static QString message(const QString& text, const Breaks& breaks);
    static bool fits(const QString& text, const Breaks& breaks);

    Breaks breaks_;
};

} // namespace kestrow
