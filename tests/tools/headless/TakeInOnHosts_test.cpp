// Copies each on a host of its own, one after another on one data folder
// beside the rig: one started while that folder is read-only on its host takes
// in, once it can write there, what an unlinked copy stored meanwhile, and
// keeps it over what the folder's kept edits held and over the hub's reports,
// also after a restart.
#include "StoredNames.h"

#include "support/HeadlessCopy.h"
#include "support/HostTestFixture.h"
#include "support/ReadOnlyOnHost.h"
#include "support/TestHost.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

// What the hub holds of channel 6 and what another copy renames it, away from the hub.
struct HubNameAndRename {
    const char* what;
    QStringList rigArguments;
    QString hubName;
    QString rename;
};

class TakeInOnHosts : public HostTestInBothSettings {
protected:
    // The simulated rig (a hub storing 32 channel names, mixers 257 to 260)
    // on a host of its own, with `more` arguments; it ends with the test. Its
    // mixers answer every heartbeat (below 5.24 they do not subscribe), so a
    // copy held a while hears them again at once.
    bool startRig(const QStringList& more = {})
    {
        return rig.start(addHost(), port, QStringList{QStringLiteral("--firmware"), QStringLiteral("5.23")} + more);
    }

    // A copy on `host`, on the shared folder unless `own`, serving alone: a
    // service type of its own keeps it from every other copy.
    std::unique_ptr<Copy> startCopy(const TestHost& host, const QString& name, bool own = false)
    {
        auto copy = std::make_unique<Copy>(
            QStringList{QStringLiteral("--port"), QString::number(port), QStringLiteral("--search-ms"),
                        QStringLiteral("1500"), QStringLiteral("--name"), name, QStringLiteral("--service-type"),
                        ownServiceType("kt")},
            &host, QString(), own ? QString() : folder->path());
        EXPECT_TRUE(copy->started());
        return copy;
    }

    static constexpr std::array<std::uint16_t, 4> rigMixers{257, 258, 259, 260};

    // Serving, hearing each of the rig's mixers (a rename of one not heard yet
    // is refused), with the hub's name `hubName` of channel 6.
    static bool servesTheRig(Copy& copy, const QString& hubName)
    {
        return waitFor([&] {
            Dump d = copy.dump();
            const bool everyMixer = std::all_of(rigMixers.begin(), rigMixers.end(),
                                                [&](std::uint16_t id) { return d.mixers.count(id) != 0; });
            return d.role == QStringLiteral("server") && everyMixer && d.silentMixers.empty()
                && d.channels[6] == hubName;
        }, 60s);
    }

    // Whether the shared folder's kept edits file holds each of `names`.
    static bool keeps(const Copy& copy, const QStringList& names)
    {
        QFile kept(copy.filePath(QStringLiteral("PeerEdits.json")));
        const QByteArray held = kept.open(QIODevice::ReadOnly) ? kept.readAll() : QByteArray();
        return std::all_of(names.begin(), names.end(),
                           [&](const QString& name) { return held.contains(name.toUtf8()); });
    }

    // Asks the hub for its names, as a copy does each time it starts to
    // serve, and waits until it serves again.
    static bool asksTheHub(Copy& copy)
    {
        const qsizetype asked = copy.loggedLines(QStringLiteral("Requesting Channel Names"));
        copy.command(QStringLiteral("resign"));
        return waitFor([&] {
            return copy.loggedLines(QStringLiteral("Requesting Channel Names")) > asked && copy.isServer();
        }, 60s);
    }

    void aRenameTakenInFromACopyAwayFromTheHubStands(const HubNameAndRename& row);

    std::unique_ptr<QTemporaryDir> folder = std::make_unique<QTemporaryDir>();   // the copies' one data folder
};

// A first copy renames mixer 258 "S258" and channel 6 "S6", keeps and stores
// them, and quits. Copy "a" starts on the folder read-only on its host and
// renames other things; its saves fail. It is held while the folder is
// mounted for writing and "b", which never meets it, starts there, renames
// 258 "B258" and channel 6 "B6", stores them and quits. Let go, "a" takes the
// folder, taking in b's names over its own kept edits of the first copy's: it
// shows and stores them, and so does its next start.
TEST_P(TakeInOnHosts, AnUnlinkedCopysRenamesTakenInOverTheFoldersEarlierKeptEditsOutliveARestart)
{
    ASSERT_TRUE(startRig());
    TestHost& firstHost = addHost();
    TestHost& aHost = addHost();
    TestHost& bHost = addHost();
    ASSERT_FALSE(HasFailure());

    const std::unique_ptr<Copy> first = startCopy(firstHost, QStringLiteral("first"));
    ASSERT_TRUE(servesTheRig(*first, QStringLiteral("OH R"))) << "the first copy did not hear the rig";
    ASSERT_TRUE(first->edit(QStringLiteral("mixer-name 258 S258")));
    first->command(QStringLiteral("channel 6 S6"));
    ASSERT_TRUE(waitFor([&] {
        return storedMixerNames(*first, 258) == QStringList{QStringLiteral("S258")}
            && storedChannelNames(*first, 6) == QStringList{QStringLiteral("S6")}
            && keeps(*first, {QStringLiteral("S258"), QStringLiteral("S6")});
    }, 60s)) << "the first copy did not store and keep its renames";
    ASSERT_TRUE(first->quit());

    ReadOnlyOnHost view(aHost, folder->path());
    ASSERT_TRUE(view.made());
    const std::unique_ptr<Copy> a = startCopy(aHost, QStringLiteral("a"));
    ASSERT_TRUE(servesTheRig(*a, QStringLiteral("S6"))) << "a did not start on the stored session";
    ASSERT_EQ(a->dump().mixers[258], QStringLiteral("S258"));
    ASSERT_TRUE(a->edit(QStringLiteral("mixer-name 257 A257")));
    a->command(QStringLiteral("channel 40 A40"));
    ASSERT_TRUE(waitFor([&] { return a->logged(QStringLiteral("Saves to the store fail")); }, 60s))
        << "a saved on the read-only folder";

    // Held, so that b stores before a's next save can take the folder.
    a->pause(true);
    ASSERT_TRUE(view.makeWritable());
    const std::unique_ptr<Copy> b = startCopy(bHost, QStringLiteral("b"));
    ASSERT_TRUE(servesTheRig(*b, QStringLiteral("S6"))) << "b did not start on the stored session";
    ASSERT_TRUE(b->edit(QStringLiteral("mixer-name 258 B258")));
    b->command(QStringLiteral("channel 6 B6"));
    ASSERT_TRUE(waitFor([&] {
        return storedMixerNames(*b, 258) == QStringList{QStringLiteral("B258")}
            && storedChannelNames(*b, 6) == QStringList{QStringLiteral("B6")}
            && keeps(*b, {QStringLiteral("B258"), QStringLiteral("B6")});
    }, 60s)) << "b did not store its renames";
    ASSERT_TRUE(b->quit());
    a->pause(false);

    ASSERT_TRUE(waitFor([&] { return a->logged(QStringLiteral("taken in: ")); }, 60s)) << "a took nothing in";
    EXPECT_TRUE(a->logged(QStringLiteral("the name of mixer 258 \"B258\"")));
    EXPECT_TRUE(a->logged(QStringLiteral("the name of input channel 6 \"B6\"")));
    const auto holdsEveryRename = [](Dump d) {
        return d.mixers[258] == QStringLiteral("B258") && d.channels[6] == QStringLiteral("B6")
            && d.mixers[257] == QStringLiteral("A257") && d.channels[40] == QStringLiteral("A40");
    };
    const auto namesStored = [&] {
        return (QStringList{storedMixerNames(*a, 258).join(QLatin1Char(',')),
                            storedChannelNames(*a, 6).join(QLatin1Char(',')),
                            storedMixerNames(*a, 257).join(QLatin1Char(',')),
                            storedChannelNames(*a, 40).join(QLatin1Char(','))})
            .join(QLatin1String(" / "))
            .toStdString();
    };
    const auto namesShown = [](Dump d) {
        return (QStringList{d.mixers[258], d.channels[6], d.mixers[257], d.channels[40]})
            .join(QLatin1String(" / "))
            .toStdString();
    };
    const auto storesEveryRename = [&] {
        return storedMixerNames(*a, 258) == QStringList{QStringLiteral("B258")}
            && storedChannelNames(*a, 6) == QStringList{QStringLiteral("B6")}
            && storedMixerNames(*a, 257) == QStringList{QStringLiteral("A257")}
            && storedChannelNames(*a, 40) == QStringList{QStringLiteral("A40")};
    };
    ASSERT_TRUE(waitFor([&] { return storesEveryRename() && a->logged(QStringLiteral("work again")); }, 60s))
        << "a did not store what it took in; it stores " << namesStored() << " and shows " << namesShown(a->dump());
    EXPECT_TRUE(holdsEveryRename(a->dump()));

    // Started again once its kept edits were written after the take-in (they
    // hold a rename made after it): a save after the start, with a rename of
    // its own in it, holds every rename still.
    a->command(QStringLiteral("channel 41 AFTER"));
    ASSERT_TRUE(waitFor([&] { return keeps(*a, {QStringLiteral("AFTER")}); }, 30s));
    ASSERT_TRUE(a->restart());
    ASSERT_TRUE(waitFor([&] { return a->isServer(); }, 60s));
    a->command(QStringLiteral("channel 42 MARK"));
    ASSERT_TRUE(waitFor([&] { return storedChannelNames(*a, 42) == QStringList{QStringLiteral("MARK")}; }, 60s));
    Dump shown = a->dump();
    EXPECT_TRUE(holdsEveryRename(shown)) << "a shows " << namesShown(shown);
    ASSERT_TRUE(a->quit());
    EXPECT_TRUE(storesEveryRename()) << "a stores " << namesStored();
}

// A first copy stores the rig's session and quits. Copy "a" starts on the
// folder read-only on its host, with the automatic naming switch on as by
// default, and shows the hub's name of channel 6. It is held while the folder
// is mounted for writing and "b", cut off from the rig and from "a", starts
// there, renames channel 6 and stores it (its mixers heard as if the rig
// answered) and quits. Let go, "a" takes the rename in. The hub's reports of
// its old name, asked for while "a" runs and after its restart (each time
// with another program's new name of channel 7 beside it), never put that
// name back: "a" shows and stores the rename throughout.
void TakeInOnHosts::aRenameTakenInFromACopyAwayFromTheHubStands(const HubNameAndRename& row)
{
    ASSERT_TRUE(startRig(row.rigArguments));
    TestHost& firstHost = addHost();
    TestHost& aHost = addHost();
    TestHost& bHost = addHost();
    TestHost& otherHost = addHost();
    ASSERT_TRUE(std::all_of(hosts.begin(), hosts.end(), [](const auto& host) { return host->isUp(); }));
    // The other program: a copy of its own folder at the hub.
    const std::unique_ptr<Copy> other = startCopy(otherHost, QStringLiteral("other"), true);
    ASSERT_TRUE(servesTheRig(*other, row.hubName)) << "the other program did not hear the rig";

    const std::unique_ptr<Copy> first = startCopy(firstHost, QStringLiteral("first"));
    ASSERT_TRUE(servesTheRig(*first, row.hubName)) << "the first copy did not hear the rig";
    ASSERT_TRUE(waitFor([&] {
        return storedChannelNames(*first, 6) == QStringList{row.hubName} && storedMixerNames(*first, 258).size() == 1;
    }, 60s)) << "the first copy did not store the rig's session";
    ASSERT_TRUE(first->quit());

    ReadOnlyOnHost view(aHost, folder->path());
    ASSERT_TRUE(view.made());
    const std::unique_ptr<Copy> a = startCopy(aHost, QStringLiteral("a"));
    ASSERT_TRUE(servesTheRig(*a, row.hubName)) << "a did not start on the stored session";
    ASSERT_TRUE(a->edit(QStringLiteral("mixer-name 257 A257")));
    ASSERT_TRUE(waitFor([&] { return a->logged(QStringLiteral("Saves to the store fail")); }, 60s))
        << "a saved on the read-only folder";

    a->pause(true);
    ASSERT_TRUE(view.makeWritable());
    ASSERT_TRUE(bHost.setLinked(false));
    const std::unique_ptr<Copy> b = startCopy(bHost, QStringLiteral("b"));
    ASSERT_TRUE(waitFor([&] {
        Dump d = b->dump();
        return d.role == QStringLiteral("server") && d.mixers.count(258) && d.channels[6] == row.hubName;
    }, 60s)) << "b did not start on the stored session";
    b->command(QStringLiteral("channel 6 ") + row.rename);
    ASSERT_TRUE(waitFor([&] {
        b->command(QStringLiteral("heard 257 4 Mixer"));
        return storedChannelNames(*b, 6) == QStringList{row.rename};
    }, 60s)) << "b did not store its rename";
    ASSERT_TRUE(b->quit());
    a->pause(false);

    ASSERT_TRUE(waitFor([&] {
        return a->logged(QStringLiteral("taken in: the name of input channel 6 \"%1\"").arg(row.rename))
            && a->logged(QStringLiteral("work again"));
    }, 60s)) << "a did not take the rename in";
    // Once "a" shows the other program's name of channel 7 (short enough for
    // the hub's 9 bytes), it has taken the hub's report of channel 6 beside it.
    const auto showsAfterTheHubsReport = [&](const QString& mark) {
        other->command(QStringLiteral("channel 7 ") + mark);
        ASSERT_TRUE(asksTheHub(*a));
        ASSERT_TRUE(waitFor([&] { return a->dump().channels[7] == mark; }, 30s))
            << "no report of the hub reached a, which holds " << a->dump().channels[7].toStdString() << " and "
            << a->dump().channels[6].toStdString() << "; the other program holds "
            << other->dump().channels[7].toStdString();
        EXPECT_EQ(a->dump().channels[6].toStdString(), row.rename.toStdString())
            << "after the hub's report of " << mark.toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(showsAfterTheHubsReport(QStringLiteral("MARK-RUN")));

    ASSERT_TRUE(a->restart());
    ASSERT_TRUE(waitFor([&] { return a->isServer(); }, 60s));
    ASSERT_NO_FATAL_FAILURE(showsAfterTheHubsReport(QStringLiteral("MARK-NEXT")));
    a->command(QStringLiteral("channel 42 MARK"));
    ASSERT_TRUE(waitFor([&] { return storedChannelNames(*a, 42) == QStringList{QStringLiteral("MARK")}; }, 60s));
    EXPECT_EQ(a->dump().channels[6].toStdString(), row.rename.toStdString());
    ASSERT_TRUE(a->quit());
    EXPECT_EQ(storedChannelNames(*a, 6).join(QLatin1Char(',')).toStdString(), row.rename.toStdString());
    EXPECT_EQ(storedMixerNames(*a, 257).join(QLatin1Char(',')).toStdString(), "A257");
}

// Also a 12-letter name, which the hub holds and reports in its 9 bytes.
TEST_P(TakeInOnHosts, AChannelRenameTakenInFromACopyAwayFromTheHubStandsOverTheHubsReportsAndARestart)
{
    const QString longName = QStringLiteral("LONGCHANNEL6");
    const HubNameAndRename rows[] = {
        {"the hub's own name", {}, QStringLiteral("OH R"), QStringLiteral("B6")},
        {"the hub's 9 bytes of a 12-letter name",
         {QStringLiteral("--input-names"), QStringLiteral("Kick,Snare,Hi-Hat,Tom 1,Tom 2,OH L,") + longName.left(9)},
         longName.left(9), longName},
    };
    for (const HubNameAndRename& row : rows) {
        SCOPED_TRACE(row.what);
        rig.stop();
        hosts.clear();
        folder = std::make_unique<QTemporaryDir>();
        port = freeUdpPort();
        aRenameTakenInFromACopyAwayFromTheHubStands(row);
    }
}

INSTANTIATE_TEST_SUITE_P(BothAvahiSettings, TakeInOnHosts, bothAvahiSettings(), avahiSettingName);

} // namespace
} // namespace kestrow::test
