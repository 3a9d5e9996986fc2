#pragma once

#include "persistence/SqliteStore.h"
#include "persistence/StoreWorker.h"

#include "Recorder.h"
#include "StoreTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kestrow::test {

// A store in a temporary folder; restart() closes it and opens it again on the
// same file, as a new run of the program would.
class StoreFixture : public ::testing::Test {
protected:
    QString storePath() const { return folder_.filePath(QStringLiteral("KestrowModel.sqlite")); }
    // The store opens on a thread of its own: the tests look behind its back
    // only once it has.
    StoreFixture() { EXPECT_TRUE(store_->isStoreLoaded()); }

    SqliteStore& store() { return *store_; }
    void restart()
    {
        store_.reset();
        store_ = std::make_unique<SqliteStore>(folder_.path());
        EXPECT_TRUE(store_->isStoreLoaded());
    }

    template <typename Entity>
    void save(std::vector<Entity> values)
    {
        Recorder<std::optional<StoreError>> saved;
        StoreWorker<Entity>(*store_).insert(std::move(values), saved.callback());
        const auto reports = saved.waitForCalls();
        ASSERT_EQ(reports.size(), 1u);
        ASSERT_FALSE(reports.front().has_value()) << reports.front()->message().toStdString();
    }

    template <typename Entity>
    std::vector<Entity> load(FetchRequest request = {})
    {
        Recorder<StoreResult<std::vector<Entity>>> fetched;
        StoreWorker<Entity>(*store_).get_in_background(std::move(request), fetched.callback());
        const auto results = fetched.waitForCalls();
        if (results.empty() || !results.front().isSuccess()) {
            ADD_FAILURE() << "fetch failed";
            return {};
        }
        return results.front().value().value_or(std::vector<Entity>());
    }

    int rows(const char* table)
    {
        RawStore raw(storePath());
        return raw.value(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1StringView(table))).toInt();
    }

    QTemporaryDir folder_;
    std::unique_ptr<SqliteStore> store_ = std::make_unique<SqliteStore>(folder_.path());
};

} // namespace kestrow::test
