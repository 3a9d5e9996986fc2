#pragma once

#include "persistence/CoreDataWorkerProtocol.h"
#include "persistence/SubmixDataControllerProtocol.h"

#include <memory>

namespace kestrow {

class SubmixDataController final : public SubmixDataControllerProtocol {
public:
    using Worker = CoreDataWorkerProtocol<Submix>;

    // The default worker runs on the program's store.
    explicit SubmixDataController(std::shared_ptr<Worker> worker = nullptr);

    void fetchSubmixes(SubmixesCompletion completion) override;
    void update(std::vector<Submix> submixes, StoreCompletion completion) override;
    void remove(std::vector<Submix> submixes, StoreCompletion completion) override;
    void deleteAll() override;

private:
    const std::shared_ptr<Worker> m_worker;
};

} // namespace kestrow
