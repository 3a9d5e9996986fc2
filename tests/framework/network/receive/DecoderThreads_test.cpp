#include "support/ReceiveFixture.h"

#include "runtime/ContextCalls.h"
#include "runtime/SerialQueue.h"
#include "support/WaitFor.h"

#include <QCoreApplication>

#include <atomic>
#include <memory>

namespace kestrow {
namespace {

using test::DatagramBytes;

// Counts reports; a call after it is gone is a use after free under the sanitizers.
class CountingDelegate final : public NetworkModelUpdateDelegate {
public:
    void receivedMixerData(const Mixer&) override { ++reports; }
    void receivedSubmixData(const Submix&, std::optional<std::uint16_t>) override { ++reports; }
    void receivedHubData(const Hub&) override { ++reports; }
    void receivedInputChannelNames(int, int, const QStringList&) override { ++reports; }
    std::atomic<int> reports{0};
};

TEST(DecoderThreads, ADelegateClearedFromAnotherThreadIsNeverCalledAgain)
{
    test::InMemorySessionSource source;
    NetworkFilter filter(source);
    filter.start();
    SerialQueue filterQueue(QStringLiteral("kestrow.UDPFilterQueue"));
    std::atomic<bool> running{true};
    filterQueue.async([&] {
        const QByteArray hubStatus = DatagramBytes(0x0042, 0xFF, 48).toByteArray();
        while (running)
            filter.filter(hubStatus);
    });

    for (int round = 0; round < 50; ++round) {
        auto delegate = std::make_unique<CountingDelegate>();
        filter.setDelegate(delegate.get());
        ASSERT_TRUE(test::waitFor([&] { return delegate->reports > 0; }));
        filter.setDelegate(nullptr);
        delegate.reset();
    }
    running = false;
    filterQueue.sync([] {});
}

TEST(DecoderThreads, AThrottledRequestOutlivingItsFilterSendsNothing)
{
    // A mixer the session knows without its versions: the old format asks every mixer, throttled.
    Session session;
    session.mixers.push_back(Mixer(QStringLiteral("Drums"), MixerType::KestrowMixer, 0x0101, Mix(session)));
    test::InMemorySessionSource source(session);
    test::RecordingHandler hardware;
    {
        NetworkFilter::Settings settings;
        settings.firmwareRequestThrottle = std::chrono::milliseconds(20);
        NetworkFilter filter(source, settings);
        filter.setHardwareController(&hardware);
        filter.start();
        filter.filter(DatagramBytes(0x0101, 0x71, 48).toByteArray());
    }
    // The throttled request falls due after the filter went; a later timer on
    // the same thread tells when it has.
    std::atomic<bool> due{false};
    runAfter(QCoreApplication::instance(), std::chrono::milliseconds(60), [&] { due = true; });
    ASSERT_TRUE(test::waitFor([&] { return due.load(); }));
    EXPECT_TRUE(hardware.packets().empty());
}

} // namespace
} // namespace kestrow
