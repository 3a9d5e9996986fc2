#pragma once

#include "persistence/AppSettingsDataControllerProtocol.h"
#include "persistence/CoreDataWorkerProtocol.h"

#include <memory>

namespace kestrow {

class AppSettingsDataController final : public AppSettingsDataControllerProtocol {
public:
    using Worker = CoreDataWorkerProtocol<AppSettingsModel>;

    explicit AppSettingsDataController(std::shared_ptr<Worker> worker);

    void fetchSettings(SettingsCompletion completion) override;
    void update(std::vector<AppSettingsModel> settings) override;

private:
    const std::shared_ptr<Worker> m_worker;
};

} // namespace kestrow
