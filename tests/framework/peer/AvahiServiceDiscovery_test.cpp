/*
 * Runs two Avahi-backed discoveries against a real daemon and follows a service from publication
 * through browsing, resolving, a name collision and withdrawal. Calls go to each discovery through
 * its own serial queue, and its observer callbacks store what they heard in fields guarded by a
 * mutex. The test thread polls those fields with read() inside waitFor, so each step waits for the
 * daemon's answer before the next one relies on it.
 */
#include "peer/AvahiServiceDiscovery.h"

#include "runtime/SerialQueue.h"

#include "support/WaitFor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace kestrow::test {
namespace {

// A service type of this test process alone, so that suites running side by
// side in the test network never find each other's services.
QString privateServiceType()
{
    // The remainder keeps the number to five digits: process 123456 gives _kt23456._tcp. and stays
    // well within the fifteen characters DNS-SD allows a service name.
    return QStringLiteral("_kt%1._tcp.").arg(QCoreApplication::applicationPid() % 100000);
}

// One discovery on a queue of its own, as the peer link runs it, and what it heard.
class DiscoveryOnQueue final : public ServiceDiscovery::Observer {
public:
    DiscoveryOnQueue() : queue_(QStringLiteral("discovery"))
    {
        // sync returns once the job has run, so discovery_ is set and observed before the
        // constructor ends.
        queue_.sync([this] {
            discovery_ = std::make_unique<AvahiServiceDiscovery>(privateServiceType(), QStringLiteral("local."));
            discovery_->setObserver(this);
        });
    }
    ~DiscoveryOnQueue() override
    {
        // Destroys the discovery on the queue it lives on, and waits for that, while the mutex and
        // the fields its callbacks write still exist.
        queue_.sync([this] { discovery_.reset(); });
    }

    template <typename Call>
    void run(Call call)
    {
        // Capturing by reference works because sync blocks until the call is done.
        queue_.sync([&] { call(*discovery_); });
    }

    template <typename Read>
    auto read(Read reader) const
    {
        // The result is returned by value, so it stays valid after the lock is released. The mutex
        // is not recursive: a reader must not call read() again on the same object.
        std::lock_guard lock(mutex_);
        return reader(*this);
    }

    void discoveryAvailabilityChanged(bool available) override { locked([&] { this->available = available; }); }
    void serviceFound(const QString& name) override { locked([&] { found.insert(name); }); }
    void serviceRemoved(const QString& name) override { locked([&] { found.erase(name); }); }
    void serviceResolved(const ServiceDiscovery::ResolvedService& service) override
    {
        locked([&] { resolved = service; });
    }
    void resolveFailed(const QString&, const QString& error) override { locked([&] { failure = error; }); }
    void published(const QString& name) override { locked([&] { publishedAs = name; }); }
    // A collision heard after a name was published is stored with a "late " prefix, so the
    // comparison with plain "Kestrow" below also checks the order of the two callbacks.
    void publicationCollided(const QString& name) override
    {
        // Heard before the renamed publication is established.
        locked([&] { collided.push_back(publishedAs ? QStringLiteral("late ") + name : name); });
    }
    void publicationRivalled(const QString& name, bool) override { locked([&] { rivalled = name; }); }
    void publishFailed(const QString& error) override { locked([&] { failure = error; }); }

    bool available = false;
    std::set<QString> found;
    std::optional<ServiceDiscovery::ResolvedService> resolved;
    std::optional<QString> publishedAs;
    std::vector<QString> collided;
    // Holds the last error of either resolving or publishing, so one check for it covers both.
    std::optional<QString> failure;
    std::optional<QString> rivalled;

private:
    template <typename Change>
    void locked(Change change)
    {
        std::lock_guard lock(mutex_);
        change();
    }

    mutable std::mutex mutex_;   // guards the fields above
    SerialQueue queue_;
    std::unique_ptr<AvahiServiceDiscovery> discovery_;   // lives on queue_
};

class RealDnsSd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so without the variable no daemon is
        // needed.
        if (qEnvironmentVariable("KESTROW_TEST_DNSSD") != QStringLiteral("1"))
            GTEST_SKIP() << "needs the avahi-daemon of scripts/in-test-network.sh";
    }
};

TEST_F(RealDnsSd, PublishedServicesAreFoundResolvedRenamedAndWithdrawn)
{
    DiscoveryOnQueue first;
    DiscoveryOnQueue second;
    // The client may already run when it is made, before anyone observes it.
    for (DiscoveryOnQueue* discovery : {&first, &second}) {
        ASSERT_TRUE(waitFor([&] {
            bool available = false;
            discovery->run([&](ServiceDiscovery& d) { available = d.isAvailable(); });
            return available;
        }));
    }

    first.run([](ServiceDiscovery& d) {
        d.browse();
        d.publish(QStringLiteral("Kestrow"), 40123);
    });
    ASSERT_TRUE(waitFor([&] { return first.read([](const auto& d) { return d.publishedAs.has_value(); }); }));
    EXPECT_EQ(first.read([](const auto& d) { return *d.publishedAs; }), QStringLiteral("Kestrow"));

    second.run([](ServiceDiscovery& d) { d.browse(); });
    ASSERT_TRUE(waitFor([&] { return second.read([](const auto& d) { return d.found.count("Kestrow") == 1; }); }));
    second.run([](ServiceDiscovery& d) { d.resolve(QStringLiteral("Kestrow")); });
    ASSERT_TRUE(waitFor([&] { return second.read([](const auto& d) { return d.resolved.has_value(); }); }));
    // A failed ASSERT in this lambda leaves the lambda, not the test.
    second.read([](const auto& d) {
        EXPECT_EQ(d.resolved->port, 40123);
        ASSERT_TRUE(d.resolved->addresses);
        ASSERT_EQ(d.resolved->addresses->size(), 1u);
        EXPECT_EQ(d.resolved->addresses->front(), QHostAddress(QStringLiteral("10.203.0.1")));
    });

    // The same name again is renamed; each copy finds only the other's service.
    second.run([](ServiceDiscovery& d) { d.publish(QStringLiteral("Kestrow"), 40124); });
    ASSERT_TRUE(waitFor([&] { return second.read([](const auto& d) { return d.publishedAs.has_value(); }); }));
    const QString renamed = second.read([](const auto& d) { return *d.publishedAs; });
    EXPECT_NE(renamed, QStringLiteral("Kestrow"));
    EXPECT_EQ(second.read([](const auto& d) { return d.collided; }), std::vector<QString>{QStringLiteral("Kestrow")});
    // Comparing the whole set, not just looking for the new name, also proves that the first copy
    // does not list its own service.
    EXPECT_TRUE(waitFor([&] { return first.read([&](const auto& d) { return d.found == std::set<QString>{renamed}; }); }));
    EXPECT_EQ(second.read([](const auto& d) { return d.found; }), std::set<QString>{QStringLiteral("Kestrow")});

    first.run([](ServiceDiscovery& d) { d.unpublish(); });
    // The second copy's own service is still published, yet its set must become empty because it
    // never lists itself.
    EXPECT_TRUE(waitFor([&] { return second.read([](const auto& d) { return d.found.empty(); }); }));
    EXPECT_FALSE(first.read([](const auto& d) { return d.failure; }));
}

} // namespace
} // namespace kestrow::test
