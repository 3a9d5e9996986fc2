#pragma once

#include "persistence/StoreError.h"

#include <optional>
#include <utility>
#include <variant>

namespace kestrow {

// What a fetch or a delete-all completes with: success with a value (a fetch's
// list; nothing after a delete-all), or failure with the named error.
template <typename Value>
class StoreResult {
public:
    static StoreResult success(std::optional<Value> value = std::nullopt)
    {
        return StoreResult(std::move(value));
    }
    static StoreResult failure(StoreError error) { return StoreResult(std::move(error)); }

    bool isSuccess() const { return std::holds_alternative<std::optional<Value>>(payload_); }
    // Only on success.
    const std::optional<Value>& value() const { return std::get<std::optional<Value>>(payload_); }
    std::optional<Value>& value() { return std::get<std::optional<Value>>(payload_); }
    // Only on failure.
    const StoreError& error() const { return std::get<StoreError>(payload_); }

private:
    explicit StoreResult(std::optional<Value> value) : payload_(std::move(value)) {}
    explicit StoreResult(StoreError error) : payload_(std::move(error)) {}

    std::variant<std::optional<Value>, StoreError> payload_;
};

} // namespace kestrow
