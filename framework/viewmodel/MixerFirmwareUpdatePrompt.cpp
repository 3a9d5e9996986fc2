/*
 * Supplies the texts, alerts and links of the steps before a mixer install, and judges whether the
 * mixers' bootloaders allow it. evaluateBootloaders() gives the verdict, and separate builders
 * make the message for a busy bootloader, a missing answer or one that is too old. The last of
 * these, the update card, offers mail and telephone actions whose links are built from the same
 * contact.
 */
#include "viewmodel/MixerFirmwareUpdatePrompt.h"

#include "model/Hub.h"
#include "network/firmware/MixerFirmwareUpdateDataModel.h"

#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace kestrow::mixer_firmware_update_prompt {

namespace {

using Response = FirmwareUpdateAlert::Response;

// The only action is also the cancel action, so closing the message without a choice leaves the
// screen just as "Okay" does.
FirmwareUpdateAlert closingAlert(QString title, QString message)
{
    return {std::move(title), std::move(message), {{QStringLiteral("Okay"), Response::exit, true}}};
}

// Every character but those a URL query allows becomes %XX per UTF-8 byte.
QString encodedLink(const QString& text)
{
    // The whole link is encoded in one go, so the delimiters in the exclude list stay literal and
    // keep its structure, while a space becomes %20 and a line feed %0A. Contact data must
    // therefore bring no '&' or '?' of its own, which would be read as part of that structure.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!$&'()*+,;=:@/?"));
}

} // namespace

QString versionText(Firmware version)
{
    return QStringLiteral("Version ") + QString::number(version.major) + QLatin1Char('.')
           + QString::number(version.minor);
}

QString noFirmwareOffered()
{
    return QStringLiteral("No Firmware Available");
}

QString nothingToInstall(std::optional<Firmware> hubFirmware)
{
    // An unknown hub version falls through to the general text, which makes no claim about the
    // hub.
    if (hubFirmware && *hubFirmware < Hub::v5_FW_MIN_VERSION)
        return QStringLiteral("The firmware server offers no Mixer firmware for a Hub older than 5.0, so there is "
                              "nothing to install.");
    return QStringLiteral("The firmware server offers no newer Mixer firmware, so there is nothing to install.");
}

QString findingFirmware()
{
    return QStringLiteral("Finding Firmware");
}

QString readyToDownload()
{
    return QStringLiteral("Ready to Download");
}

QString fetchingFirmwareFile()
{
    return QStringLiteral("Fetching firmware file");
}

QString downloading(float progress)
{
    const float percent = progress * 100;
    char number[64];
    // Takes a fraction from 0 to 1 and rounds to a whole percent, so 0.996 already shows 100%,
    // unlike the install progress, which truncates.
    std::snprintf(number, sizeof number, "%.0f", static_cast<double>(percent));
    return QStringLiteral("Downloading:  ") + QString::fromLatin1(number) + QLatin1Char('%');
}

QString readyToInstall()
{
    return QStringLiteral("Ready to Install");
}

QString networkError()
{
    return QStringLiteral("Network Error!");
}

std::vector<Mixer> mixersLackingBootloader(const std::vector<Mixer>& connectedMixers)
{
    std::vector<Mixer> lacking;
    std::copy_if(connectedMixers.begin(), connectedMixers.end(), std::back_inserter(lacking),
                 [](const Mixer& mixer) { return !mixer.bootloaderFirmware; });
    return lacking;
}

// Mixers without a reported bootloader are passed over by both tests, so compatible does not mean
// that all have answered; mixersLackingBootloader() tells which have not. An empty list with a
// known hub is compatible too.
BootloaderCheckOutcome evaluateBootloaders(const std::vector<Mixer>& connectedMixers,
                                           std::optional<Firmware> hubFirmware)
{
    const auto any = [&connectedMixers](auto test) {
        return std::any_of(connectedMixers.begin(), connectedMixers.end(), test);
    };
    // Busy is a marker value held in the version field, so it must be sorted out before the
    // comparison below would treat it as a real version.
    if (any([](const Mixer& mixer) { return mixer.bootloaderFirmware == Mixer::bootloaderBusy; }))
        return BootloaderCheckOutcome::busy;
    if (!hubFirmware)
        return BootloaderCheckOutcome::unknownHubFirmware;
    // The minimum depends on the hub's version, which is why an unknown hub ends the check before
    // this point.
    const Firmware minimum = MixerFirmwareUpdateDataModel::minimumRequiredMixerBootloaderVersion(*hubFirmware);
    if (any([minimum](const Mixer& mixer) { return mixer.bootloaderFirmware && *mixer.bootloaderFirmware < minimum; }))
        return BootloaderCheckOutcome::tooOld;
    return BootloaderCheckOutcome::compatible;
}

FirmwareUpdateAlert checkingBootloaders()
{
    return {{}, QStringLiteral("Checking Bootloaders..."), {{QStringLiteral("Cancel"), Response::exit, true}}};
}

FirmwareUpdateAlert connectionError()
{
    return closingAlert(QStringLiteral("Connection Error"),
                        QStringLiteral("Could not get bootloader firmware from the mixers.\nCheck connection and try again."));
}

FirmwareUpdateAlert bootloaderBusy()
{
    return closingAlert(QStringLiteral("Bootloader Busy"),
                        QStringLiteral("One or more Mixers is busy. Try again in a minute."));
}

FirmwareUpdateAlert updateCard(const SupportContact& contact, bool canEmail, bool canCall)
{
    FirmwareUpdateAlert alert{
        QStringLiteral("Incompatible Bootloader Firmware"),
        QStringLiteral("One or more mixers must first be updated with a physical card before it will accept "
                       "firmware sent from the app.\n\nAn update card can be obtained by calling or emailing "
                       "Quenvar.\n\nTel: ")
            + contact.phone + QStringLiteral(" ext ") + contact.extension + QStringLiteral("\nEmail: ") + contact.email,
        {{QStringLiteral("Go Back"), Response::exit, true}}};
    // "Go Back" stays first and is the cancel action; the others are added only where the caller
    // says that mail or calls are possible.
    if (canEmail)
        alert.actions.push_back({QStringLiteral("Email"), Response::emailSupport, false});
    if (canCall)
        alert.actions.push_back({QStringLiteral("Call"), Response::callSupport, false});
    return alert;
}

FirmwareUpdateAlert networkErrorAlert(const std::optional<QString>& title, const std::optional<QString>& message)
{
    // Only a missing title or message gets the default; one that is present but empty is shown as
    // it is.
    return {title.value_or(QStringLiteral("Network Error")),
            message.value_or(QStringLiteral("An unknown error has occurred")),
            {{QStringLiteral("Cancel"), Response::exit, true}}};
}

QString emailLink(const SupportContact& contact)
{
    return encodedLink(QStringLiteral("mailto:") + contact.email
                       + QStringLiteral("?subject=Request for Mixer Bootloader Update Card&body=Dear Quenvar,\nI would "
                                        "like to request an update card so that I may continue to update my mixers "
                                        "with Kestrow.\n\nThanks!"));
}

QString callLink(const SupportContact& contact)
{
    // The link uses the bare digits, not the phone text shown on the card. The comma is in the
    // exclude list and so survives encoding: digits 5550100 with extension 12 give tel:5550100,12,
    // and dialers commonly take the comma as a pause.
    return encodedLink(QStringLiteral("tel:") + contact.phoneDigits + QLatin1Char(',') + contact.extension);
}

} // namespace kestrow::mixer_firmware_update_prompt
