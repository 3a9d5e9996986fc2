#pragma once

#include "model/Submix.h"

namespace kestrow {

// A rename of a submix has been confirmed. Called on the main thread.
class RenamesSubmixDelegate {
public:
    virtual ~RenamesSubmixDelegate() = default;

    virtual void submixNameChanged(const Submix& submix) = 0;
};

} // namespace kestrow
