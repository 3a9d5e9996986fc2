// What another copy stored since this copy read the store is taken into this
// copy's session and settings, thing by thing, unless this copy changed the
// same thing since.
#include "coordinator/SessionBound.h"
#include "coordinator/StoredTakeIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace kestrow::test {
namespace {

// Checks a three-way merge: `read` is the common start, `stored` the other copy's version and
// `mine` this copy's, which takeSession or takeSettings changes in place. Small Change functions
// turn the start from readSession into the two versions, so a case states just what differs. The
// tests then look at the merged result, at what said() tells and at the lists of things taken.
// Table cases come first, then stamps, the bound and the settings, and last seeded random changes
// judged by a plain restatement of the rule. Two of the tests merge a second time and expect
// nothing more to come.
constexpr std::uint16_t firstMixer = 257;

// Submixes made for one channel number share the same slot and differ in name alone, and the tests
// look them up by the hash of an unnamed one. That holds as long as the name stays out of
// hashValue: otherwise removeSubmix(drums) would miss the submix called "Drums".
Submix submixOn(std::int64_t channelNumber, const QString& name)
{
    return Submix({SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, channelNumber}, 200, 127, 255, false}},
                  name);
}

// What both copies read: mixers 257-260 nobody touched, channel 5 "Vox",
// submixes "Drums" (on channel 0) and "Keys" (on channel 1).
Session readSession()
{
    Session session(QStringLiteral("SESSION"));
    // The order of the ids matters: the bound test erases twice from the front and counts on
    // losing 257 and then 258.
    for (std::uint16_t id = firstMixer; id < firstMixer + 4; ++id)
        session.mixers.push_back(Mixer(QStringLiteral("New Mixer"), MixerType::KestrowMixer, id));
    session.inputChannels[5].name = QStringLiteral("Vox");
    session.submixes = {submixOn(0, QStringLiteral("Drums")), submixOn(1, QStringLiteral("Keys"))};
    return session;
}

using Change = std::function<void(Session&)>;

Change renameMixer(std::uint16_t id, const QString& name)
{
    // The id and the name are captured by value because the Change outlives this call: the table
    // keeps it and runs it later.
    return [id, name](Session& session) {
        // An id that is not in the session fails the test here, rather than leaving a case that
        // changes nothing and might still pass.
        if (!session.modifyMixer(id, [&](Mixer& mixer) {
                mixer.name = name;
                // A rename counts as a user's act, so it marks the mixer touched. That mark later
                // brings back a mixer which was let go at the bound.
                mixer.touched = true;
            }))
            ADD_FAILURE() << "no mixer " << id;
    };
}

Change changeMixer(std::uint16_t id, const std::function<void(Mixer&)>& change)
{
    // Unlike renameMixer this leaves `touched` as it is, so a change made through it does not
    // count as a user's touch unless the given function says so.
    return [id, change](Session& session) { session.modifyMixer(id, change); };
}

Change nameChannel(std::size_t number, const QString& name)
{
    return [number, name](Session& session) { session.inputChannels[number].name = name; };
}

Change removeSubmix(std::uint16_t hash)
{
    return [hash](Session& session) {
        // Where no submix has this hash nothing happens, which the random changes rely on: they
        // may delete the same submix twice.
        std::erase_if(session.submixes, [hash](const Submix& submix) { return submix.hashValue() == hash; });
    };
}

Change renameSubmix(std::uint16_t hash, const QString& name)
{
    // The submix has to be there, since the result of the lookup is used without a check. In a
    // case, this change must not follow a deletion of the same hash.
    return [hash, name](Session& session) { session.submix(hash)->name = name; };
}

Change heardMixer(std::uint16_t id, const QString& name, bool touched)
{
    return [id, name, touched](Session& session) {
        Mixer mixer(name, MixerType::KestrowMixer, id);
        mixer.touched = touched;
        // Appends without looking for the id, so it has to be one the session lacks, such as 300
        // or 301 beside 257 to 260.
        session.mixers.push_back(mixer);
    };
}

const Change nothing = [](Session&) {};

const std::uint16_t drums = submixOn(0, {}).hashValue();
const std::uint16_t keys = submixOn(1, {}).hashValue();
// readSession has no submix on channel 2, so this hash belongs to one that a copy adds later.
const std::uint16_t pads = submixOn(2, {}).hashValue();

struct SessionCase {
    const char* what;
    Change theirs; // what the other copy stored
    Change mine;   // what this copy changed since it read
    // Asked of the merged session twice, after the first merge and after the repeated one.
    std::function<bool(const Session&)> holds;
    const char* said; // a part of the log line; none: the other copy stored nothing new
};

// One row per kind of thing and outcome.
const std::vector<SessionCase>& sessionCases()
{
    // Built on the first call, when the tests already run, so `nothing`, `drums` and `keys` are
    // initialized before the rows copy them.
    static const std::vector<SessionCase> cases = {
        {"a mixer the other copy renamed", renameMixer(258, "B258"), nothing,
         [](const Session& s) { return s.mixer(258)->name == "B258" && s.mixer(258)->touched; },
         "taken in: the name of mixer 258 \"B258\""},
        {"a mixer both renamed", renameMixer(258, "B258"), renameMixer(258, "A258"),
         [](const Session& s) { return s.mixer(258)->name == "A258"; },
         "this copy's own stays: the name of mixer 258 \"A258\""},
        {"a mixer both renamed alike", renameMixer(258, "Same"), renameMixer(258, "Same"),
         [](const Session& s) { return s.mixer(258)->name == "Same"; }, nullptr},
        {"a mixer only this copy renamed", nothing, renameMixer(258, "A258"),
         [](const Session& s) { return s.mixer(258)->name == "A258"; }, nullptr},
        {"a mixer the other copy renamed and this one regrouped", renameMixer(258, "B258"),
         changeMixer(258, [](Mixer& m) { m.group = 3; }),
         [](const Session& s) { return s.mixer(258)->name == "B258" && s.mixer(258)->group == 3; },
         "the name of mixer 258"},
        {"a mixer the other copy regrouped", changeMixer(258, [](Mixer& m) { m.group = 2; }), nothing,
         [](const Session& s) { return s.mixer(258)->group == 2; }, "the group of mixer 258"},
        {"a mix the other copy changed",
         changeMixer(258, [](Mixer& m) { m.mix.masterVolume = MixerChannelVolume{0.5f}; }), nothing,
         [](const Session& s) { return s.mixer(258)->mix.masterVolume == MixerChannelVolume{0.5f}; },
         "the mix of mixer 258"},
        {"a mix both changed", changeMixer(258, [](Mixer& m) { m.mix.masterVolume = MixerChannelVolume{0.5f}; }),
         changeMixer(258, [](Mixer& m) { m.mix.auxVolume = MixerChannelVolume{0.25f}; }),
         [](const Session& s) {
             // A mix is taken or kept as a whole. The other copy set the master to 0.5 and this
             // copy the aux to 0.25; this copy's mix stays, so the master is still the 0.0 that
             // was read and the two edits are not blended.
             return s.mixer(258)->mix.auxVolume == MixerChannelVolume{0.25f} &&
                 s.mixer(258)->mix.masterVolume == MixerChannelVolume{0.0f};
         },
         "this copy's own stays: the mix of mixer 258"},
        {"a mixer's lockouts and brightness",
         changeMixer(258,
                     [](Mixer& m) {
                         // Lockouts and brightness are two things although one edit sets both, so
                         // the log line names them one after the other.
                         m.lockout.set1 = Mixer::Lockout::Set1::panButton;
                         m.brightnessLevel = 40;
                     }),
         nothing,
         [](const Session& s) {
             return s.mixer(258)->lockout.set1 == Mixer::Lockout::Set1::panButton &&
                 s.mixer(258)->brightnessLevel == 40;
         },
         "the lockouts of mixer 258, the brightness of mixer 258"},
        {"a mixer's firmware",
         changeMixer(258,
                     [](Mixer& m) {
                         m.firmware = Firmware{6, 1};
                     }),
         nothing,
         [](const Session& s) {
             return s.mixer(258)->firmware == Firmware{6, 1};
         },
         "the firmware versions of mixer 258"},
        {"whether a mixer answers is this copy's own",
         changeMixer(258, [](Mixer& m) { m.setConnection(HardwareConnection::connected); }),
         changeMixer(258, [](Mixer& m) { m.setConnection(HardwareConnection::disconnected); }),
         [](const Session& s) { return s.mixer(258)->connection() == HardwareConnection::disconnected; }, nullptr},
        {"a mixer the other copy heard", heardMixer(300, "B300", false), nothing,
         [](const Session& s) {
             // The mixer joins as disconnected: that the other copy heard it does not mean it
             // answers here.
             return s.mixer(300) && s.mixer(300)->name == "B300" &&
                 s.mixer(300)->connection() == HardwareConnection::disconnected;
         },
         "taken in: mixer 300 \"B300\""},
        {"a mixer both heard since, renamed by the other copy", heardMixer(300, "B300", true),
         heardMixer(300, "New Mixer", false),
         [](const Session& s) { return s.mixer(300)->name == "B300" && s.mixer(300)->touched; },
         "the name of mixer 300 \"B300\""},
        {"a mixer both heard since and named", heardMixer(300, "B300", true), heardMixer(300, "A300", true),
         [](const Session& s) { return s.mixer(300)->name == "A300"; }, "own stays: the name of mixer 300"},
        {"a mixer only this copy heard", nothing, heardMixer(301, "A301", false),
         [](const Session& s) { return s.mixer(301) != nullptr; }, nullptr},
        {"a channel the other copy named", nameChannel(6, "B6"), nothing,
         [](const Session& s) { return s.inputChannels[6].name == "B6"; }, "the name of input channel 6 \"B6\""},
        {"a channel both named", nameChannel(5, "B5"), nameChannel(5, "A5"),
         [](const Session& s) { return s.inputChannels[5].name == "A5"; },
         "own stays: the name of input channel 5 \"A5\""},
        {"a channel named by one and linked by the other", nameChannel(6, "B6"),
         [](Session& s) {
             // This copy sets the mode of channel 6 and the other copy its name. Both survive,
             // because name and mode of one channel are separate things.
             s.inputChannels[6].mode = ChannelMode::stereo;
             s.inputChannels[7].mode = ChannelMode::stereo;
         },
         [](const Session& s) {
             return s.inputChannels[6].name == "B6" && s.inputChannels[6].mode == ChannelMode::stereo;
         },
         "the name of input channel 6"},
        {"a stereo link the other copy made",
         [](Session& s) {
             // A stereo link lives in the mode of both channels of the pair, so it is taken as two
             // things and the log names channels 8 and 9 separately.
             s.inputChannels[8].mode = ChannelMode::stereo;
             s.inputChannels[9].mode = ChannelMode::stereo;
         },
         nothing,
         [](const Session& s) {
             return s.inputChannels[8].mode == ChannelMode::stereo && s.inputChannels[9].mode == ChannelMode::stereo;
         },
         "the stereo link of input channel 8, the stereo link of input channel 9"},
        {"a name the other copy took off a channel", nameChannel(5, ""), nothing,
         [](const Session& s) { return s.inputChannels[5].name.value_or(QString()).isEmpty(); },
         "the name of input channel 5"},
        {"a submix the other copy saved", [](Session& s) { s.submixes.push_back(submixOn(2, "Pads")); }, nothing,
         [](const Session& s) { return s.submix(pads) && s.submix(pads)->name == "Pads"; }, "taken in: submix"},
        {"a submix the other copy deleted", removeSubmix(drums), nothing,
         [](const Session& s) { return !s.submix(drums) && s.submix(keys); }, "the deletion of submix"},
        {"a submix the other copy deleted and this one renamed", removeSubmix(drums), renameSubmix(drums, "Kit"),
         [](const Session& s) { return s.submix(drums) && s.submix(drums)->name == "Kit"; }, "own stays: submix"},
        {"a submix this copy deleted and the other renamed", renameSubmix(drums, "Kit"), removeSubmix(drums),
         [](const Session& s) { return !s.submix(drums); }, nullptr},
        {"a submix the other copy renamed", renameSubmix(keys, "Synths"), nothing,
         [](const Session& s) { return s.submix(keys)->name == "Synths"; }, "\"Synths\""},
        {"a submix both renamed", renameSubmix(keys, "Synths"), renameSubmix(keys, "Organ"),
         [](const Session& s) { return s.submix(keys)->name == "Organ"; }, "own stays: submix"},
    };
    return cases;
}

// Runs each row as a merge of its own. Both versions are copied from one `read`, so whatever
// differs from it was changed by `theirs` or `mine` and by nothing else.
TEST(StoredTakeIn, TakesWhatTheOtherCopyChangedUnlessThisCopyChangedTheSameThing)
{
    for (const SessionCase& row : sessionCases()) {
        SCOPED_TRACE(row.what);
        const Session read = readSession();
        Session stored = read;
        row.theirs(stored);
        Session mine = read;
        row.mine(mine);

        StoredTakeIn takeIn;
        // The empty third argument means the hub reported no names, so a channel name that differs
        // from `read` counts as this copy's own change.
        takeIn.takeSession(read, stored, {}, mine);
        EXPECT_TRUE(row.holds(mine));
        if (row.said) {
            // A part of the text is enough here, because one merge may report several things in a
            // single line.
            EXPECT_TRUE(takeIn.said().contains(QLatin1StringView(row.said))) << takeIn.said().toStdString();
        } else {
            // Silence is expected where the other copy changed nothing, where both made the same
            // change, for the connection state, and where this copy's deletion stands over the
            // other copy's rename.
            EXPECT_TRUE(takeIn.isEmpty()) << takeIn.said().toStdString();
        }
        // Taken again from the same store, nothing more comes.
        StoredTakeIn again;
        // `read` is passed unchanged, as if the store had not been read anew. A thing taken the
        // first time now differs from `read` in `mine` as well, and must not be mistaken for news.
        again.takeSession(read, stored, {}, mine);
        EXPECT_TRUE(row.holds(mine));
        // The three lists have to be empty. What the second merge says is not checked.
        EXPECT_EQ(again.mixers().size() + again.inputChannels().size() + again.submixes().size(), 0u);
    }
}

// A channel name this copy holds as the hub reported it is no change of its
// user's: another copy's stored rename is taken over it, while where the
// other copy changed nothing, or this copy's user renamed the channel since
// the report, this copy's name stays.
TEST(StoredTakeIn, AChannelNameTheHubReportedGivesWayToTheOtherCopysRename)
{
    struct HeardCase {
        const char* what;
        const char* theirs; // the other copy's stored name; none: as read
        const char* mine;   // this copy's name now
        const char* heard;  // the hub's last report here; none: none heard
        const char* holds;
    };
    // In the first row this copy holds "LONGCHANN", which equals the hub's report, so it is no
    // user's edit and "LONGCHANNEL6" is taken. In the third row "A6" differs from that report, so
    // it is a user's edit and "B6" is refused. The second row shows that a stored name still as
    // read does not wipe out the reported one.
    const HeardCase cases[] = {
        {"the hub's short form under the other copy's rename", "LONGCHANNEL6", "LONGCHANN", "LONGCHANN",
         "LONGCHANNEL6"},
        {"the hub's name where the other copy changed nothing", nullptr, "LONGCHANN", "LONGCHANN", "LONGCHANN"},
        {"this copy's user renamed it after the report", "B6", "A6", "LONGCHANN", "A6"},
        {"this copy's user's rename, nothing heard", "B6", "A6", nullptr, "A6"},
    };
    for (const HeardCase& row : cases) {
        SCOPED_TRACE(row.what);
        const Session read = readSession();
        Session stored = read;
        if (row.theirs)
            nameChannel(6, QString::fromLatin1(row.theirs))(stored);
        Session mine = read;
        nameChannel(6, QString::fromLatin1(row.mine))(mine);
        // The map is keyed by channel number, and a channel without an entry had no report. A null
        // `heard` therefore leaves it empty instead of storing an empty name.
        StoredTakeIn::HeardNames heard;
        if (row.heard)
            heard[6] = QString::fromLatin1(row.heard);

        StoredTakeIn takeIn;
        takeIn.takeSession(read, stored, heard, mine);
        EXPECT_EQ(mine.inputChannels[6].name, QString::fromLatin1(row.holds));
    }
}

// A taken name, submix or deletion keeps the stamp of the edit that set it
// in the other copy's store, and only those are taken: where this copy's own
// stays, so does its stamp, and a value stored without one leaves none.
TEST(StoredTakeIn, ATakenValueKeepsTheStampItWasStoredWith)
{
    const Session read = readSession();
    // These hide the constants of the same names and are taken from the session itself, so the
    // stamps are keyed by submixes that were really read.
    const std::uint16_t drums = read.submixes[0].hashValue();
    const std::uint16_t keys = read.submixes[1].hashValue();
    const Submix bass = submixOn(2, QStringLiteral("Bass"));
    // A different `at` for each stamp lets the comparison tell which edit it came from, and the
    // first two numbers differ so that swapping them would show.
    const auto stamp = [](qint64 at) { return EditStamp{at, at - 1, std::nullopt}; };
    const QString mixer258 = shared_thing::mixer(258), mixer259 = shared_thing::mixer(259),
                  channel6 = shared_thing::channel(6), channel7 = shared_thing::channel(7),
                  drumsThing = shared_thing::submix(drums), bassThing = shared_thing::submix(bass.slotID());
    Session stored = read;
    renameMixer(258, QStringLiteral("B258"))(stored);
    renameMixer(259, QStringLiteral("B259"))(stored);
    nameChannel(6, QStringLiteral("B6"))(stored);
    nameChannel(7, QStringLiteral("B7"))(stored);
    removeSubmix(drums)(stored);
    stored.submixes.push_back(bass);
    // The new name of channel 7 gets no stamp on purpose: it is the case of a value stored without
    // one.
    stored.stamps = {{mixer258, stamp(100)}, {mixer259, stamp(101)}, {channel6, stamp(102)},
                     {drumsThing, stamp(103)}, {bassThing, stamp(104)}};
    Session mine = read;
    renameMixer(259, QStringLiteral("A259"))(mine);
    // Mixer 259 is the one both copies renamed. Channel 7 has a stamp here although its name is
    // still as read, so the stored "B7" is taken and the stamp 51 has to go with the old name.
    mine.stamps = {{mixer259, stamp(50)}, {channel7, stamp(51)}, {shared_thing::submix(keys), stamp(52)}};

    StoredTakeIn takeIn;
    takeIn.takeSession(read, stored, {}, mine);
    // Stamp 101 is absent because this copy's "A259" stays. Stamp 103 belongs to a deletion, so it
    // is kept although the submix itself is gone.
    const EditStamps taken{{mixer258, stamp(100)}, {channel6, stamp(102)}, {drumsThing, stamp(103)},
                           {bassThing, stamp(104)}};
    EXPECT_EQ(takeIn.stamps(), taken);
    // Beside the four taken stamps, 50 and 52 remain from this copy, which makes six; 51 is gone.
    EditStamps expected = taken;
    expected[mixer259] = stamp(50);   // this copy's own rename stays
    expected[shared_thing::submix(keys)] = stamp(52);
    EXPECT_EQ(mine.stamps, expected) << "channel 7 was stored without a stamp";
    EXPECT_EQ(mine.inputChannels[7].name, QStringLiteral("B7"));
}

// Only the bound lets a mixer go, and only one nobody touched: it stays gone
// unless the other copy's user touched it since; one the other copy heard
// joins as a newcomer, within the bound.
TEST(StoredTakeIn, AMixerLetGoAtTheBoundStaysGoneUnlessTouchedAndNewcomersJoinWithinIt)
{
    const Session read = readSession();
    Session mine = read;
    mine.mixers.erase(mine.mixers.begin()); // 257, let go at the bound
    mine.mixers.erase(mine.mixers.begin()); // 258, likewise
    Session stored = read;
    // The rename also sets `touched`, which is what brings 258 back. The stored 257 is still as
    // read and untouched, so its absence here stands.
    renameMixer(258, "B258")(stored);
    StoredTakeIn takeIn;
    takeIn.takeSession(read, stored, {}, mine);
    EXPECT_EQ(mine.mixer(257), nullptr);
    // Stops the test here if 258 did not return, since the next line reads through the pointer.
    ASSERT_NE(mine.mixer(258), nullptr);
    EXPECT_EQ(mine.mixer(258)->name, QStringLiteral("B258"));

    // At the bound, a newcomer the other copy heard takes the place of a
    // silent one nobody touched, which is announced as gone.
    Session full(QStringLiteral("SESSION"));
    // Fills the session exactly to the bound with ids from 1 up. Mixer 1 was heard at 1000.0,
    // mixer 2 at 1001.0 and so on, so mixer 1 has been silent longest and is the one to give way.
    for (std::size_t n = 0; n < session_bound::untouchedMixers(); ++n) {
        Mixer silent(QStringLiteral("New Mixer"), MixerType::KestrowMixer, static_cast<std::uint16_t>(n + 1), Mix(), 0,
                     1000.0 + static_cast<double>(n), HardwareConnection::disconnected);
        full.mixers.push_back(silent);
    }
    Session storedFull = full;
    // Untouched like the others, so it counts against the bound. Its id has to lie outside those
    // given above, or it would be no newcomer.
    heardMixer(0x7000, "New Mixer", false)(storedFull);
    Session mineFull = full;
    StoredTakeIn atTheBound;
    atTheBound.takeSession(full, storedFull, {}, mineFull);
    EXPECT_NE(mineFull.mixer(0x7000), nullptr);
    EXPECT_EQ(mineFull.mixer(1), nullptr);
    // One came and one left, so the size is the bound again.
    EXPECT_EQ(mineFull.mixers.size(), session_bound::untouchedMixers());
    // mixers() lists a mixer that left as well as those that were taken in, so whoever follows the
    // list learns that 1 is gone.
    EXPECT_NE(std::find(atTheBound.mixers().begin(), atTheBound.mixers().end(), 1), atTheBound.mixers().end());
}

// Three switches cover the three outcomes in a single merge: changed by the other copy, by both
// alike, and by this copy alone.
TEST(StoredTakeIn, EachSwitchOfTheSettingsIsAThingOfItsOwn)
{
    const AppSettingsModel read;
    AppSettingsModel stored = read;
    AppSettingsModel mine = read;
    stored.keepScreenFromDimming = false; // the other copy's alone: taken
    stored.getNamesFromDevices = false;   // both alike: nothing to say
    mine.getNamesFromDevices = false;
    mine.syncMixerLinksWithSources = false; // this copy's alone: stays

    StoredTakeIn takeIn;
    takeIn.takeSettings(read, stored, mine);
    EXPECT_FALSE(mine.keepScreenFromDimming);
    EXPECT_FALSE(mine.getNamesFromDevices);
    EXPECT_FALSE(mine.syncMixerLinksWithSources);
    // Neither copy set this one, so it must come out as it was read.
    EXPECT_FALSE(mine.mixerFirmwareUpdateAvailable);
    EXPECT_TRUE(takeIn.settingsTaken());
    // The whole text is compared, not a part of it, so it also shows that the other two switches
    // are not mentioned.
    EXPECT_EQ(takeIn.said(),
              QStringLiteral("Another copy of Kestrow stored in the data folder since this copy read "
                             "it; taken in: the switch \"Keep Screen Awake\""));
}

// A change of one copy or the other, over a few of each kind of thing, with
// few values, so that both copies often change the same thing, alike or not.
struct RandomChange {
    // A reference, so the changes to both copies draw from one sequence and the seed alone decides
    // a round.
    std::mt19937& random;

    // Gives 0 to bound - 1, since the distribution includes both ends; the bound has to be at
    // least 1. The standard leaves the distribution's method open, so a seed repeats its round
    // with the same standard library but perhaps not with another.
    int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); }
    QString oneOf(std::initializer_list<const char*> texts)
    {
        return QString::fromLatin1(texts.begin()[below(static_cast<int>(texts.size()))]);
    }

    void operator()(Session& session)
    {
        // Drawn before the case is chosen, so it uses up a random number even when the change
        // concerns no mixer.
        const auto mixer = static_cast<std::uint16_t>(firstMixer + below(4));
        // The draw runs from 0 to 6: six cases, and 6 falls to the default, which deletes a
        // submix.
        switch (below(7)) {
        case 0:
            // "New Mixer" is the name that was read, so a copy can also change a name back, which
            // then counts as no change.
            session.modifyMixer(mixer, [&](Mixer& m) { m.name = oneOf({"X", "Y", "New Mixer"}); });
            break;
        case 1:
            session.modifyMixer(mixer, [&](Mixer& m) { m.group = below(3); });
            break;
        case 2:
            session.modifyMixer(mixer, [&](Mixer& m) { m.mix.masterVolume = MixerChannelVolume{below(2) * 0.5f}; });
            break;
        case 3:
            session.inputChannels[static_cast<std::size_t>(below(4))].name = oneOf({"", "P", "Q"});
            break;
        case 4:
            session.inputChannels[static_cast<std::size_t>(below(4))].mode =
                below(2) ? ChannelMode::stereo : ChannelMode::mono;
            break;
        case 5: {
            // Channels 0 and 1 have a submix in `read` and channel 2 has none, so renaming, adding
            // and adding again after a deletion all occur. Adding just when the lookup fails keeps
            // one submix per hash.
            const int channel = below(3);
            if (Submix* submix = session.submix(submixOn(channel, {}).hashValue()))
                submix->name = oneOf({"S", "T"});
            else
                session.submixes.push_back(submixOn(channel, oneOf({"S", "T"})));
            break;
        }
        default:
            removeSubmix(submixOn(below(3), {}).hashValue())(session);
            break;
        }
    }
};

// Over seeded random changes of both copies, and names the hub reported on
// this one: each thing is as this copy has it where this copy changed it
// since it read (a name only as the hub reported it unless the other copy
// left it as read), and as stored elsewhere; a
// submix leaves only where one copy deleted it and the other left it as read;
// taking in again from the same store changes nothing.
TEST(StoredTakeIn, OverSeededRandomChangesEachThingIsThisCopysWhereItChangedItAndTheStoresElsewhere)
{
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        RandomChange change{random};
        const Session read = readSession();
        Session stored = read;
        Session mine = read;
        // Counts down to 0 inclusive, so a draw of 0 gives one change and a draw of 5 gives six.
        for (int n = change.below(6); n >= 0; --n)
            change(stored);
        for (int n = change.below(6); n >= 0; --n)
            change(mine);
        StoredTakeIn::HeardNames heard;
        for (std::size_t n = 0; n < 4; ++n) {
            if (change.below(3) == 0) {
                // No random change writes a name of this form, so a reported name differs from
                // both the read one and the stored one.
                heard[n] = QStringLiteral("HUB%1").arg(n);
                // Overwrites what a random change may have put there, so this copy's name equals
                // the report and does not count as its user's edit.
                mine.inputChannels[n].name = heard[n];
            }
        }
        // The merge works on a copy, because `mine` is needed below to tell what this copy had
        // changed.
        Session taken = mine;
        StoredTakeIn takeIn;
        takeIn.takeSession(read, stored, heard, taken);

        for (std::uint16_t id = firstMixer; id < firstMixer + 4; ++id) {
            // The pointers are used without a check because the random changes edit mixers but do
            // not remove them.
            const Mixer& r = *read.mixer(id);
            const Mixer& s = *stored.mixer(id);
            const Mixer& m = *mine.mixer(id);
            const Mixer& t = *taken.mixer(id);
            // With "New Mixer" read, "X" here and "Y" stored, "X" is expected; had this copy gone
            // back to "New Mixer", it would be "Y".
            EXPECT_EQ(t.name, m.name != r.name ? m.name : s.name) << id;
            EXPECT_EQ(t.group, m.group != r.group ? m.group : s.group) << id;
            EXPECT_EQ(t.mix.masterVolume,
                      m.mix.masterVolume != r.mix.masterVolume ? m.mix.masterVolume : s.mix.masterVolume)
                << id;
        }
        for (std::size_t n = 0; n < 4; ++n) {
            // A channel without a name and one with an empty name count as the same, so an edit to
            // "" of an unnamed channel is no change.
            const auto name = [n](const Session& session) { return session.inputChannels[n].name.value_or(QString()); };
            const auto mode = [n](const Session& session) { return session.inputChannels[n].mode; };
            const bool changedHere = name(mine) != name(read) && !heard.contains(n);
            const bool changedThere = name(stored) != name(read);
            // With "HUB2" reported for channel 2, a stored "P" wins, since the report is no edit;
            // if the store still has the name as read, "HUB2" stays.
            EXPECT_EQ(name(taken), changedHere || !changedThere ? name(mine) : name(stored)) << n;
            EXPECT_EQ(mode(taken), mode(mine) != mode(read) ? mode(mine) : mode(stored)) << n;
        }
        for (int channel = 0; channel < 3; ++channel) {
            const std::uint16_t hash = submixOn(channel, {}).hashValue();
            const Submix* r = read.submix(hash);
            const Submix* s = stored.submix(hash);
            const Submix* m = mine.submix(hash);
            // Turns a missing submix into a name that no change uses, so a deletion compares like
            // any other value. The slots depend on the channel alone, so the name is all that can
            // differ.
            const auto named = [](const Submix* submix) { return submix ? submix->name : QStringLiteral("(none)"); };
            const bool mineChanged = named(m) != named(r);
            // If "Drums" was read, the store deleted it and this copy calls it "S", then "S" is
            // expected; if this copy still has "Drums", "(none)" is expected.
            const QString expected = mineChanged ? named(m) : named(s);
            EXPECT_EQ(named(taken.submix(hash)), expected) << channel;
        }

        const Session once = taken;
        StoredTakeIn again;
        again.takeSession(read, stored, heard, taken);
        EXPECT_TRUE(again.mixers().empty() && again.inputChannels().empty() && again.submixes().empty());
        // Compares the whole session, so a change that the three lists do not report would show
        // too.
        EXPECT_EQ(taken, once);
    }
}

} // namespace
} // namespace kestrow::test
