/*
 * Feeds LinkSettings::fromSources an argument list and an environment and checks which value wins:
 * the command line, then the environment, then the built-in default. A value it cannot use adds an
 * entry to errors and leaves the default in force. The last test pins the packet spacing
 * constants.
 */
#include "network/LinkSettings.h"
#include "network/NetworkRequirement.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

QProcessEnvironment environment(std::initializer_list<std::pair<QString, QString>> values)
{
    QProcessEnvironment result;
    for (const auto& [name, value] : values)
        result.insert(name, value);
    return result;
}

TEST(LinkSettings, DefaultsAreTheHardwareLinkAndAPlaceholderServer)
{
    // The empty environment keeps variables set on the test machine out of the result.
    const LinkSettings settings = LinkSettings::fromSources({"kestrow"}, QProcessEnvironment());
    EXPECT_EQ(settings.udpAddress, QHostAddress("255.255.255.255"));
    EXPECT_EQ(settings.udpPort, 6970);
    EXPECT_EQ(settings.firmwareServerUrl.host(), "firmware.kestrow.example");
    EXPECT_EQ(settings.firmwareServerUrl.path(), "/firmware/");
    EXPECT_TRUE(settings.errors.isEmpty());
}

TEST(LinkSettings, CommandLineWinsOverEnvironment)
{
    const auto env = environment({{"KESTROW_UDP_ADDRESS", "127.0.0.1"},
                                  {"KESTROW_UDP_PORT", "40000"},
                                  {"KESTROW_FIRMWARE_URL", "http://127.0.0.1:8080/fw"}});
    const LinkSettings fromEnvironment = LinkSettings::fromSources({"kestrow"}, env);
    EXPECT_EQ(fromEnvironment.udpAddress, QHostAddress("127.0.0.1"));
    EXPECT_EQ(fromEnvironment.udpPort, 40000);
    // Names are resolved against it, so it always ends in a slash.
    EXPECT_EQ(fromEnvironment.firmwareServerUrl, QUrl("http://127.0.0.1:8080/fw/"));

    // Both spellings are accepted, a separate value and one joined with an equals sign. The
    // environment still holds all three values, so each field shows the argument taking
    // precedence.
    const LinkSettings fromArguments = LinkSettings::fromSources(
        {"kestrow", "--udp-address", "127.0.0.2", "--udp-port=40001", "--firmware-url=https://h.example/f/"}, env);
    EXPECT_EQ(fromArguments.udpAddress, QHostAddress("127.0.0.2"));
    EXPECT_EQ(fromArguments.udpPort, 40001);
    EXPECT_EQ(fromArguments.firmwareServerUrl, QUrl("https://h.example/f/"));
    EXPECT_TRUE(fromArguments.errors.isEmpty());
}

TEST(LinkSettings, UnusableOverridesAreReportedAndKeepTheDefaults)
{
    struct Case {
        const char* variable;
        const char* value;
    };
    // Ports 0 and 65536 lie just outside the accepted range, 69x has trailing text, and ftp is not
    // an accepted scheme. Each case sets a single variable, hence exactly one error.
    for (const Case& c : {Case{"KESTROW_UDP_ADDRESS", "not-an-address"}, Case{"KESTROW_UDP_PORT", "0"},
                          Case{"KESTROW_UDP_PORT", "65536"}, Case{"KESTROW_UDP_PORT", "69x"},
                          Case{"KESTROW_FIRMWARE_URL", "ftp://h.example/"}, Case{"KESTROW_FIRMWARE_URL", "no host"}}) {
        const LinkSettings settings =
            LinkSettings::fromSources({"kestrow"}, environment({{c.variable, c.value}}));
        EXPECT_EQ(settings.errors.size(), 1) << c.variable << "=" << c.value;
        EXPECT_EQ(settings.udpAddress, QHostAddress("255.255.255.255"));
        EXPECT_EQ(settings.udpPort, 6970);
        EXPECT_EQ(settings.firmwareServerUrl.host(), "firmware.kestrow.example");
    }
}

TEST(NetworkRequirement, SpacingIsFortyMillisecondsBothWays)
{
    // The two constants state the same gap in different units, 40,000 microseconds being 40 ms, so
    // they must change together.
    EXPECT_EQ(NetworkRequirement::packetSpacingInMicroseconds, 40'000u);
    EXPECT_EQ(NetworkRequirement::packetSpacing, std::chrono::milliseconds(40));
}

} // namespace
} // namespace kestrow
