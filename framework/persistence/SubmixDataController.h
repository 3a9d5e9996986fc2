/*
 * Implements the submix protocol on top of a store worker. The controller shares ownership of the
 * worker, so the worker lives at least as long as the controller does, and the pointer is fixed at
 * construction.
 */
#pragma once

#include "persistence/StoreWorkerContract.h"
#include "persistence/SubmixDataControllerProtocol.h"

#include <memory>

namespace kestrow {

class SubmixDataController final : public SubmixDataControllerProtocol {
public:
    using Worker = StoreWorkerContract<Submix>;

    explicit SubmixDataController(std::shared_ptr<Worker> worker);

    void fetchSubmixes(SubmixesCompletion completion) override;
    void update(std::vector<Submix> submixes, StoreCompletion completion) override;
    void remove(std::vector<Submix> submixes, StoreCompletion completion) override;
    void deleteAll() override;

private:
    const std::shared_ptr<Worker> worker_;
};

} // namespace kestrow
