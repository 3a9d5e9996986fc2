#pragma once

#include <QLatin1StringView>

namespace kestrow {

// The name of the data model; the store file is named after it.
struct StoreModel {
    static constexpr QLatin1StringView modelName{"KestrowModel"};
    static constexpr QLatin1StringView storeFileName{"KestrowModel.sqlite"};

    StoreModel() = delete;
};

} // namespace kestrow
