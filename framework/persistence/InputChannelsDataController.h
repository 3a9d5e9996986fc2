/*
 * Declares the input channel front, which shares ownership of its worker and keeps the same one
 * for life. Its one operation is carried out by that worker.
 */
#pragma once

#include "model/InputChannel.h"
#include "persistence/StoreWorkerContract.h"
#include "persistence/InputChannelsDataControllerProtocol.h"

#include <memory>

namespace kestrow {

class InputChannelsDataController final : public InputChannelsDataControllerProtocol {
public:
    using Worker = StoreWorkerContract<InputChannel>;

    explicit InputChannelsDataController(std::shared_ptr<Worker> worker);

    void deleteAll() override;

private:
    const std::shared_ptr<Worker> worker_;
};

} // namespace kestrow
