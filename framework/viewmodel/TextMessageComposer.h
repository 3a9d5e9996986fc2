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
// message never takes more bytes than a mixer's text field holds.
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

    // Asked before each change of `text`: the UTF-16 range [start, start + length)
    // is to become `replacement`.
    Edit shouldChangeText(const QString& text, int start, int length, const QString& replacement);

    // What Send transmits for `text`: the first and second lines padded where
    // they broke. Empty for an empty text.
    QString message(const QString& text) const;
    // The bytes the message for `text` takes, and how many the field holds.
    static std::size_t byteCount(const QString& message);
    static std::size_t byteCapacity();

    int maxTotalCharacters() const { return maxTotalCharacters_; }
    // How many more characters the allowance lets `text` take.
    int charactersLeft(const QString& text) const;
    // What the counter under the field says: how much more the mixers take
    // after `text`, in characters while the allowance of characters binds, in
    // bytes of the packet's UTF-8 once they bind first ("7 bytes left").
    QString leftText(const QString& text) const;
    int lineOneDistance() const { return lineOneDistance_; }
    int lineTwoDistance() const { return lineTwoDistance_; }

    // Shown in place of a first line of spaces.
    static QString refusalText();

private:
    void checkFirstLine(const QString& text);
    void checkSecondLine(const QString& text);
    void lowerBudget(int by);

    int maxTotalCharacters_ = initialCharacterBudget;
    int lineOneDistance_ = 0;
    int lineTwoDistance_ = 0;
    int newOffsetOne_ = 0;
    int newOffset_ = 0;
};

} // namespace kestrow
