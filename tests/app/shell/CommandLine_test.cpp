/*
 * Parses argument lists and environments made up in the test and checks the settings that result.
 * Good input goes through parse() and then applyTo() on fresh SystemSettings, so what is compared
 * is what the system would be given. Bad input is checked on the parsed CommandLine itself,
 * through exitNow, the exit code, the errors and the output. The tests go from no input, through
 * the environment alone, to arguments that compete with it.
 */
#include "coordinator/KestrowSystem.h"
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

// Starts from an empty environment, so variables set on the machine running the test cannot leak
// in. A name given twice keeps its last value, because insert() replaces.
QProcessEnvironment environment(std::initializer_list<std::pair<QString, QString>> values)
{
    QProcessEnvironment result;
    for (const auto& [name, value] : values)
        result.insert(name, value);
    return result;
}

// Applies the command line over default settings, so a field it leaves alone shows the default of
// SystemSettings.
SystemSettings systemSettingsOf(const CommandLine& commandLine)
{
    SystemSettings settings;
    commandLine.applyTo(settings);
    return settings;
}

TEST(CommandLine, DefaultsAreTheHardwareLinkAPlaceholderServerAndTheUsersDataFolder)
{
    // The first argument is the program's name, so this line carries no options at all.
    const CommandLine commandLine = CommandLine::parse({"kestrow"}, QProcessEnvironment());
    EXPECT_FALSE(commandLine.exitNow);
    const SystemSettings settings = systemSettingsOf(commandLine);
    EXPECT_EQ(settings.link.address, QHostAddress("255.255.255.255"));
    EXPECT_EQ(settings.link.port, 6970);
    EXPECT_EQ(settings.firmwareServerUrl.host(), "firmware.kestrow.example");
    EXPECT_EQ(settings.firmwareServerUrl.path(), "/firmware/");
    EXPECT_EQ(settings.dataFolder, SystemSettings::programDataFolder());
}

TEST(CommandLine, ReadsTheLinkSettingsFromTheEnvironmentAndTheCommandLineWins)
{
    // The same environment goes into both parses below. In the second, all four settings therefore
    // have a competing value that the arguments must beat.
    const auto env = environment({{"KESTROW_UDP_ADDRESS", "127.0.0.1"},
                                  {"KESTROW_UDP_PORT", "40000"},
                                  {"KESTROW_FIRMWARE_URL", "http://127.0.0.1:8080/fw"},
                                  {"KESTROW_DATA_DIR", "/tmp/from-environment"}});
    const SystemSettings fromEnvironment = systemSettingsOf(CommandLine::parse({"kestrow"}, env));
    EXPECT_EQ(fromEnvironment.link.address, QHostAddress("127.0.0.1"));
    EXPECT_EQ(fromEnvironment.link.port, 40000);
    // Names are resolved against it, so it always ends in a slash.
    EXPECT_EQ(fromEnvironment.firmwareServerUrl, QUrl("http://127.0.0.1:8080/fw/"));
    EXPECT_EQ(fromEnvironment.dataFolder, "/tmp/from-environment");

    // Mixes the two spellings of an option, the value as the next argument and the value after an
    // equals sign, so both are covered.
    const CommandLine commandLine =
        CommandLine::parse({"kestrow", "--udp-address", "127.0.0.2", "--udp-port=40001",
                            "--firmware-url=https://h.example/f/", "--data-dir", "/tmp/from-arguments"},
                           env);
    EXPECT_FALSE(commandLine.exitNow);
    const SystemSettings fromArguments = systemSettingsOf(commandLine);
    EXPECT_EQ(fromArguments.link.address, QHostAddress("127.0.0.2"));
    EXPECT_EQ(fromArguments.link.port, 40001);
    EXPECT_EQ(fromArguments.firmwareServerUrl, QUrl("https://h.example/f/"));
    EXPECT_EQ(fromArguments.dataFolder, "/tmp/from-arguments");
}

// A value that cannot be used ends the program like a bad option instead of
// running against the default destination.
TEST(CommandLine, UnusableLinkSettingsEndTheProgramWithTheirReason)
{
    struct Case {
        const char* variable;
        const char* value;
        const char* option;
    };
    // The ports 0 and 65536 lie just outside 1 to 65535. "69x" starts with digits, so a reader
    // that stopped at the first other character would take it for 69. The first address for
    // firmware has a scheme other than http or https, the second has no scheme or host.
    for (const Case& c : {Case{"KESTROW_UDP_ADDRESS", "not-an-address", "--udp-address"},
                          Case{"KESTROW_UDP_PORT", "0", "--udp-port"}, Case{"KESTROW_UDP_PORT", "65536", "--udp-port"},
                          Case{"KESTROW_UDP_PORT", "69x", "--udp-port"},
                          Case{"KESTROW_FIRMWARE_URL", "ftp://h.example/", "--firmware-url"},
                          Case{"KESTROW_FIRMWARE_URL", "no host", "--firmware-url"}}) {
        const CommandLine fromEnvironment = CommandLine::parse({"kestrow"}, environment({{c.variable, c.value}}));
        EXPECT_TRUE(fromEnvironment.exitNow) << c.variable << "=" << c.value;
        EXPECT_EQ(fromEnvironment.exitCode, 2);
        // One bad value gives one error; the settings left at their defaults must add none.
        EXPECT_EQ(fromEnvironment.link.errors.size(), 1) << c.variable << "=" << c.value;
        EXPECT_TRUE(fromEnvironment.output.contains(QString::fromLatin1(c.variable)));

        // The same value again as an option, with an empty environment, so the option alone can be
        // what ends the program.
        const CommandLine fromArguments =
            CommandLine::parse({"kestrow", QString::fromLatin1(c.option), QString::fromLatin1(c.value)},
                               QProcessEnvironment());
        EXPECT_TRUE(fromArguments.exitNow) << c.option << " " << c.value;
        EXPECT_EQ(fromArguments.exitCode, 2);
    }
    // A good command line value wins over a bad variable, which is then not read.
    const CommandLine mended =
        CommandLine::parse({"kestrow", "--udp-port", "40002"}, environment({{"KESTROW_UDP_PORT", "0"}}));
    EXPECT_FALSE(mended.exitNow);
    EXPECT_EQ(mended.link.udpPort, 40002);
}

} // namespace
} // namespace kestrow
