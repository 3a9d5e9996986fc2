#pragma once

namespace kestrow {

// The store's front for input channels, which are saved with their session:
// it can only clear them all.
class InputChannelsDataControllerProtocol {
public:
    virtual ~InputChannelsDataControllerProtocol() = default;

    // An error is printed.
    virtual void deleteAll() = 0;
};

} // namespace kestrow
