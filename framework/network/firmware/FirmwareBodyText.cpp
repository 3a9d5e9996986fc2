/*
 * Judges raw bytes from a server by their content alone: whether they are a page, whether they are
 * readable text, and what they say in UTF-8. isMarkup() skips what may precede the first tag and
 * looks at that tag, so binary bytes further on do not matter to it. isText() tries one encoding
 * after another and settles on the first in which everything is printable. No state is kept
 * between calls.
 */
#include "network/firmware/FirmwareBodyText.h"

#include <QList>
#include <QStringDecoder>

#include <algorithm>

namespace kestrow::FirmwareBodyText {

namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNameCharacter(char c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_' || c == '.';
}

// Where the body's content starts, past byte-order marks, whitespace and comments.
qsizetype contentStart(QByteArrayView body)
{
    qsizetype at = 0;
    while (at < body.size()) {
        const QByteArrayView rest = body.sliced(at);
        if (rest.startsWith("\xEF\xBB\xBF")) {
            at += 3;
        } else if (isAsciiSpace(rest.front())) {
            ++at;
        } else if (rest.startsWith("<!--")) {
            // The search begins past the four opening characters, so their dashes cannot also
            // close the comment. With the closing mark found at 7, reading goes on at 10.
            const qsizetype end = rest.indexOf("-->", 4);
            if (end < 0)
                return body.size();
            at += end + 3;
        } else {
            break;
        }
    }
    return at;
}

bool startsWithKeyword(QByteArrayView rest, QByteArrayView keyword)
{
    return rest.size() > keyword.size() && rest.first(keyword.size()).compare(keyword, Qt::CaseInsensitive) == 0
        && isAsciiSpace(rest[keyword.size()]);
}

bool startsWithTag(QByteArrayView rest)
{
    if (startsWithKeyword(rest, "<!doctype") || startsWithKeyword(rest, "<?xml"))
        return true;
    if (rest.size() < 3 || rest[0] != '<' || !isAsciiLetter(rest[1]))
        return false;
    qsizetype end = 2;
    while (end < rest.size() && isNameCharacter(rest[end]))
        ++end;
    // Something must end the name: a body that stops right after it holds no tag, nor does a name
    // that runs into a byte such as an equals sign.
    return end < rest.size() && (isAsciiSpace(rest[end]) || rest[end] == '>' || rest[end] == '/');
}

bool isMarkupFromStart(QByteArrayView body)
{
    const qsizetype at = contentStart(body);
    if (at == body.size())
        return at > 0; // nothing but marks, whitespace and comments
    return startsWithTag(body.sliced(at));
}

bool isPrintable(const QString& text)
{
    const QList<uint> codePoints = text.toUcs4();
    return std::all_of(codePoints.cbegin(), codePoints.cend(), [](uint c) {
        return QChar::isPrint(c) || QChar::isSpace(c) || c == 0xFEFF;
    });
}

std::optional<QString> decodeStrictly(QStringDecoder::Encoding encoding, QByteArrayView bytes)
{
    // Stateless makes a sequence cut short at the end an error instead of leaving it for a next
    // call.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isPrintableIn(QStringDecoder::Encoding encoding, QByteArrayView bytes)
{
    const std::optional<QString> text = decodeStrictly(encoding, bytes);
    return text && isPrintable(*text);
}

// UTF-16 without a mark: mostly ASCII, so most high bytes are zero, on one side.
std::optional<QStringDecoder::Encoding> unmarkedUtf16(QByteArrayView body)
{
    if (body.size() < 2 || body.size() % 2 != 0)
        return std::nullopt;
    const qsizetype units = std::min<qsizetype>(body.size() / 2, 512);
    qsizetype zeroHighLittle = 0;
    qsizetype zeroHighBig = 0;
    for (qsizetype unit = 0; unit < units; ++unit) {
        // A unit of two zero bytes counts for neither side, so zero padding suggests no encoding.
        // The bytes 4F 00 4B 00 give two little-endian hits in two units, and 2 * 2 >= 2 picks
        // UTF-16LE.
        zeroHighLittle += body[2 * unit + 1] == 0 && body[2 * unit] != 0;
        zeroHighBig += body[2 * unit] == 0 && body[2 * unit + 1] != 0;
    }
    if (zeroHighLittle * 2 >= units)
        return QStringDecoder::Utf16LE;
    if (zeroHighBig * 2 >= units)
        return QStringDecoder::Utf16BE;
    return std::nullopt;
}

bool isPrintableLatin1(QByteArrayView body)
{
    return std::all_of(body.begin(), body.end(), [](char c) {
        // Control bytes other than whitespace, 0x7F and 0x80 to 0x9F fail, and one of them is
        // enough to refuse the body.
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0 || isAsciiSpace(c);
    });
}

} // namespace

std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    return decodeStrictly(QStringDecoder::Utf8, bytes);
}

bool isMarkup(QByteArrayView body)
{
    if (isMarkupFromStart(body))
        return true;
    // A page behind stray NUL bytes is still a page.
    const auto firstOther = std::find_if(body.begin(), body.end(), [](char c) { return c != '\0'; });
    const qsizetype nuls = firstOther - body.begin();
    return nuls > 0 && nuls < body.size() && isMarkupFromStart(body.sliced(nuls));
}

bool isText(QByteArrayView body)
{
    // Refused here because the tests below would accept it: all_of over no characters is true.
    if (body.isEmpty())
        return false;
    if (body.startsWith("\xFF\xFE") && isPrintableIn(QStringDecoder::Utf16LE, body.sliced(2)))
        return true;
    if (body.startsWith("\xFE\xFF") && isPrintableIn(QStringDecoder::Utf16BE, body.sliced(2)))
        return true;
    // ASCII text in UTF-16 is valid UTF-8 too, but its NUL bytes are not printable, so it falls
    // through to the next test.
    if (isPrintableIn(QStringDecoder::Utf8, body))
        return true;
    if (const auto utf16 = unmarkedUtf16(body); utf16 && isPrintableIn(*utf16, body))
        return true;
    return isPrintableLatin1(body);
}

} // namespace kestrow::FirmwareBodyText
