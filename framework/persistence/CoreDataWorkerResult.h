#pragma once

#include "persistence/CoreDataWorkerError.h"

#include <optional>
#include <utility>
#include <variant>

namespace kestrow {

// What a fetch or a delete-all completes with: success with a value (a fetch's
// list; nothing after a delete-all), or failure with the named error.
template <typename Value>
class CoreDataWorkerResult {
public:
    static CoreDataWorkerResult success(std::optional<Value> value = std::nullopt)
    {
        return CoreDataWorkerResult(std::move(value));
    }
    static CoreDataWorkerResult failure(CoreDataWorkerError error) { return CoreDataWorkerResult(std::move(error)); }

    bool isSuccess() const { return std::holds_alternative<std::optional<Value>>(m_payload); }
    // Only on success.
    const std::optional<Value>& value() const { return std::get<std::optional<Value>>(m_payload); }
    std::optional<Value>& value() { return std::get<std::optional<Value>>(m_payload); }
    // Only on failure.
    const CoreDataWorkerError& error() const { return std::get<CoreDataWorkerError>(m_payload); }

private:
    explicit CoreDataWorkerResult(std::optional<Value> value) : m_payload(std::move(value)) {}
    explicit CoreDataWorkerResult(CoreDataWorkerError error) : m_payload(std::move(error)) {}

    std::variant<std::optional<Value>, CoreDataWorkerError> m_payload;
};

} // namespace kestrow
