#pragma once

#include "persistence/FetchRequest.h"
#include "persistence/StoreContext.h"

#include <QLatin1StringView>
#include <QString>

#include <concepts>
#include <optional>
#include <vector>

namespace kestrow {

// Ties a stored value type to its managed object, the form it has in the store.
// Specialised beside each managed-object type with:
//   using Record = ...;
//   static std::optional<QString> identifier(const Entity&); // the key it is stored under
//   static void toRecord(const Entity&, StoreContext&); // writes it, replacing what the key holds
template <typename Entity>
struct RecordConvertible;

// The managed-object side: the entity (table) it lives in, how stored objects
// are read, and the value each gives back (none when it cannot be read).
template <typename Object, typename Entity>
concept StoredRecord = requires(const Object& object, StoreContext& context, const FetchRequest& request) {
    { Object::entityName } -> std::convertible_to<QLatin1StringView>;
    { Object::fetch(context, request) } -> std::same_as<std::vector<Object>>;
    { object.toEntity() } -> std::same_as<std::optional<Entity>>;
};

template <typename Entity>
concept StoredEntity = requires(const Entity& entity, StoreContext& context) {
    typename RecordConvertible<Entity>::Record;
    { RecordConvertible<Entity>::identifier(entity) } -> std::same_as<std::optional<QString>>;
    RecordConvertible<Entity>::toRecord(entity, context);
} && StoredRecord<typename RecordConvertible<Entity>::Record, Entity>;

} // namespace kestrow
