#include "persistence/AutoSaveController.h"
#include "persistence/SessionDataController.h"
#include "persistence/SessionMO.h"

#include "SessionSamples.h"
#include "StoreFixture.h"

#include <QLoggingCategory>

#include <atomic>

using namespace kestrow;
using kestrow::test::LogCapture;
using kestrow::test::RawStore;
using kestrow::test::waitFor;

namespace {

class AutoSave : public kestrow::test::StoreFixture {
protected:
    AutoSave() { QLoggingCategory::setFilterRules(QStringLiteral("com.Kestrow.Quenvar.autosave.info=true")); }
    ~AutoSave() override { QLoggingCategory::setFilterRules(QString()); }

    std::unique_ptr<AutoSaveController> makeController(std::chrono::milliseconds period)
    {
        return std::make_unique<AutoSaveController>(
            [this](const auto& queue) {
                ++m_reads;
                queue(m_session);
            },
            std::make_shared<SessionDataController>(std::make_shared<CoreDataWorker<Session>>(store())), period);
    }

    const Session m_session = kestrow::test::sampleSession();
    std::atomic<int> m_reads{0};
    LogCapture m_log{"com.Kestrow.Quenvar.autosave"};
};

TEST_F(AutoSave, SwitchingOnSavesAtOnceAndTwiceMakesOneTimer)
{
    auto autosave = makeController(std::chrono::hours(1));
    autosave->setShouldAutoSave(true);
    EXPECT_EQ(m_reads, 1) << "the first save runs within the switch, before any tick";
    autosave->setShouldAutoSave(true);
    EXPECT_EQ(m_reads, 1);
    EXPECT_EQ(m_log.count(QStringLiteral("Autosave timer started")), 1);

    ASSERT_TRUE(waitFor([&] { return m_log.count(QStringLiteral("Session Autosaved")) == 1; }));
    EXPECT_EQ(rows("SessionMO"), 1);
    EXPECT_EQ(rows("MixerMO"), 2);

    autosave->saveCurrentSession(); // what resigning active does
    EXPECT_EQ(m_reads, 2);
}

TEST_F(AutoSave, TicksWhileOnAndStopsWhenOff)
{
    auto autosave = makeController(std::chrono::milliseconds(20));
    autosave->setShouldAutoSave(false);
    EXPECT_TRUE(m_log.entries().empty()) << "off while off does nothing";

    autosave->setShouldAutoSave(true);
    ASSERT_TRUE(waitFor([&] { return m_reads >= 4; })) << "ticks repeat";
    autosave->setShouldAutoSave(false);
    EXPECT_EQ(m_log.count(QStringLiteral("Autosave timer suspended")), 1);
    const int readsWhenOff = m_reads;
    EXPECT_FALSE(waitFor([&] { return m_reads > readsWhenOff; }, std::chrono::milliseconds(200)))
        << "no tick after switching off";
    autosave->saveCurrentSession();
    EXPECT_EQ(m_reads, readsWhenOff) << "nothing is saved while off";

    autosave->setShouldAutoSave(true);
    EXPECT_EQ(m_reads, readsWhenOff + 1) << "switching on again saves at once again";
    EXPECT_EQ(m_log.count(QStringLiteral("Autosave timer started")), 2);
    autosave->setShouldAutoSave(false);
    store().waitForBackgroundTasks();
    EXPECT_EQ(rows("SessionMO"), 1);
}

TEST_F(AutoSave, FailedSaveIsLoggedAndAutosaveStaysOn)
{
    RawStore(storePath()).run(QStringLiteral("ALTER TABLE SessionMO RENAME TO Renamed"));
    auto autosave = makeController(std::chrono::milliseconds(20));
    autosave->setShouldAutoSave(true);
    ASSERT_TRUE(waitFor([&] { return m_log.contains(QtCriticalMsg, QStringLiteral("no such table")); }));
    EXPECT_TRUE(autosave->shouldAutoSave());
    const int reads = m_reads;
    EXPECT_TRUE(waitFor([&] { return m_reads > reads; })) << "the next tick tries again";
    autosave->setShouldAutoSave(false);
}

} // namespace
