#pragma once

#include "persistence/AppSettingsDataControllerProtocol.h"
#include "persistence/StoreWorkerContract.h"

#include <memory>
#include <mutex>
#include <optional>

namespace kestrow {

// Settings are written one at a time, the latest last: a change made while an
// earlier one is being written waits for it (and replaces any other waiting),
// so two quick changes never reach the store in the wrong order.
class AppSettingsDataController final : public AppSettingsDataControllerProtocol {
public:
    using Worker = StoreWorkerContract<AppSettingsModel>;

    explicit AppSettingsDataController(std::shared_ptr<Worker> worker);

    void fetchSettings(SettingsCompletion completion, std::function<void()> failed = {}) override;
    void update(std::vector<AppSettingsModel> settings) override;

private:
    struct Writes {
        std::mutex lock;
        bool writing = false;                                  // guarded by lock
        std::optional<std::vector<AppSettingsModel>> waiting;  // guarded by lock
    };

    // Writes `settings`, then what waits meanwhile; shares the state it needs,
    // since the store may finish after the controller has gone.
    static void write(std::shared_ptr<Worker> worker, std::shared_ptr<Writes> writes,
                      std::vector<AppSettingsModel> settings);

    const std::shared_ptr<Worker> worker_;
    const std::shared_ptr<Writes> writes_ = std::make_shared<Writes>();
};

} // namespace kestrow
