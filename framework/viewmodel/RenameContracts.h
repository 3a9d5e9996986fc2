#pragma once

#include "coordinator/RenamesMixerDelegate.h"
#include "coordinator/RenamesSubmixDelegate.h"
#include "model/Mixer.h"
#include "model/Submix.h"

#include <functional>

namespace kestrow {

// The screens that rename a mixer or a submix: they ask the user with their
// dialog and report the finished name to the coordinator.

class RenamesMixerProtocol {
public:
    explicit RenamesMixerProtocol(RenamesMixerDelegate& delegate) : delegate_(delegate) {}
    virtual ~RenamesMixerProtocol() = default;

    RenamesMixerDelegate* renamesMixerDelegate() const { return &delegate_; }
    virtual void renameMixer(const Mixer& mixer, std::function<void(const Mixer&)> completion) = 0;

private:
    RenamesMixerDelegate& delegate_;
};

class RenamesSubmixProtocol {
public:
    explicit RenamesSubmixProtocol(RenamesSubmixDelegate& delegate) : delegate_(delegate) {}
    virtual ~RenamesSubmixProtocol() = default;

    RenamesSubmixDelegate* renamesSubmixDelegate() const { return &delegate_; }
    virtual void renameSubmix(const Submix& submix, std::function<void(const Submix&)> completion) = 0;

private:
    RenamesSubmixDelegate& delegate_;
};

} // namespace kestrow
