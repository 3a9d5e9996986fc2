/*
 * Finds one submix by fetching them all and scanning for the hash, so a single lookup costs a full
 * fetch.
 */
#include "persistence/SubmixDataControllerProtocol.h"

namespace kestrow {

void SubmixDataControllerProtocol::fetchSubmix(std::int64_t hash, std::function<void(std::optional<Submix>)> completion)
{
    fetchSubmixes([hash, completion = std::move(completion)](std::optional<std::vector<Submix>> submixes) {
        if (submixes) {
            for (Submix& submix : *submixes) {
                if (submix.hashValue() == hash) {
                    completion(std::move(submix));
                    return;
                }
            }
        }
        // Reached after a failed fetch as well as without a match; the return above keeps the
        // completion to one call.
        completion(std::nullopt);
    });
}

} // namespace kestrow
