#pragma once

#include "model/InputChannel.h"
#include "persistence/CoreDataWorkerProtocol.h"
#include "persistence/InputChannelsDataControllerProtocol.h"

#include <memory>

namespace kestrow {

class InputChannelsDataController final : public InputChannelsDataControllerProtocol {
public:
    using Worker = CoreDataWorkerProtocol<InputChannel>;

    explicit InputChannelsDataController(std::shared_ptr<Worker> worker);

    void deleteAll() override;

private:
    const std::shared_ptr<Worker> m_worker;
};

} // namespace kestrow
