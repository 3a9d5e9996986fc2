/*
 * Turns the HTML of a firmware folder listing into the highest version it links to, and spells the
 * file names used on the server. The listing passes through a fixed chain: comments are cut out,
 * each href target is resolved against the listing's URL, its file name is matched, and the
 * numbers are parsed and tested against the minimum. No state is kept between calls except the
 * compiled patterns.
 */
#include "network/firmware/FirmwareListing.h"

#include <QRegularExpression>

namespace kestrow::FirmwareListing {

namespace {

constexpr int newGenerationMajor = 5;

std::optional<std::uint8_t> versionNumber(QStringView digits)
{
    bool ok = false;
    const uint value = digits.toUInt(&ok);
    if (!ok || value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// With the minimum 5.2, 5.3 qualifies but 6.1 does not, because its minor 1 is not above 2. With
// the minimum 4.1, 4.2 qualifies and 5.2 is dropped by the generation test.
bool qualifies(Firmware version, std::optional<Firmware> minimum)
{
    if (!minimum)
        return true;
    if (minimum->major < newGenerationMajor && version.major >= newGenerationMajor)
        return false;
    return version.major >= minimum->major && version.minor > minimum->minor;
}

// The listing without its comments; an unclosed one hides the rest.
QString withoutComments(const QString& listing)
{
    // The lazy match ends each comment at its first "-->", so links between two comments survive.
    // The dot must match newlines because a comment may span lines.
    static const QRegularExpression comment(QStringLiteral("<!--.*?(?:-->|$)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return QString(listing).remove(comment);
}

} // namespace

QString imageName(Firmware version)
{
    return QStringLiteral("kestrow_mixer_v%1_%2.bin").arg(version.major).arg(version.minor);
}

QString releaseNotesName(Firmware version)
{
    return version.major >= newGenerationMajor ? QStringLiteral("release_notes_128.txt")
                                               : QStringLiteral("release_notes.txt");
}

std::optional<Firmware> highestQualifyingVersion(const QString& listing, std::optional<Firmware> minimum,
                                                 const QUrl& listingUrl)
{
    // Only a link's target names a file; the same words in the page's text, or
    // a target outside the folder, are nothing the download could fetch.
    static const QRegularExpression linkPattern(
        QStringLiteral("\\bhref\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // Leading zeros are refused, so "05" fails here, while "300" matches and is dropped later by
    // versionNumber.
    static const QRegularExpression imagePattern(
        QStringLiteral("^kestrow_mixer_v(0|[1-9][0-9]{0,2})_(0|[1-9][0-9]{0,2})\\.bin$"));
    std::optional<Firmware> highest;
    auto links = linkPattern.globalMatch(withoutComments(listing));
    while (links.hasNext()) {
        const QRegularExpressionMatch link = links.next();
        // One of the three quoting forms matched and the other two captures are empty, so joining
        // them yields the target.
        const QUrl target = listingUrl.resolved(QUrl(link.captured(1) + link.captured(2) + link.captured(3)));
        const QString name = target.fileName();
        const QRegularExpressionMatch match = imagePattern.match(name);
        // The download fetches the name resolved against the listing's URL: the link must lead there.
        if (!match.hasMatch() || target.hasQuery() || target.hasFragment()
            || target != listingUrl.resolved(QUrl(name)))
            continue;
        const auto major = versionNumber(match.capturedView(1));
        const auto minor = versionNumber(match.capturedView(2));
        if (!major || !minor)
            continue;
        const Firmware version(*major, *minor);
        if (qualifies(version, minimum) && (!highest || version > *highest))
            highest = version;
    }
    return highest;
}

} // namespace kestrow::FirmwareListing
