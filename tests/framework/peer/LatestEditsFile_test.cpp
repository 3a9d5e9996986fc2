#include "network/NetworkLog.h"
#include "peer/EditOrder.h"
#include "peer/LatestEditsFile.h"
#include "peer/PeerMessages.h"
#include "support/LogCapture.h"
#include "support/ScratchDisk.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;
using PacketType = AppDevice::PacketType;

// A folder beside a store, its edits file, and a clock the test moves.
class EditsFolder : public ::testing::Test {
protected:
    QString path() const { return QDir(base).filePath(QStringLiteral("PeerEdits.json")); }
    LatestEditsFile file(std::size_t maximumEntries = 64)
    {
        return LatestEditsFile(path(), maximumEntries, [this] { return now; },
                               LatestEditsFile::Boot{thisBoot, [this] { return bootNow; }});
    }
    QStringList setAside() const
    {
        return QDir(base).entryList({QStringLiteral("PeerEdits-unreadable-*.json")},
                                             QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }
    QByteArray bytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void leave(const QByteArray& contents) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(contents), contents.size());
    }
    int linesSaying(const LogCapture& log, const QString& part) const
    {
        int lines = 0;
        for (const auto& entry : log.entries())
            lines += entry.message.contains(part);
        return lines;
    }

    // The latest edits of a channel, a submix and a mixer's name, as the
    // peer link keeps them.
    static QJsonArray keptEdits(const QString& channelName = QStringLiteral("Kick"))
    {
        EditOrder::Settings settings;
        settings.wallClock = [] { return qint64(1'700'000'000'000); };
        settings.steadyClock = [] { return EditOrder::SteadyClock::time_point{}; };
        settings.bootClock = [] { return qint64(1'000'000); };
        settings.bootId = thisBoot;
        EditOrder order(settings);
        const auto make = [&](PacketType type, const QJsonObject& record, const QString& thing) {
            order.made(order.edit(type, peer_messages::frame(type, record), thing));
        };
        const InputChannel channel{channelName, ChannelMode::mono, 2};
        make(PacketType::channelName, channel.toJson(), EditOrder::channelThing(2));
        const Submix submix({SubmixSlot{channel, 100, 64, 0, false}, std::nullopt}, QStringLiteral("Drums"));
        make(PacketType::submix, submix.toJson(), EditOrder::submixThing(submix));
        make(PacketType::mixerName, peer_messages::MixerName{257, QStringLiteral("Bass")}.toJson(),
             EditOrder::mixerThing(257));
        return order.latestToStore();
    }

    // An entry of channel `number` (from 0) named `name`, made at `at` on
    // the wall clock and, in this boot, `atBoot` on the boot clock.
    static QJsonObject channelEntry(const QString& name, std::int64_t number, double at,
                                    std::optional<double> atBoot = std::nullopt, const QString& boot = thisBoot)
    {
        QJsonObject entry{{LatestEditsFile::thingKey, EditOrder::channelThing(number)},
                          {LatestEditsFile::typeKey, static_cast<int>(PacketType::channelName)},
                          {LatestEditsFile::recordKey, InputChannel{name, ChannelMode::mono, number}.toJson()},
                          {LatestEditsFile::timeKey, at}};
        if (atBoot) {
            entry.insert(LatestEditsFile::bootKey, boot);
            entry.insert(LatestEditsFile::bootTimeKey, *atBoot);
        }
        return entry;
    }
    // The same, a user's edit its maker's clock dated `madeAt`.
    static QJsonObject usersEntry(const QString& name, std::int64_t number, double madeAt,
                                  std::optional<double> atBoot = std::nullopt, const QString& boot = thisBoot)
    {
        QJsonObject entry = channelEntry(name, number, madeAt, atBoot, boot);
        entry.insert(LatestEditsFile::madeAtKey, madeAt);
        return entry;
    }
    // What the file holds, by thing.
    std::map<QString, QJsonObject> heldByThing()
    {
        std::map<QString, QJsonObject> held;
        for (const QJsonValue& entry : QJsonDocument::fromJson(bytes()).array())
            held[entry.toObject().value(LatestEditsFile::thingKey).toString()] = entry.toObject();
        return held;
    }
    static QString channelName(const QJsonObject& entry)
    {
        return entry.value(LatestEditsFile::recordKey).toObject().value(QStringLiteral("name")).toString();
    }

    QTemporaryDir folder;
    QString base = folder.path();   // where the file is kept
    std::chrono::steady_clock::time_point now{};
    qint64 wallNow = 1'700'000'060'000;   // a minute after keptEdits() were made
    static inline const QString thisBoot = QStringLiteral("5d1c0e7a-this-boot");
    qint64 bootNow = 1'060'000;
};

TEST_F(EditsFolder, WhatIsWrittenIsReadBackWhole)
{
    LogCapture log("kestrow.peer");
    const QJsonArray kept = keptEdits();
    ASSERT_EQ(kept.size(), 3);
    ASSERT_TRUE(file().write(kept));
    EXPECT_EQ(file().read(), kept);
    EXPECT_TRUE(setAside().isEmpty());
    EXPECT_TRUE(log.entries().empty()) << log.text().toStdString();
}

// Damaged, cut short or not a file at all: moved aside as it was, and said.
TEST_F(EditsFolder, AFileThatCannotBeReadIsMovedAsideWholeAndSaid)
{
    const QByteArray whole = QJsonDocument(keptEdits()).toJson(QJsonDocument::Compact);
    const struct {
        const char* what;
        std::optional<QByteArray> contents;   // none: a folder
    } cases[] = {
        {"damaged", QByteArray("\x00\x13garbage{", 10)},
        {"truncated", whole.left(whole.size() / 2)},
        {"not a list", QByteArray(R"({"thing":"channel 3"})")},
        {"a folder", std::nullopt},
    };
    for (const auto& left : cases) {
        SCOPED_TRACE(left.what);
        QDir(base).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(base));
        if (left.contents)
            leave(*left.contents);
        else
            ASSERT_TRUE(QDir().mkpath(path()));
        LogCapture log("kestrow.peer");
        EXPECT_EQ(file().read(), std::nullopt);
        const QStringList aside = setAside();
        ASSERT_EQ(aside.size(), 1);
        const QString asidePath = QDir(base).filePath(aside.front());
        if (left.contents) {
            QFile kept(asidePath);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), *left.contents);
        } else {
            EXPECT_TRUE(QFileInfo(asidePath).isDir());
        }
        EXPECT_EQ(linesSaying(log, asidePath), 1) << log.text().toStdString();
        EXPECT_FALSE(QFileInfo::exists(path()));
        EXPECT_TRUE(file().write(keptEdits())) << "a fresh file takes its place";
    }
}

// Nothing beyond what the program writes is read: not a file larger than it
// ever writes, nor more entries than it ever keeps.
TEST_F(EditsFolder, NoMoreIsReadThanIsEverWritten)
{
    QByteArray huge("[");
    huge.append(QByteArray(LatestEditsFile::maximumBytes, ' '));
    huge.append(']');
    leave(huge);
    EXPECT_EQ(file().read(), std::nullopt);
    EXPECT_EQ(setAside().size(), 1);

    QJsonArray many;
    for (int n = 0; n < 5; ++n) {
        for (const QJsonValue& entry : keptEdits(QStringLiteral("Kick %1").arg(n)))
            many.append(entry);
    }
    leave(QJsonDocument(many).toJson());
    const std::optional<QJsonArray> read = file(4).read();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 4);
    // And what is written keeps within the same bounds, the latest first.
    ASSERT_TRUE(file(2).write(many));
    EXPECT_EQ(file(64).read()->size(), 2);
}

// A file of more entries than are kept, as a copy keeping more wrote it: the
// latest by their stamps stay, wherever the file holds them, one the boot
// clock dates after now among them.
TEST_F(EditsFolder, BeyondTheBoundTheLatestEntriesReadAreKept)
{
    const double minute = 60'000;
    const double at = static_cast<double>(bootNow);
    QJsonArray stored;
    for (const double made : {at - 6 * minute, at - 2 * minute, at - 5 * minute, at + 9 * minute, at - 4 * minute,
                              at - 3 * minute, at - minute})
        stored.append(channelEntry(QStringLiteral("Made %1").arg(made), stored.size(), double(wallNow) + made - at, made));
    leave(QJsonDocument(stored).toJson());

    const std::optional<QJsonArray> read = file(4).read();
    ASSERT_TRUE(read);
    std::set<std::int64_t> channels;
    for (const QJsonValue& entry : *read)
        channels.insert(InputChannel::fromJson(entry.toObject().value(LatestEditsFile::recordKey).toObject())->channelNumber);
    EXPECT_EQ(channels, (std::set<std::int64_t>{1, 3, 5, 6}));
}

// A hand-made entry whose record is another thing's would order that thing's
// edits by its time: left out, the rest kept, and the file as found kept aside.
TEST_F(EditsFolder, AnEntryWhoseRecordIsNotTheThingItNamesIsLeftOut)
{
    QJsonArray entries = keptEdits();
    QJsonObject forged = entries.at(0).toObject();
    ASSERT_EQ(forged.value(LatestEditsFile::thingKey).toString(), QStringLiteral("channel 3"));
    forged.insert(LatestEditsFile::thingKey, QStringLiteral("channel 1"));
    forged.insert(LatestEditsFile::timeKey, forged.value(LatestEditsFile::timeKey).toDouble() + 60'000);
    entries.append(forged);
    QJsonObject mislabelled = entries.at(2).toObject();
    mislabelled.insert(LatestEditsFile::thingKey, QStringLiteral("mixer 0x102"));
    entries.append(mislabelled);
    const QByteArray found = QJsonDocument(entries).toJson();
    leave(found);

    LogCapture log("kestrow.peer");
    EXPECT_EQ(file().read(), keptEdits());
    ASSERT_EQ(setAside().size(), 1);
    QFile aside(QDir(base).filePath(setAside().front()));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), found);
    EXPECT_EQ(linesSaying(log, QStringLiteral("Left out 2 of the 5")), 1) << log.text().toStdString();
    EXPECT_EQ(file().read(), keptEdits()) << "the next start reads what was kept";
    EXPECT_EQ(setAside().size(), 1);
    EXPECT_EQ(linesSaying(log, QStringLiteral("Left out")), 1);
}

// A copy writes before its order holds what it read (until it serves): every
// entry read stays, but for one whose thing it wrote a later edit of.
TEST_F(EditsFolder, AWriteKeepsEveryEntryReadThatItHoldsNoLaterEditOf)
{
    const QJsonArray stored = keptEdits();   // channel 3 "Kick", a submix and a mixer's name
    ASSERT_EQ(channelName(stored.at(0).toObject()), QStringLiteral("Kick"));
    const double storedAt = stored.at(0).toObject().value(LatestEditsFile::bootTimeKey).toDouble();
    const struct {
        const char* what;
        QJsonArray written;
        QString channel3;
        std::size_t things;
    } cases[] = {
        {"nothing", {}, QStringLiteral("Kick"), 3},
        {"another channel", {channelEntry(QStringLiteral("Bass"), 4, 0, storedAt + 5)}, QStringLiteral("Kick"), 4},
        {"a later rename", {channelEntry(QStringLiteral("Snare"), 2, 0, storedAt + 1)}, QStringLiteral("Snare"), 3},
        {"an earlier rename", {channelEntry(QStringLiteral("Old"), 2, 0, storedAt - 1)}, QStringLiteral("Kick"), 3},
    };
    for (const auto& write : cases) {
        SCOPED_TRACE(write.what);
        leave(QJsonDocument(stored).toJson());
        LatestEditsFile edits = file();
        ASSERT_EQ(edits.read(), stored);
        ASSERT_TRUE(edits.write(write.written));
        std::map<QString, QJsonObject> held = heldByThing();
        EXPECT_EQ(held.size(), write.things);
        EXPECT_EQ(channelName(held[EditOrder::channelThing(2)]), write.channel3);
        for (qsizetype other = 1; other < stored.size(); ++other) {
            const QJsonObject entry = stored.at(other).toObject();
            EXPECT_EQ(held[entry.value(LatestEditsFile::thingKey).toString()], entry);
        }
        ASSERT_TRUE(edits.write(write.written));
        EXPECT_EQ(heldByThing(), held) << "a second write keeps the same";
    }
}

// Of two edits of a thing the later is told by the boot clock, whatever the
// user did to the wall clock between the runs that made them (an NTP step, a
// clock set to local time on another system); of two the boot clock cannot
// both date (made in another boot, after now) the one stamped later stays,
// and one no user made (kept by a copy that kept no time of its own) gives
// way to whatever is written of its thing.
TEST_F(EditsFolder, TheBootClockOrElseTheStampTellsTheLaterOfTwoEntries)
{
    const double wall = double(wallNow);
    const double boot = double(bootNow);
    const double hour = 3'600'000;
    const struct {
        const char* what;
        QJsonObject read;
        QJsonObject written;
        QString stays;
    } cases[] = {
        {"the clock set back an hour since the entry read",
         channelEntry(QStringLiteral("Earlier"), 2, wall + hour, boot - 60'000),
         channelEntry(QStringLiteral("Later"), 2, wall - 1000, boot - 1000), QStringLiteral("Later")},
        {"the clock set forth an hour since the entry read",
         channelEntry(QStringLiteral("Later"), 2, wall - hour, boot - 1000),
         channelEntry(QStringLiteral("Earlier"), 2, wall - 60'000, boot - 60'000), QStringLiteral("Later")},
        {"an entry of another boot, stamped later", channelEntry(QStringLiteral("Read"), 2, wall - 1000, 5, QStringLiteral("other")),
         channelEntry(QStringLiteral("Written"), 2, wall - hour, boot - hour), QStringLiteral("Read")},
        {"an entry of another boot, stamped earlier", channelEntry(QStringLiteral("Read"), 2, wall - hour, 5, QStringLiteral("other")),
         channelEntry(QStringLiteral("Written"), 2, wall - 1000, boot - 1000), QStringLiteral("Written")},
        {"an entry dated after now on the boot clock, stamped later",
         channelEntry(QStringLiteral("Read"), 2, wall - 1000, boot + 1000),
         channelEntry(QStringLiteral("Written"), 2, wall - hour, boot - hour), QStringLiteral("Read")},
        {"an entry of a copy that kept no boot time", channelEntry(QStringLiteral("Read"), 2, wall + hour),
         channelEntry(QStringLiteral("Written"), 2, wall - hour, boot - hour), QStringLiteral("Written")},
        {"two entries no clock dated (the hub's, or an older copy's)", channelEntry(QStringLiteral("Read"), 2, wall + hour),
         channelEntry(QStringLiteral("Written"), 2, wall - hour), QStringLiteral("Written")},
        {"two users' entries of unknown time, the read one dated later",
         usersEntry(QStringLiteral("Read"), 2, wall - 1000, 5, QStringLiteral("other")),
         usersEntry(QStringLiteral("Written"), 2, wall - 60'000), QStringLiteral("Read")},
        {"two users' entries of unknown time, the written one dated later",
         usersEntry(QStringLiteral("Read"), 2, wall - 60'000, 5, QStringLiteral("other")),
         usersEntry(QStringLiteral("Written"), 2, wall - 1000), QStringLiteral("Written")},
        {"a user's entry of unknown time over one no clock dated", usersEntry(QStringLiteral("Read"), 2, wall - hour),
         channelEntry(QStringLiteral("Written"), 2, wall), QStringLiteral("Read")},
        {"an older copy's entry of another boot, dated by its wall-clock time",
         channelEntry(QStringLiteral("Read"), 2, wall - 1000, 5, QStringLiteral("other")),
         usersEntry(QStringLiteral("Written"), 2, wall - hour), QStringLiteral("Read")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        leave(QJsonDocument(QJsonArray{c.read}).toJson());
        LatestEditsFile edits = file();
        ASSERT_EQ(edits.read(), QJsonArray{c.read});
        ASSERT_TRUE(edits.write(QJsonArray{c.written}));
        EXPECT_EQ(channelName(heldByThing()[EditOrder::channelThing(2)]), c.stays);
    }
}

// A time no 64-bit count of milliseconds holds is no time any copy wrote:
// the entry is left out, as any malformed one. A time that such a count
// holds, however far from now, dates its entry without overflowing one.
TEST_F(EditsFolder, AnEntryWhoseTimeNoCountOfMillisecondsHoldsIsLeftOut)
{
    const double beyond = 1e19;
    const double lowest = -std::ldexp(1.0, 63);
    const struct {
        const char* what;
        QJsonObject planted;
        bool leftOut;
    } cases[] = {
        {"a boot time below any count", channelEntry(QStringLiteral("Planted"), 2, 0, -beyond), true},
        {"a boot time above any count", channelEntry(QStringLiteral("Planted"), 2, 0, beyond), true},
        {"a maker's time below any count", usersEntry(QStringLiteral("Planted"), 2, -beyond), true},
        {"a wall-clock time above any count", channelEntry(QStringLiteral("Planted"), 2, 1e300), true},
        {"the lowest boot time a count holds", channelEntry(QStringLiteral("Planted"), 2, 0, lowest), false},
        {"the lowest maker's time a count holds", usersEntry(QStringLiteral("Planted"), 2, lowest), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        leave(QJsonDocument(QJsonArray{c.planted}).toJson());
        LogCapture log("kestrow.peer");
        LatestEditsFile edits = file();
        const std::optional<QJsonArray> read = edits.read();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->size(), c.leftOut ? 0 : 1);
        EXPECT_EQ(linesSaying(log, QStringLiteral("Left out 1 of the 1")), c.leftOut ? 1 : 0);
        // Of unknown time: what is written of its thing in this boot stays.
        ASSERT_TRUE(edits.write(QJsonArray{channelEntry(QStringLiteral("Written"), 2, double(wallNow), double(bootNow))}));
        EXPECT_EQ(channelName(heldByThing()[EditOrder::channelThing(2)]), QStringLiteral("Written"));
        for (const QString& aside : setAside())
            QFile::remove(QDir(base).filePath(aside));
    }
}

// A write the disk cannot take leaves the file as it was, and says so once a
// period however often it is tried, and once that it works again.
TEST_F(EditsFolder, AWriteThatFailsLeavesTheKeptFileWholeAndSaysSoOnceAPeriod)
{
    enum class Disk { full, readOnly };
    for (const Disk kind : {Disk::full, Disk::readOnly}) {
        SCOPED_TRACE(kind == Disk::full ? "a full disk" : "a read-only folder");
        base = folder.filePath(kind == Disk::full ? QStringLiteral("full") : QStringLiteral("read-only"));
        ASSERT_TRUE(QDir().mkpath(base));
        std::optional<ScratchDisk> disk;
        if (kind == Disk::full)
            disk.emplace(ScratchDisk::small(base));
        LatestEditsFile edits = file();
        ASSERT_TRUE(edits.write(keptEdits()));
        const QByteArray kept = bytes();
        if (kind == Disk::readOnly)
            disk.emplace(ScratchDisk::readOnly(base));
        if (!disk->made())
            GTEST_SKIP() << "no disk can be mounted here";
        if (kind == Disk::full)
            disk->fill();

        LogCapture log("kestrow.peer");
        for (int second = 0; second < 23; ++second) {
            EXPECT_FALSE(edits.write(keptEdits(QStringLiteral("Snare %1").arg(second))));
            now += 1s;
        }
        EXPECT_EQ(bytes(), kept);
        EXPECT_EQ(linesSaying(log, QStringLiteral("Could not keep the latest edits in ") + path()),
                  23 / std::chrono::seconds(RefusalLog::defaultPeriod).count() + 1)
            << log.text().toStdString();
        if (kind == Disk::full) {
            disk->makeRoom();
            EXPECT_TRUE(edits.write(keptEdits(QStringLiteral("Snare"))));
            EXPECT_EQ(file().read(), keptEdits(QStringLiteral("Snare")));
            EXPECT_EQ(linesSaying(log, QStringLiteral("kept in %1 again").arg(path())), 1);
        }
    }
}

} // namespace
} // namespace kestrow::test
