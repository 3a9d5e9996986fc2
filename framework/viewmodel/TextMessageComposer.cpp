/*
 * Decides whether an edit of a two-line message is accepted, and builds the padded text that is
 * sent. breaks_ is the only state: shouldChangeText updates it from the text before the edit, then
 * measures the changed text against the character allowance and the byte capacity. The counter
 * methods work out the same breaks without storing them, while message and sendRefusal use the
 * stored ones, so a break pads the message only once an edit has passed through shouldChangeText.
 */
#include "viewmodel/TextMessageComposer.h"

#include "network/packets/MixerCommandPackets.h"

#include <QList>

#include <algorithm>
#include <cstdlib>

namespace kestrow {

namespace {

// Counts code points, so an emoji outside the basic plane is one here but two in QString::size().
int characters(const QString& text)
{
    return int(text.toUcs4().size());
}

// The text through its last space; empty without one.
QString throughLastSpace(const QString& text)
{
    const qsizetype last = text.lastIndexOf(QLatin1Char(' '));
    return last < 0 ? QString() : text.first(last + 1);
}

// Repeated adjustments would otherwise drive the allowance below nothing.
int lowered(int allowance, int by)
{
    return std::max(0, allowance - by);
}

} // namespace

QString TextMessageComposer::refusalText()
{
    return QStringLiteral("Kestrow Jack Says, \"Don't Do That Mack\"");
}

std::size_t TextMessageComposer::byteCapacity()
{
    return MixerCommandPackets::textMessageCapacity;
}

std::size_t TextMessageComposer::byteCount(const QString& message)
{
    return std::size_t(message.toUtf8().size());
}

bool TextMessageComposer::fits(const QString& text, const Breaks& breaks)
{
    return byteCount(message(text, breaks)) <= byteCapacity();
}

TextMessageComposer::Breaks TextMessageComposer::firstLineBreak(const QString& text, Breaks breaks)
{
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() != firstLineLength)
        return breaks;
    const auto spaces = std::count(codePoints.begin(), codePoints.end(), uint(' '));
    if (spaces >= firstLineLength - 1 || spaces == 0)
        return breaks;
    const int kept = characters(throughLastSpace(text));
    if (kept > firstLineLength - 2)
        return breaks;
    // For "Hello my frie", 13 characters, the last space is the 9th: kept is 9, 4 spaces carry
    // "frie" to the next line, and the allowance falls from 36 to 32.
    breaks.lineOneDistance = kept;
    breaks.newOffsetOne = firstLineLength - kept;
    breaks.maxTotalCharacters = lowered(breaks.maxTotalCharacters, breaks.newOffsetOne);
    return breaks;
}

TextMessageComposer::Breaks TextMessageComposer::secondLineBreak(const QString& text, Breaks breaks)
{
    // Padding counts towards the line's end: after a first break of 4 spaces the length test is
    // met at 21 typed characters.
    if (characters(text) != secondLineEnd - breaks.newOffsetOne || !text.contains(QLatin1Char(' ')))
        return breaks;
    const int kept = characters(throughLastSpace(text));
    const int secondLine = kept - breaks.newOffsetOne;
    if (secondLine < firstLineLength || secondLine > secondLineEnd - 2)
        return breaks;
    // The distance is counted with the first line's padding in place, as message() applies it.
    // With 4 spaces there and 18 of 21 typed characters kept, it is 22, newOffset is 3 and the
    // allowance falls from 32 to 29.
    breaks.lineTwoDistance = kept + breaks.newOffsetOne;
    breaks.newOffset = std::abs(secondLineEnd - breaks.lineTwoDistance);
    breaks.maxTotalCharacters = lowered(breaks.maxTotalCharacters, breaks.newOffset);
    return breaks;
}

TextMessageComposer::Breaks TextMessageComposer::breaksAt(const QString& text) const
{
    // A break whose spaces would take the text typed so far past the field's
    // bytes is not made: the text could then be neither sent nor kept.
    Breaks breaks = breaks_;
    for (const auto lineBreak : {&firstLineBreak, &secondLineBreak}) {
        const Breaks broken = lineBreak(text, breaks);
        if (fits(text, broken))
            breaks = broken;
    }
    return breaks;
}

TextMessageComposer::Edit TextMessageComposer::shouldChangeText(const QString& text, int start, int length,
                                                                const QString& replacement)
{
    start = std::clamp(start, 0, int(text.size()));
    length = std::clamp(length, 0, int(text.size()) - start);
    QString changed = text;
    changed.replace(start, length, replacement);

    Edit edit;
    // Only a lone return or tab ends editing; a longer paste containing one is counted like other
    // text.
    if (replacement == QLatin1String("\n") || replacement == QLatin1String("\t")) {
        edit.endsEditing = true;
        // The character allowance does not hold them back, the field's bytes do.
        edit.accepted = fits(changed, breaks_);
        return edit;
    }
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() == firstLineLength
        && std::count(codePoints.begin(), codePoints.end(), uint(' ')) >= firstLineLength - 1) {
        edit.replacedText = refusalText();
        const Breaks broken = secondLineBreak(*edit.replacedText, breaks_);
        if (fits(*edit.replacedText, broken))
            breaks_ = broken;
        return edit;   // the edit was meant for a text that is gone
    }
    breaks_ = breaksAt(text);
    edit.accepted = characters(changed) <= breaks_.maxTotalCharacters && fits(changed, breaks_);
    return edit;
}

TextMessageComposer::Change TextMessageComposer::changeBetween(const QString& text, const QString& changed)
{
    const qsizetype shorter = std::min(text.size(), changed.size());
    qsizetype head = 0;
    while (head < shorter && text[head] == changed[head])
        ++head;
    // Two characters can share a high surrogate and differ in the low one; stepping back keeps the
    // whole pair in the changed span.
    if (head > 0 && text[head - 1].isHighSurrogate())
        --head;
    qsizetype tail = 0;
    // The bound keeps the tail off the head: for "aa" becoming "aaa" the head is 2, and a tail of
    // 2 would make the length negative.
    while (tail < shorter - head && text[text.size() - 1 - tail] == changed[changed.size() - 1 - tail])
        ++tail;
    if (tail > 0 && text[text.size() - tail].isLowSurrogate())
        --tail;
    return {int(head), int(text.size() - head - tail), changed.sliced(head, changed.size() - head - tail)};
}

std::optional<QString> TextMessageComposer::sendRefusal(const QString& text) const
{
    // Uses the stored breaks, as message() sends them, not the ones the next edit would make.
    const std::size_t used = byteCount(message(text));
    if (used <= byteCapacity())
        return std::nullopt;
    return QStringLiteral("Not sent: the message takes %1 bytes, a mixer shows %2").arg(used).arg(byteCapacity());
}

int TextMessageComposer::charactersLeft(const QString& text) const
{
    // The refusal text has 39 characters against a budget of 36, so the difference can be
    // negative.
    return std::max(0, breaksAt(text).maxTotalCharacters - characters(text));
}

QString TextMessageComposer::leftText(const QString& text) const
{
    const std::size_t used = byteCount(message(text, breaksAt(text)));
    // Both values are unsigned, so without the min an oversized message would wrap to a huge
    // remainder.
    const std::size_t bytesLeft = byteCapacity() - std::min(used, byteCapacity());
    const auto charactersLeft = std::size_t(this->charactersLeft(text));
    if (charactersLeft <= bytesLeft)
        return charactersLeft == 1 ? QStringLiteral("1 character left")
                                   : QStringLiteral("%1 characters left").arg(charactersLeft);
    return bytesLeft == 1 ? QStringLiteral("1 byte left") : QStringLiteral("%1 bytes left").arg(bytesLeft);
}

QString TextMessageComposer::message(const QString& text) const
{
    return message(text, breaks_);
}

QString TextMessageComposer::message(const QString& text, const Breaks& breaks)
{
    const QList<uint> typed = text.toUcs4();
    if (typed.isEmpty())
        return {};
    const uint space = ' ';
    // Break positions past the text's end (after deletions) stop at its end.
    QList<uint> full;
    if (breaks.lineOneDistance >= 2) {
        const qsizetype kept = std::min<qsizetype>(breaks.lineOneDistance, typed.size());
        full = typed.first(kept);
        // firstLineBreak keeps at most 11 characters, so this only adds spaces and never cuts.
        full.resize(firstLineLength, space);
        full.append(typed.sliced(kept));
    } else {
        full = typed;
    }
    QList<uint> final = full;
    if (breaks.lineTwoDistance >= 2) {
        const qsizetype kept = std::min<qsizetype>(breaks.lineTwoDistance, full.size());
        // Pads to 25 while the allowance is at least 24, less far below that, and never to less
        // than kept. With kept 22 and an allowance of 29, 3 spaces are added.
        const qsizetype paddedTo =
            std::max<qsizetype>(std::min(secondLineEnd - 1, breaks.maxTotalCharacters), kept - 1) + 1;
        final = full.first(kept);
        final.resize(std::max(paddedTo, kept), space);
        final.append(full.sliced(kept));
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(final.constData()), final.size());
}

} // namespace kestrow
