/*
 * Stores a submix through a running system, destroys that system and builds a second one on the
 * same folder, then checks that the session and the submix come back from the files alone.
 */
#include "coordinator/Coordinator.h"
#include "coordinator/KestrowSystem.h"
#include "coordinator/WorkspaceController.h"

#include "support/ModelBuilders.h"
#include "support/OfflineSystem.h"
#include "support/WaitFor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace kestrow::test {
namespace {

// The whole system over a store in a temporary folder. crash() drops it
// without the save at quit; start() is the next run on the same files.
class SessionStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        start();
    }

    void start()
    {
        // The new system is built before the assignment drops an old one, so crash() has to come
        // first or two would share the folder.
        system = std::make_unique<KestrowSystem>(offlineSystemSettings(folder));
        ASSERT_TRUE(waitFor([&] { return system->hasStarted(); }, std::chrono::seconds(40)));
    }
    void crash() { system.reset(); }

    void storeNewSubmix(const Submix& submix)
    {
        std::atomic<bool> done{false};
        system->coordinator().storeNewSubmix(submix, [&](std::optional<StoreError> error) {
            EXPECT_FALSE(error.has_value());
            done = true;
        });
        // The result arrives through a callback, so this wait comes before any crash() that
        // follows.
        ASSERT_TRUE(waitFor([&] { return done.load(); }));
    }

    Session session() const { return system->workspace().session(); }

    // Declared before the system, so it is destroyed after it and the files outlast their user.
    QTemporaryDir folder;
    std::unique_ptr<KestrowSystem> system;
};

TEST_F(SessionStore, ANewSubmixComesBackAfterACrashWithoutASessionSave)
{
    Submix drums = submixHashed(4242);
    drums.name = QStringLiteral("Drums");
    storeNewSubmix(drums);
    // Read now because the workspace goes with the system; the same id afterwards tells a reloaded
    // session from a fresh one.
    const QString sessionID = session().id;

    crash();
    start();
    EXPECT_EQ(session().id, sessionID);
    ASSERT_EQ(session().submixes.size(), 1u);
    EXPECT_EQ(session().submixes[0].hashValue(), drums.hashValue());
    EXPECT_EQ(session().submixes[0].name, "Drums");
}

} // namespace
} // namespace kestrow::test
