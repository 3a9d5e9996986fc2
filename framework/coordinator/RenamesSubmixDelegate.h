#pragma once

#include "model/Submix.h"

namespace kestrow {

// A rename or a deletion of a stored submix has been confirmed. Called on
// the main thread.
class RenamesSubmixDelegate {
public:
    virtual ~RenamesSubmixDelegate() = default;

    virtual void submixNameChanged(const Submix& submix) = 0;
    virtual void submixDeleted(const Submix& submix) = 0;
};

} // namespace kestrow
