#pragma once

#include "persistence/StoreWorkerContract.h"
#include "persistence/PersistenceLog.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// How the data controllers turn the worker's reports into what their callers
// take: failures end here as a warning of the persistence category, and the
// caller gets no value.
namespace kestrow::completions {

// The fetched list, or none after printing `prefix` and the error's description.
template <typename Entity>
typename StoreWorkerContract<Entity>::FetchCompletion list(
    std::function<void(std::optional<std::vector<Entity>>)> completion, QString prefix = {})
{
    return [completion = std::move(completion),
            prefix = std::move(prefix)](StoreResult<std::vector<Entity>> result) {
        if (!result.isSuccess()) {
            qCWarning(persistenceLog).noquote() << prefix + result.error().localizedDescription();
            completion(std::nullopt);
            return;
        }
        completion(std::move(result.value()).value_or(std::vector<Entity>()));
    };
}

// The first fetched value; none when nothing was found, or after printing the
// error (its description, or the error itself when `printWholeError`).
template <typename Entity>
typename StoreWorkerContract<Entity>::FetchCompletion first(std::function<void(std::optional<Entity>)> completion,
                                                               bool printWholeError = false)
{
    return [completion = std::move(completion), printWholeError](StoreResult<std::vector<Entity>> result) {
        if (!result.isSuccess()) {
            const StoreError& error = result.error();
            qCWarning(persistenceLog).noquote() << (printWholeError ? error.description() : error.localizedDescription());
            completion(std::nullopt);
            return;
        }
        const std::optional<std::vector<Entity>>& values = result.value();
        if (!values || values->empty()) {
            completion(std::nullopt);
            return;
        }
        completion(values->front());
    };
}

// A delete-all that only reports a failure.
template <typename Entity>
typename StoreWorkerContract<Entity>::FetchCompletion printFailure()
{
    return [](StoreResult<std::vector<Entity>> result) {
        if (!result.isSuccess())
            qCWarning(persistenceLog).noquote() << result.error().localizedDescription();
    };
}

// A store or delete whose error nobody waits for: it is printed, not dropped.
inline std::function<void(std::optional<StoreError>)> printError(bool printWholeError = false)
{
    return [printWholeError](std::optional<StoreError> error) {
        if (error)
            qCWarning(persistenceLog).noquote() << (printWholeError ? error->description() : error->localizedDescription());
    };
}

} // namespace kestrow::completions
