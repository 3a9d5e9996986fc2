#include "viewmodel/TextMessageComposer.h"

#include "network/packets/MixerCommandPackets.h"

#include <QList>

#include <algorithm>
#include <cstdlib>

namespace kestrow {

namespace {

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

void TextMessageComposer::lowerBudget(int by)
{
    // Repeated adjustments would otherwise drive the allowance below nothing.
    maxTotalCharacters_ = std::max(0, maxTotalCharacters_ - by);
}

void TextMessageComposer::checkFirstLine(const QString& text)
{
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() != firstLineLength)
        return;
    const auto spaces = std::count(codePoints.begin(), codePoints.end(), uint(' '));
    if (spaces >= firstLineLength - 1 || spaces == 0)
        return;
    const int kept = characters(throughLastSpace(text));
    if (kept > firstLineLength - 2)
        return;
    lineOneDistance_ = kept;
    newOffsetOne_ = firstLineLength - kept;
    lowerBudget(newOffsetOne_);
}

void TextMessageComposer::checkSecondLine(const QString& text)
{
    if (characters(text) != secondLineEnd - newOffsetOne_ || !text.contains(QLatin1Char(' ')))
        return;
    const int kept = characters(throughLastSpace(text));
    const int secondLine = kept - newOffsetOne_;
    if (secondLine < firstLineLength || secondLine > secondLineEnd - 2)
        return;
    lineTwoDistance_ = kept + newOffsetOne_;
    newOffset_ = std::abs(secondLineEnd - lineTwoDistance_);
    lowerBudget(newOffset_);
}

TextMessageComposer::Edit TextMessageComposer::shouldChangeText(const QString& text, int start, int length,
                                                                const QString& replacement)
{
    start = std::clamp(start, 0, int(text.size()));
    length = std::clamp(length, 0, int(text.size()) - start);
    QString changed = text;
    changed.replace(start, length, replacement);
    const bool fitsField = byteCount(message(changed)) <= byteCapacity();

    Edit edit;
    if (replacement == QLatin1String("\n") || replacement == QLatin1String("\t")) {
        edit.endsEditing = true;
        // The character allowance does not hold them back, the field's bytes do.
        edit.accepted = fitsField;
        return edit;
    }
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() == firstLineLength
        && std::count(codePoints.begin(), codePoints.end(), uint(' ')) >= firstLineLength - 1) {
        edit.replacedText = refusalText();
        checkSecondLine(*edit.replacedText);
        return edit;   // the edit was meant for a text that is gone
    }
    checkFirstLine(text);
    checkSecondLine(text);
    const int removed = characters(text.sliced(start, length));
    edit.accepted = characters(text) + characters(replacement) - removed <= maxTotalCharacters_ && fitsField;
    return edit;
}

int TextMessageComposer::charactersLeft(const QString& text) const
{
    return std::max(0, maxTotalCharacters_ - characters(text));
}

QString TextMessageComposer::leftText(const QString& text) const
{
    const std::size_t used = byteCount(message(text));
    const std::size_t bytesLeft = byteCapacity() - std::min(used, byteCapacity());
    const auto charactersLeft = std::size_t(this->charactersLeft(text));
    if (charactersLeft <= bytesLeft)
        return charactersLeft == 1 ? QStringLiteral("1 character left")
                                   : QStringLiteral("%1 characters left").arg(charactersLeft);
    return bytesLeft == 1 ? QStringLiteral("1 byte left") : QStringLiteral("%1 bytes left").arg(bytesLeft);
}

QString TextMessageComposer::message(const QString& text) const
{
    const QList<uint> typed = text.toUcs4();
    if (typed.isEmpty())
        return {};
    const uint space = ' ';
    // Break positions past the text's end (after deletions) stop at its end.
    QList<uint> full;
    if (lineOneDistance_ >= 2) {
        const qsizetype kept = std::min<qsizetype>(lineOneDistance_, typed.size());
        full = typed.first(kept);
        full.resize(firstLineLength, space);
        full.append(typed.sliced(kept));
    } else {
        full = typed;
    }
    QList<uint> final = full;
    if (lineTwoDistance_ >= 2) {
        const qsizetype kept = std::min<qsizetype>(lineTwoDistance_, full.size());
        const qsizetype paddedTo = std::max<qsizetype>(std::min(secondLineEnd - 1, maxTotalCharacters_), kept - 1) + 1;
        final = full.first(kept);
        final.resize(std::max(paddedTo, kept), space);
        final.append(full.sliced(kept));
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(final.constData()), final.size());
}

} // namespace kestrow
