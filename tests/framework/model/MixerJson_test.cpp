/*
 * Checks the JSON record of a whole mixer: what it carries, what it leaves out, and which records
 * are refused. Nearly every test starts from the same sample mixer, encodes it, changes one or two
 * keys of the object and decodes the result against a session. Firmware versions, the touched flag
 * and unknown keys are optional, while the remaining keys must be present and valid. Decoding
 * gives either a complete mixer or nothing, and it does not derive the buttons and knobs from the
 * decoded state.
 */
#include "model/Mixer.h"
#include "model/Session.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kestrow;

namespace {

// Many fields are set away from their initial values, so that a field lost on the way, or reset on
// arrival, shows up in the round trip.
Mixer sampleMixer()
{
    // The quarter second is exact in binary, so the time can be compared with plain equality after
    // the round trip.
    Mixer mixer(QStringLiteral("Bass player"), MixerType::KestrowMixerCard, 0x1234,
                Mix(std::vector<MixerChannel>(Mixer::knobCount), 0.4f, 0.2f, 0.6f, 0x03), 41, 1700000000.25,
                HardwareConnection::disconnected,
                Mixer::State{Mixer::State::Page0::panMode, Mixer::State::Page1(0x48), Mixer::State::Page2(0x86),
                             Mixer::State::Page3(0xD0)});
    // Each set is the complement of its wire byte: 0xFF - 0xDE = 0x21, or 33, and 0xFF - 0xE7 =
    // 0x18, or 24. These are the numbers expected in the JSON below.
    mixer.lockout = Mixer::Lockout::fromWireBytes(0xDE, 0xE7);
    mixer.firmware = Firmware(5, 24);
    mixer.bootloaderFirmware = Firmware(1, 2);
    mixer.brightnessLevel = 12;
    mixer.bootedPartition = Mixer::BootedPartition::user;
    // Derives the controls from the fields set so far, so it comes last. The round trip relies on
    // the pan button being pressed here to show that decoding leaves it released.
    mixer.setControls();
    return mixer;
}

// Takes the object by value, as the next helper does, so the caller's full record stays intact and
// calls can be nested.
QJsonObject without(QJsonObject object, const char* key)
{
    object.remove(key);
    return object;
}

QJsonObject with(QJsonObject object, const char* key, const QJsonValue& value)
{
    object.insert(key, value);
    return object;
}

} // namespace

TEST(MixerJson, RoundTripKeepsWhatTravelsAndResetsTheRest)
{
    const Session session;
    const Mixer original = sampleMixer();
    const auto decoded = Mixer::fromJson(original.toJson(), session);
    ASSERT_TRUE(decoded);

    EXPECT_EQ(decoded->name, original.name);
    EXPECT_EQ(decoded->id, original.id);
    EXPECT_EQ(decoded->group, 41);
    EXPECT_EQ(decoded->state, original.state);
    EXPECT_EQ(decoded->lockout, original.lockout);
    EXPECT_EQ(decoded->connection(), HardwareConnection::disconnected);
    EXPECT_EQ(decoded->lastResponseTime, 1700000000.25);
    EXPECT_EQ(decoded->firmware, Firmware(5, 24));
    EXPECT_EQ(decoded->bootloaderFirmware, Firmware(1, 2));
    // Mix equality does not cover the links, so this line says nothing about the 0x03 set in the
    // sample.
    EXPECT_EQ(decoded->mix, original.mix);

    // Not coded: these come back at their initial values, controls underived.
    EXPECT_EQ(decoded->mixerType, MixerType::KestrowMixer);
    EXPECT_EQ(decoded->brightnessLevel, 255);
    EXPECT_EQ(decoded->bootedPartition, Mixer::BootedPartition::factory);
    EXPECT_TRUE(original.panButton.boolValue());
    EXPECT_FALSE(decoded->panButton.boolValue());
    EXPECT_EQ(decoded->masterKnob, Mixer::Controls::MasterKnob());
    EXPECT_EQ(decoded->channelKnobs, std::vector<Mixer::Controls::ChannelKnob>(Mixer::knobCount));
}

TEST(MixerJson, VersionsAreWrittenOnlyWhenKnown)
{
    const Mixer mixer(QStringLiteral("Plain"), MixerType::KestrowMixer, 5, Mix(std::vector<MixerChannel>(16)));
    const QJsonObject object = mixer.toJson();
    // The eight keys are name, id, mix, group, state, lockout, connection and lastResponseTime.
    // The two firmware versions bring the sample's record to ten.
    EXPECT_EQ(object.size(), 8);
    EXPECT_FALSE(object.contains("firmware"));
    EXPECT_FALSE(object.contains("bootloaderFirmware"));
    EXPECT_EQ(object.value("connection"), QJsonValue(1));
    EXPECT_EQ(object.value("state").toObject().value("page0"), QJsonValue(0));

    const QJsonObject full = sampleMixer().toJson();
    EXPECT_EQ(full.size(), 10);
    EXPECT_EQ(full.value("firmware").toObject(), QJsonDocument::fromJson(R"({"major": 5, "minor": 24})").object());
    EXPECT_EQ(full.value("lockout").toObject(), QJsonDocument::fromJson(R"({"set1": 33, "set2": 24})").object());
}

TEST(MixerJson, DecodeAcceptsAbsentOrNullVersions)
{
    const Session session;
    const QJsonObject full = sampleMixer().toJson();

    // The inner call clears the firmware and the outer one the bootloader version, so both are
    // null in one record.
    const auto nulled = Mixer::fromJson(with(with(full, "firmware", QJsonValue::Null), "bootloaderFirmware",
                                             QJsonValue::Null), session);
    ASSERT_TRUE(nulled);
    EXPECT_FALSE(nulled->firmware);
    EXPECT_FALSE(nulled->bootloaderFirmware);

    const auto missing = Mixer::fromJson(without(without(full, "firmware"), "bootloaderFirmware"), session);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->firmware);

    // The value 0 is accepted, but the decoded mixer still reads as disconnected: a connection is
    // not taken over from a record.
    const auto connected = Mixer::fromJson(with(full, "connection", 0), session);
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->connection(), HardwareConnection::disconnected);
}

// A user's touch travels only when made, so an untouched mixer's record is
// what older copies sent and read; a key a copy does not know is passed over,
// as older copies pass over this one.
TEST(MixerJson, ATouchTravelsOnlyWhenMade)
{
    const Session session;
    Mixer touched = sampleMixer();
    touched.touched = true;
    const QJsonObject object = touched.toJson();
    EXPECT_EQ(object.value("touched"), QJsonValue(true));
    // Apart from its own key, a touch changes nothing in the record.
    EXPECT_EQ(without(object, "touched"), sampleMixer().toJson());
    const auto decoded = Mixer::fromJson(object, session);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->touched);

    const auto fromAnOlderCopy = Mixer::fromJson(without(object, "touched"), session);
    ASSERT_TRUE(fromAnOlderCopy);
    EXPECT_FALSE(fromAnOlderCopy->touched);
    const auto withAKeyFromALaterCopy = Mixer::fromJson(with(object, "later", "anything"), session);
    ASSERT_TRUE(withAKeyFromALaterCopy);
    EXPECT_TRUE(withAKeyFromALaterCopy->touched);
}

TEST(MixerJson, DecodeFailsWhole)
{
    const Session session;
    const QJsonObject full = sampleMixer().toJson();
    struct Case { const char* what; QJsonObject object; };
    // Each case spoils one key of a valid record, so a refusal points to that key. The numbers sit
    // just past their ranges: 65536 for a 16-bit id, 256 for a one-byte group or page. An optional
    // version may be absent or null, but one that is present must be whole.
    const Case cases[] = {
        {"no name", without(full, "name")},
        {"no id", without(full, "id")},
        {"no mix", without(full, "mix")},
        {"no group", without(full, "group")},
        {"no state", without(full, "state")},
        {"no lockout", without(full, "lockout")},
        {"no connection", without(full, "connection")},
        {"no lastResponseTime", without(full, "lastResponseTime")},
        {"null name", with(full, "name", QJsonValue::Null)},
        {"id past 16 bits", with(full, "id", 65536)},
        {"negative id", with(full, "id", -1)},
        {"fractional group", with(full, "group", 1.5)},
        {"negative group", with(full, "group", -1)},
        {"group past one byte", with(full, "group", 256)},
        {"connection 2", with(full, "connection", 2)},
        {"time as text", with(full, "lastResponseTime", "now")},
        {"page out of range", with(full, "state", QJsonDocument::fromJson(
                                                      R"({"page0": 0, "page1": 0, "page2": 0, "page3": 256})")
                                                      .object())},
        {"lockout set missing", with(full, "lockout", QJsonDocument::fromJson(R"({"set1": 0})").object())},
        {"broken firmware", with(full, "firmware", QJsonDocument::fromJson(R"({"major": 5})").object())},
        {"firmware as text", with(full, "bootloaderFirmware", "1.2")},
        {"mix without links", with(full, "mix", without(full.value("mix").toObject(), "links"))},
        {"touched as a number", with(full, "touched", 1)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Mixer::fromJson(c.object, session)) << c.what;
    // A valid record wrapped in an array is refused as well; the value itself must be an object.
    EXPECT_FALSE(Mixer::fromJson(QJsonValue(QJsonArray{full}), session));
}
