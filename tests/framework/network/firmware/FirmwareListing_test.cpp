/*
 * Checks how a version is chosen from the HTML of a firmware folder, how file names are built from
 * a version, and the fixed rules of the update's data model. The listing tests build small pages,
 * pass them through one helper with a constant folder URL, and compare the version found, or its
 * absence, with the expected one. No network is involved and no state is shared, so the tests can
 * run in any order.
 */
#include "network/firmware/FirmwareListing.h"
#include "network/firmware/MixerFirmwareUpdateDataModel.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using Completion = MixerFirmwareUpdateDataModel::FirmwareCompletionResponsePacket;

// Both places marked %1 receive the same name, so the target and the visible text agree, as in a
// generated folder listing.
QString link(const char* name)
{
    return QStringLiteral("<a href=\"%1\">%1</a>\n").arg(QString::fromLatin1(name));
}

// The closing slash matters: relative links resolve against the last folder of the path, so
// without it kestrow_mixer_v5_2.bin would lead into /firmware/ instead of
// /firmware/released_firmware/.
const QUrl listingUrl(QStringLiteral("http://firmware.example:8080/firmware/released_firmware/"));

std::optional<Firmware> highest(const QString& listing, std::optional<Firmware> minimum)
{
    return FirmwareListing::highestQualifyingVersion(listing, minimum, listingUrl);
}

TEST(FirmwareListing, PicksTheHighestQualifyingVersion)
{
    const QString listing = "<html><body>\n" + link("kestrow_mixer_v4_9.bin") + link("kestrow_mixer_v5_2.bin")
        + link("release_notes.txt") + "</body></html>";
    const QString wholeNumbers = link("kestrow_mixer_v5_3.bin") + link("kestrow_mixer_v5_24.bin")
        + link("kestrow_mixer_v4_10.bin") + link("kestrow_mixer_v4_9.bin");
    const QString zeroMinors = link("kestrow_mixer_v5_0.bin") + link("kestrow_mixer_v6_0.bin") + link("kestrow_mixer_v3_0.bin");
    const QString sixZero = link("kestrow_mixer_v6_0.bin") + link("kestrow_mixer_v5_2.bin");

    struct Case {
        const char* what;
        QString listing;
        std::optional<Firmware> minimum;
        std::optional<Firmware> expected;
    };
    // With a minimum, major and minor are tested separately: the major must reach the minimum's
    // and the minor must exceed it. For 5.1, version 6.0 fails because 0 is not above 1, so 5.2
    // wins. For 5.3, version 4.9 has a high enough minor but too low a major. A minimum of 0.0
    // also keeps to the old generation, giving 4.9 although 5.2 would meet both conditions.
    // Without a minimum the plain highest version is taken.
    const Case cases[] = {
        {"old hub keeps the old generation", listing, Firmware{0, 0}, Firmware{4, 9}},
        {"new hub", listing, Firmware{5, 0}, Firmware{5, 2}},
        {"no minimum: the highest", listing, std::nullopt, Firmware{5, 2}},
        {"numbers read whole", wholeNumbers, Firmware{5, 0}, Firmware{5, 24}},
        {"4.10 is above 4.9", wholeNumbers, Firmware{0, 0}, Firmware{4, 10}},
        {"a minor must be above the minimum's", zeroMinors, Firmware{5, 0}, std::nullopt},
        {"a minor must be above the minimum's, old generation", zeroMinors, Firmware{0, 0}, std::nullopt},
        {"x.0 versions without a minimum", zeroMinors, std::nullopt, Firmware{6, 0}},
        {"majors and minors apart: 6.0 is not above 5.1", sixZero, Firmware{5, 1}, Firmware{5, 2}},
        {"nothing above the minimum", listing, Firmware{5, 3}, std::nullopt},
        {"no image named", "<html>release_notes.txt</html>", Firmware{0, 0}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(highest(c.listing, c.minimum), c.expected) << c.what;
}

TEST(FirmwareListing, MalformedNamesYieldNoVersion)
{
    for (const char* listing : {"kestrow_mixer_v", "kestrow_mixer_v5", "kestrow_mixer_v5_", "kestrow_mixer_v5_2",
                                "kestrow_mixer_vA_B.bin", "kestrow_mixer_v5-2.bin", "kestrow_mixer_v256_1.bin",
                                "kestrow_mixer_v5_1000.bin", "kestrow_mixer_v1234_5.bin", ""}) {
        EXPECT_EQ(highest(QString::fromLatin1(listing), std::nullopt), std::nullopt)
            << listing;
    }
}

TEST(FirmwareListing, OnlyLinksToAnImageNameTheDownloadFetchesCount)
{
    // Each odd link is paired with a genuine one for 5.1, so a wrongly accepted 9.9 or 6.1 would
    // win and show up. Spellings such as v05_1 or v6_01 differ from the name that imageName builds
    // for the same version, so a download would ask for another file.
    for (const char* name : {"../kestrow_mixer_v9_9.bin", "/elsewhere/kestrow_mixer_v9_9.bin",
                             "http://elsewhere/kestrow_mixer_v9_9.bin", "notkestrow_mixer_v6_1.binary",
                             "kestrow_mixer_v6_1.binary", "kestrow_mixer_v6_1.bin.txt", "kestrow_mixer_v05_1.bin",
                             "kestrow_mixer_v6_01.bin", "KESTROW_MIXER_V6_1.BIN"}) {
        EXPECT_EQ(highest(link(name) + link("kestrow_mixer_v5_1.bin"), std::nullopt), (Firmware{5, 1}))
            << name;
    }
    EXPECT_EQ(highest("<html><body><h1>Not Found</h1><p>kestrow_mixer_v9_9.bin is not here</p></body></html>",
                      std::nullopt),
              std::nullopt)
        << "words in a page are no link";
    // The highest version sits in the link with an uppercase, unquoted attribute, so 5.6 comes out
    // just when that form is read as well.
    const QString quotings = "<a href='kestrow_mixer_v5_4.bin'>x</a><A HREF=kestrow_mixer_v5_6.bin>y</A>"
                             "<a href=\"./kestrow_mixer_v5_5.bin\">z</a>";
    EXPECT_EQ(highest(quotings, std::nullopt), (Firmware{5, 6}));
}

// Links into the listing's own folder count however they spell it; links a
// comment hides do not.
TEST(FirmwareListing, LinksCountByWhereTheyLeadOutsideComments)
{
    // A link is judged by the address it resolves to, including host, port and query, and not by
    // its last path segment. Where 5.9 is hidden in a comment, the visible 5.1 must be the answer;
    // a comment left open hides everything up to the end of the page.
    const struct {
        const char* what;
        const char* listing;
        std::optional<Firmware> expected;
    } cases[] = {
        {"absolute path into the folder", "<a href=\"/firmware/released_firmware/kestrow_mixer_v5_7.bin\">x</a>",
         Firmware{5, 7}},
        {"full URL of the folder",
         "<a href=\"http://firmware.example:8080/firmware/released_firmware/kestrow_mixer_v5_8.bin\">x</a>",
         Firmware{5, 8}},
        {"the same name in another folder", "<a href=\"/firmware/old/kestrow_mixer_v5_9.bin\">x</a>", std::nullopt},
        {"another host", "<a href=\"http://other.example/firmware/released_firmware/kestrow_mixer_v5_9.bin\">x</a>",
         std::nullopt},
        {"with a query", "<a href=\"kestrow_mixer_v5_9.bin?download=1\">x</a>", std::nullopt},
        {"inside a comment", "<!-- <a href=\"kestrow_mixer_v5_9.bin\">old</a> --><a href=\"kestrow_mixer_v5_1.bin\">x</a>",
         Firmware{5, 1}},
        {"in a comment left open", "<a href=\"kestrow_mixer_v5_1.bin\">x</a><!-- <a href=\"kestrow_mixer_v5_9.bin\">",
         Firmware{5, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(highest(QString::fromLatin1(c.listing), std::nullopt), c.expected) << c.what;
}

TEST(FirmwareListing, ServerNames)
{
    // The numbers are written without padding, and the name must match what the listing accepts as
    // a link, since a version found there is later turned back into a file name.
    EXPECT_EQ(FirmwareListing::imageName(Firmware{5, 2}), "kestrow_mixer_v5_2.bin");
    EXPECT_EQ(FirmwareListing::imageName(Firmware{5, 24}), "kestrow_mixer_v5_24.bin");
    EXPECT_EQ(FirmwareListing::releaseNotesName(Firmware{5, 2}), "release_notes_128.txt");
    EXPECT_EQ(FirmwareListing::releaseNotesName(Firmware{4, 9}), "release_notes.txt");
}

TEST(MixerFirmwareUpdateDataModel, CompletionCodesAndTheirSuccess)
{
    // The value just below the lowest completion code. An unknown value gives an empty optional,
    // so callers need to check before they use the result.
    EXPECT_EQ(MixerFirmwareUpdateDataModel::completionFromRawValue(0xFFF3), std::nullopt);
    EXPECT_EQ(MixerFirmwareUpdateDataModel::completionFromRawValue(0), std::nullopt);
    EXPECT_EQ(MixerFirmwareUpdateDataModel::completionFromRawValue(MixerFirmwareUpdateDataModel::numberOfPackets - 1),
              std::nullopt);
    EXPECT_EQ(MixerFirmwareUpdateDataModel::completionFromRawValue(0xFFFE), Completion::firmwareReceived);

    int successes = 0;
    // The counter is wider than the 16-bit code on purpose: a 16-bit one would wrap from 0xFFFF to
    // 0 and the loop would not end. The range covers 12 codes without a gap.
    for (std::uint32_t code = 0xFFF4; code <= 0xFFFF; ++code) {
        const auto completion = MixerFirmwareUpdateDataModel::completionFromRawValue(std::uint16_t(code));
        ASSERT_TRUE(completion) << code;
        EXPECT_EQ(std::uint16_t(*completion), code);
        EXPECT_FALSE(MixerFirmwareUpdateDataModel::message(*completion).isEmpty());
        // Adds 1 for each code that counts as a success, so the total below also catches a code
        // that is wrongly added to the successes.
        successes += MixerFirmwareUpdateDataModel::success(*completion);
    }
    EXPECT_EQ(successes, 3);
    EXPECT_TRUE(MixerFirmwareUpdateDataModel::success(Completion::waitingForReboot));
    EXPECT_TRUE(MixerFirmwareUpdateDataModel::success(Completion::bootloaderWaitingForReboot));
    EXPECT_FALSE(MixerFirmwareUpdateDataModel::success(Completion::crcMismatch));
}

TEST(MixerFirmwareUpdateDataModel, ImageSizeAndBootloaderRule)
{
    // The last of 15232 packets carries 40 image bytes and the CRC.
    EXPECT_EQ(MixerFirmwareUpdateDataModel::maximumImageSize, (15232 - 1) * 42 + 40);
    // The required bootloader changes with the major version alone: 4.99 still needs 2.17, while
    // 5.0, the very next generation, needs 2.24, and so does 6.1.
    EXPECT_EQ(MixerFirmwareUpdateDataModel::minimumRequiredMixerBootloaderVersion(Firmware{4, 99}), (Firmware{2, 17}));
    EXPECT_EQ(MixerFirmwareUpdateDataModel::minimumRequiredMixerBootloaderVersion(Firmware{5, 0}), (Firmware{2, 24}));
    EXPECT_EQ(MixerFirmwareUpdateDataModel::minimumRequiredMixerBootloaderVersion(Firmware{6, 1}), (Firmware{2, 24}));
}

} // namespace
} // namespace kestrow
